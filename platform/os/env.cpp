// The Env in use, and what is built on any Env: folders made and removed as trees, whole files
// read, streams over written files.
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/os/env.h"
#include "platform/os/env_install.h"
#include "platform/runtime/limits.h"

namespace kel::os {
namespace {
// Keeps the process-wide choice of file system and builds the larger operations on whichever Env
// is chosen. env() reads one atomic pointer on each call, so an Env put in by installEnv serves
// the next whole-file read or stream opening, including the runtime's own reads through
// readBounded. Folder trees are made and removed by recursion over the virtual calls of the Env
// they were called on. Written files pass from an ostream through FileStreamBuf's buffer to a
// WritableFile, and FileOutput owns all three; its close() is the step that flushes the buffer and
// tells the caller about failures.
std::atomic<Env*> gEnv{nullptr};

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", and "a" gives "" because no folder
// is named. "/" gives itself, which makeFolders must recognise to end its recursion.
std::string parentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}
}  // namespace

Env& env() {
    // The acquire pairs with the exchange in installEnv: a thread that sees the new pointer also
    // sees the object it points to fully built.
    Env* e = gEnv.load(std::memory_order_acquire);
    return e != nullptr ? *e : realEnv();
}

namespace internal {
Env* installEnv(Env* next) { return gEnv.exchange(next, std::memory_order_acq_rel); }
}  // namespace internal

int Env::list(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    std::unique_ptr<FolderListing> listing;
    if (const int err = openListing(folder, listing); err != 0) return err;
    std::string name;
    while (listing->next(name)) names.push_back(name);
    // A listing that breaks off yields no names, so a caller cannot take part of a folder for the
    // whole.
    if (listing->error() != 0) names.clear();
    return listing->error();
}

int Env::makeFolders(const std::string& path) {
    if (path.empty()) return ENOENT;
    const FileInfo there = info(path);
    if (there.folder) return 0;
    if (there.exists) return ENOTDIR;
    const std::string parent = parentOf(path);
    // The recursion ends at a folder that is there, at a relative path of one name (empty parent)
    // or at the root (its own parent).
    if (!parent.empty() && parent != path) {
        if (const int err = makeFolders(parent); err != 0) return err;
    }
    const int err = makeFolder(path, 0777);
    // Another thread or process may make the folder between info() and makeFolder(); EEXIST counts
    // as success when a folder now stands there.
    return err == EEXIST && info(path).folder ? 0 : err;
}

int Env::removeTree(const std::string& path) {
    // Links are not followed here, so a link to a folder is removed itself and the folder it
    // points to keeps its content.
    const FileInfo what = info(path, false);
    if (!what.exists) return 0;
    if (!what.folder) return remove(path);
    std::vector<std::string> names;
    // The names are collected before anything is removed, so the removals do not disturb a listing
    // in progress.
    if (const int err = list(path, names); err != 0) return err;
    int first = 0;
    for (const std::string& name : names) {
        const int err = removeTree(path + "/" + name);
        // A failed entry does not stop the others. The first failure is kept and answered, rather
        // than the later one of removeFolder, which only follows from what was left behind.
        if (first == 0) first = err;
    }
    const int err = removeFolder(path);
    return first != 0 ? first : err;
}

namespace {
template <typename Bytes>
int readWholeInto(const std::string& path, Bytes& bytes) {
    bytes.clear();
    std::unique_ptr<ReadableFile> file;
    if (const int err = env().openForReading(path, file); err != 0) return err;
    const std::size_t size = static_cast<std::size_t>(file->sizeWhenOpened());
    // A byte more than the size: a file read whole answers short, and no second read is needed to
    // see its end.
    bytes.resize(size > 0 ? size + 1 : 4096);
    std::size_t have = 0;
    for (;;) {
        // Reached when the size was unknown or the file has grown: with size 0 the buffer goes
        // 4096, 8192, 16384 until a read answers 0 bytes.
        if (have == bytes.size()) bytes.resize(bytes.size() * 2);
        const std::size_t asked = bytes.size() - have;
        std::size_t got = 0;
        if (const int err = file->read(reinterpret_cast<char*>(bytes.data()) + have, asked, got); err != 0) {
            bytes.clear();
            return err;
        }
        if (got == 0) break;
        // With size 100 the first read asks for 101 and gets 100, which ends the loop below. A
        // read of 60 would not: 60 is under the size, so the next one asks for the remaining 41.
        have += got;
        // A regular file read to its size answers short only at its end.
        if (size > 0 && have >= size && got < asked) break;
    }
    bytes.resize(have);
    return 0;
}
}  // namespace

