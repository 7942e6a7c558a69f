#pragma once
// kel::os::Env: the one road by which the system reads, writes, renames and removes files and
// makes folders. env() answers the Env in use: the real file system unless a test installed
// another (an in-memory one, or one that injects faults into another). Every operation answers 0
// or the errno value of its failure (ENOENT, ENOSPC, EIO ...), so callers say why in their own
// words; none throws. Every Env may be used from several threads at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace kel::os {

// What a path names. `exists` false: nothing is there (or it cannot be seen); the rest is unset.
struct FileInfo {
    bool exists = false;
    bool folder = false;
    bool regular = false;
    bool link = false;        // only when asked not to follow links
    std::uint64_t size = 0;   // bytes of a regular file
    unsigned mode = 0;        // permission bits (07777)
    unsigned owner = 0;       // user id
};

// A file open for writing. The first failure sticks: every later append answers it again.
class WritableFile {
public:
    virtual ~WritableFile() = default;  // closes, unchecked, when close() was not called
    virtual int append(const char* data, std::size_t n) = 0;
    virtual int setMode(unsigned mode) = 0;  // permission bits of the open file
    virtual int sync() = 0;                  // what was appended, on the disk
    // Closes; answers the first failure of the file's life that nobody was told of yet (a failing
    // close included). A second close() answers 0.
    virtual int close() = 0;
};

// A file open for reading, from its start.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    // Up to `n` bytes into `to`; `got` 0 means the end. Answers 0 or the failure.
    virtual int read(char* to, std::size_t n, std::size_t& got) = 0;
    // The size of a regular file when it was opened; 0 for anything else (a pipe, /proc).
    virtual std::uint64_t sizeWhenOpened() const = 0;
};

// The names in a folder, one at a time (without "." and ".."), in no particular order.
class FolderListing {
public:
    virtual ~FolderListing() = default;
    // The next name; false at the end or on a failure (error() then says which).
    virtual bool next(std::string& name) = 0;
    virtual int error() const = 0;
};

enum class WriteMode {
    Truncate,  // created when missing, emptied when there
    Append,    // created when missing, written at its end
    Replace,   // created when missing; its old content is replaced by what is written (not
               // emptied first: a regular file is cut to the new length when it is closed)
};

class Env {
public:
    virtual ~Env() = default;

    virtual int openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) = 0;
    // A new file is created with `mode` (less the umask on the real file system).
    virtual int openForWriting(const std::string& path, WriteMode how, unsigned mode,
                               std::unique_ptr<WritableFile>& file) = 0;
    // Creates a new file, mode 0600, whose name is `name` with the six 'X' that stand before its
    // last `suffixLength` characters replaced (mkstemps): the name is filled in in place.
    virtual int createUniqueFile(char* name, int suffixLength, std::unique_ptr<WritableFile>& file) = 0;
    // Creates a new folder, mode 0700, the same way (mkdtemp).
    virtual int createUniqueFolder(char* name) = 0;
    virtual int makeFolder(const std::string& path, unsigned mode) = 0;  // EEXIST when something is there
    virtual int rename(const std::string& from, const std::string& to) = 0;  // replaces `to`
    virtual int remove(const std::string& path) = 0;        // a file or a link, never a folder
    virtual int removeFolder(const std::string& path) = 0;  // an empty folder
    virtual int setMode(const std::string& path, unsigned mode) = 0;
    virtual int syncFolder(const std::string& path) = 0;    // its entries (a rename) on the disk
    virtual FileInfo info(const std::string& path, bool followLinks = true) = 0;
    virtual int openListing(const std::string& folder, std::unique_ptr<FolderListing>& listing) = 0;

    // ---- built on the above ----
    bool exists(const std::string& path) { return info(path).exists; }
    bool isFolder(const std::string& path) { return info(path).folder; }
    bool isFile(const std::string& path) { return info(path).regular; }
    // The names in `folder` (without "." and ".."), in no particular order.
    int list(const std::string& folder, std::vector<std::string>& names);
    // The folder and the missing folders above it, mode 0777 less the umask. 0 when it is there.
    int makeFolders(const std::string& path);
    // `path` and, when it is a folder, everything in it; links are removed, never followed.
    // 0 when nothing was there.
    int removeTree(const std::string& path);
};