int readWhole(const std::string& path, std::string& bytes) { return readWholeInto(path, bytes); }

namespace {
// The runtime's file reads (settings files, answers and job files) through the Env in use, no
// further than `limit` bytes.
int readBounded(const std::string& path, std::size_t limit, std::string& bytes) {
    bytes.clear();
    Env& e = env();
    std::unique_ptr<ReadableFile> file;
    if (const int err = e.openForReading(path, file); err != 0) return err;
    if (e.info(path).folder) return EISDIR;
    std::vector<char> buf(65536);
    for (;;) {
        std::size_t got = 0;
        if (const int err = file->read(buf.data(), buf.size(), got); err != 0) {
            bytes.clear();
            return err;
        }
        if (got == 0) return 0;
        // The limit itself is allowed: with a limit of 10, 6 bytes held and 4 read pass, 5 read
        // answer EFBIG. Nothing partial is handed back.
        if (bytes.size() + got > limit) {
            bytes.clear();
            return EFBIG;
        }
        bytes.append(buf.data(), got);
    }
}
// Registers the reader while this file's static objects are initialised; the comma expression only
// gives the constant a value. File reads made by earlier initialisers do not come through here.
[[maybe_unused]] const bool kRuntimeReadsThroughEnv = (rt::setFileReader(&readBounded), true);
}  // namespace
int readWhole(const std::string& path, std::vector<unsigned char>& bytes) { return readWholeInto(path, bytes); }

FileStreamBuf::FileStreamBuf(WritableFile& file, std::size_t bufferSize) : file_(file), buf_(bufferSize) {
    setp(buf_.data(), buf_.data() + buf_.size());
}

FileStreamBuf::int_type FileStreamBuf::overflow(int_type ch) {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int FileStreamBuf::sync() { return drain() ? 0 : -1; }

std::streamsize FileStreamBuf::xsputn(const char* s, std::streamsize n) {
    if (n > epptr() - pptr()) {
        if (!drain()) return 0;
        // A text larger than the whole buffer goes straight to the file, after the drain so that
        // the order of bytes is kept.
        if (n > static_cast<std::streamsize>(buf_.size())) return put(s, static_cast<std::size_t>(n)) ? n : 0;
    }
    // The answer here means buffered, not written: a failure shows at a later drain.
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
}

bool FileStreamBuf::drain() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    const bool ok = put(pbase(), n);
    // The buffer is emptied even when put() failed. Those bytes are dropped, and error_ makes
    // every later drain fail too.
    setp(buf_.data(), buf_.data() + buf_.size());
    return ok;
}

bool FileStreamBuf::put(const char* p, std::size_t n) {
    if (error_ != 0) return false;
    if (n == 0) return true;
    error_ = file_.append(p, n);
    return error_ == 0;
}

FileOutput::~FileOutput() {
    // Closes without flushing the buffer and without telling of failures; a caller who needs the
    // complete content calls close() first.
    if (file_) file_->close();
}

int FileOutput::open(const std::string& path, WriteMode how, unsigned mode) {
    if (file_) file_->close();
    stream_.reset();
    buf_.reset();
    file_.reset();
    std::unique_ptr<WritableFile> file;
    if (const int err = env().openForWriting(path, how, mode, file); err != 0) return err;
    file_ = std::move(file);
    buf_ = std::make_unique<FileStreamBuf>(*file_, bufferSize_);
    stream_ = std::make_unique<std::ostream>(buf_.get());
    return 0;
}

int FileOutput::close() {
    if (!file_) return 0;
    stream_->flush();
    // Drains again directly, because a stream already in a failed state may skip its own flush.
    int err = buf_->flushAll() ? 0 : (buf_->error() != 0 ? buf_->error() : EIO);
    const int closed = file_->close();
    if (err == 0) err = closed;
    stream_->rdbuf(nullptr);  // a write after close() fails the stream, it reaches no file
    // The buffer refers to the file, so it goes first. The stream object stays, which keeps
    // stream() valid after close().
    buf_.reset();
    file_.reset();
    return err;
}

}  // namespace kel::os