// The Env in use: the real file system unless a test installed another.
Env& env();
// The real file system (POSIX calls).
Env& realEnv();
// A file system held in memory, starting with the folders "/" and "/tmp". Paths are taken as
// written, made absolute against "/" ("a" is "/a") and cleaned of "." and repeated '/'.
std::unique_ptr<Env> newMemoryEnv();

// An Env that passes everything to `base` and injects faults into files under `folder` (every file
// when it is empty): a disk that fills up after `writeRoom` more bytes (then ENOSPC, as a full
// disk does; -1 no limit), and renames and syncs that fail with the given errno value (0 none).
class FaultEnv : public Env {
public:
    struct Faults {
        std::string folder;
        long long writeRoom = -1;
        int renameError = 0;
        int syncError = 0;
    };
    FaultEnv(Env& base, Faults faults);
    ~FaultEnv() override;
    long long writeRoomLeft() const;

    int openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override;
    int openForWriting(const std::string& path, WriteMode how, unsigned mode,
                       std::unique_ptr<WritableFile>& file) override;
    int createUniqueFile(char* name, int suffixLength, std::unique_ptr<WritableFile>& file) override;
    int createUniqueFolder(char* name) override;
    int makeFolder(const std::string& path, unsigned mode) override;
    int rename(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int removeFolder(const std::string& path) override;
    int setMode(const std::string& path, unsigned mode) override;
    int syncFolder(const std::string& path) override;
    FileInfo info(const std::string& path, bool followLinks = true) override;
    int openListing(const std::string& folder, std::unique_ptr<FolderListing>& listing) override;

    struct State;

private:
    bool covers(const std::string& path) const;
    std::unique_ptr<WritableFile> wrap(std::unique_ptr<WritableFile> file);
    Env& base_;
    std::shared_ptr<State> state_;
};

// ---- whole files and streams ------------------------------------------------------------------
// The whole of `path` into `bytes` (what it held is replaced): 0, or the failure (`bytes` empty).
// A regular file is read in one read where it has not grown since it was opened; anything else (a
// pipe, a device, a file of /proc) to its end.
int readWhole(const std::string& path, std::string& bytes);
int readWhole(const std::string& path, std::vector<unsigned char>& bytes);

// A stream buffer over a WritableFile that remembers the first failure (error()), so a caller can
// refuse a file whose content did not all arrive.
class FileStreamBuf : public std::streambuf {
public:
    explicit FileStreamBuf(WritableFile& file, std::size_t bufferSize = 1 << 16);
    int error() const { return error_; }
    bool flushAll() { return drain() && error_ == 0; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    bool drain();
    bool put(const char* p, std::size_t n);
    WritableFile& file_;
    std::vector<char> buf_;
    int error_ = 0;
};

// A file written as a stream: open() answers 0 or the failure; close() flushes and closes and
// answers the first failure of any write, the flush or the close.
class FileOutput {
public:
    explicit FileOutput(std::size_t bufferSize = 1 << 16) : bufferSize_(bufferSize) {}
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;
    ~FileOutput();
    int open(const std::string& path, WriteMode how = WriteMode::Truncate, unsigned mode = 0666);
    std::ostream& stream() { return *stream_; }
    int close();
    // The system's error number of the first write into the file that failed; 0 while none did.
    int error() const { return buf_ ? buf_->error() : 0; }

private:
    std::unique_ptr<WritableFile> file_;
    std::unique_ptr<FileStreamBuf> buf_;
    std::unique_ptr<std::ostream> stream_;
    std::size_t bufferSize_;
};

}  // namespace kel::os
