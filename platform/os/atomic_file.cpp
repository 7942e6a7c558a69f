#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <vector>

#include "platform/os/cleanup_slots.h"
#include "platform/os/os.h"
#include "platform/runtime/error.h"
#include "platform/runtime/ini.h"

namespace kel::os {
namespace {

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t modeForNewFile(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = ::umask(0);  // umask can only be read by setting it
    ::umask(mask);
    return 0666 & ~mask;
}

// simulateDiskFull: the bytes atomic writes may still take; -1 = no limit. The environment
// variable gives the start value once per process.
std::atomic<long long>& simulatedRoom() {
    static std::atomic<long long> room = [] {
        const char* env = std::getenv("KEL_TEST_DISK_FULL_AFTER");
        if (env == nullptr || *env == '\0') return -1LL;
        char* end = nullptr;
        const long long v = std::strtoll(env, &end, 10);
        return end != env && *end == '\0' && v >= 0 ? v : -1LL;
    }();
    return room;
}

// False when a simulated full disk has no room left for `n` bytes (it takes what fits first).
bool takeSimulatedRoom(size_t& n) {
    auto& room = simulatedRoom();
    long long left = room.load();
    while (left >= 0) {
        if (left == 0) return false;
        const long long take = std::min<long long>(left, static_cast<long long>(n));
        if (room.compare_exchange_weak(left, left - take)) {
            n = static_cast<size_t>(take);
            return true;
        }
    }
    return true;
}

// A stream buffer over a file descriptor that remembers the first write error, so that commit()
// can refuse to publish a file whose content did not all reach the disk.
class FdBuf : public std::streambuf {
public:
    explicit FdBuf(int fd) : fd_(fd), buf_(1 << 16) { setp(buf_.data(), buf_.data() + buf_.size()); }
    int error() const { return error_; }
    bool flushAll() { return drain() && error_ == 0; }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }
    int sync() override { return drain() ? 0 : -1; }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n > epptr() - pptr()) {
            if (!drain()) return 0;
            if (n > static_cast<std::streamsize>(buf_.size())) return writeAll(s, static_cast<size_t>(n)) ? n : 0;
        }
        std::memcpy(pptr(), s, static_cast<size_t>(n));
        pbump(static_cast<int>(n));
        return n;
    }

private:
    bool drain() {
        size_t n = static_cast<size_t>(pptr() - pbase());
        bool ok = writeAll(pbase(), n);
        setp(buf_.data(), buf_.data() + buf_.size());
        return ok;
    }
    bool writeAll(const char* p, size_t left) {
        if (error_ != 0) return false;
        while (left > 0) {
            size_t chunk = left;
            if (!takeSimulatedRoom(chunk)) {
                error_ = ENOSPC;
                return false;
            }
            ssize_t w = ::write(fd_, p, chunk);
            if (w < 0) {
                if (errno == EINTR) continue;
                error_ = errno;
                return false;
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
        return true;
    }

    int fd_;
    std::vector<char> buf_;
    int error_ = 0;
};

}  // namespace

void simulateDiskFull(long long bytesLeft) { simulatedRoom().store(bytesLeft < 0 ? -1 : bytesLeft); }

struct AtomicFile::Impl {
    int fd = -1;
    FdBuf buf;
    std::ostream stream;
    bool finished = false;
    mode_t mode = 0644;
    explicit Impl(int f) : fd(f), buf(f), stream(&buf) {}
};

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    if (path_.empty()) throw kel::Error("atomic write: empty file name");
    std::string folder = folderOf(path_);
    // A hidden name beside the target: the rename stays inside one file system. It carries the
    // process id, so a later run can remove it when this run was killed before it could.
    // A name near the folder's limit of 255 bytes takes a short stand-in, so the mark still fits.
    std::string base = nameOf(path_);
    if (base.size() > 200) base = "partial";
    std::string pattern = folder + "/." + base + ".kelrpt-" + std::to_string(::getpid()) + "-XXXXXX";
    // Listed with the run's cleanup before mkostemp makes it: a signal at any moment finds it.
    internal::ReservedName reserved(internal::SlotKind::File, pattern);
    const int slot = reserved.slot();
    char* name = reserved.name();
    int fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (slot >= 0) internal::releaseSlot(slot);
        throw kel::Error("cannot write " + path_ + ": cannot create a temporary file in " + folder +
                         ": " + std::strerror(err));
    }
    tempPath_ = name;
    impl_ = std::make_unique<Impl>(fd);
    impl_->mode = modeForNewFile(path_);
}

AtomicFile::~AtomicFile() {
    if (impl_ && !impl_->finished) {
        if (impl_->fd >= 0) ::close(impl_->fd);
        removeTempFile(tempPath_);
    }
}

std::ostream& AtomicFile::stream() { return impl_->stream; }

void AtomicFile::commit() {
    if (impl_->finished) throw kel::Error("cannot write " + path_ + ": already committed or abandoned");
    impl_->finished = true;
    auto fail = [&](const std::string& what, int err) {
        if (impl_->fd >= 0) ::close(impl_->fd);
        impl_->fd = -1;
        removeTempFile(tempPath_);
        throw kel::Error("cannot write " + path_ + ": " + what + ": " + std::strerror(err));
    };
    impl_->stream.flush();
    if (!impl_->buf.flushAll() || !impl_->stream) {
        fail("write failed", impl_->buf.error() != 0 ? impl_->buf.error() : EIO);
    }
    if (::fchmod(impl_->fd, impl_->mode) != 0) fail("cannot set the file mode", errno);
    if (::fsync(impl_->fd) != 0) fail("cannot flush to disk", errno);
    int fd = impl_->fd;
    impl_->fd = -1;
    if (::close(fd) != 0) {
        int err = errno;
        removeTempFile(tempPath_);
        throw kel::Error("cannot write " + path_ + ": close failed: " + std::strerror(err));
    }
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0) {
        int err = errno;
        removeTempFile(tempPath_);
        throw kel::Error("cannot write " + path_ + ": rename failed: " + std::strerror(err));
    }
    forgetTempFile(tempPath_);
    // The rename is durable only once the folder itself is synced; a failure here loses nothing
    // that a reader could see, so it is not reported.
    int dfd = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

void writeFileAtomically(const std::string& path, std::string_view bytes) {
    AtomicFile file(path);
    file.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.commit();
}

void writeFileAtomically(const std::string& path, const std::function<void(std::ostream&)>& fill) {
    AtomicFile file(path);
    fill(file.stream());
    file.commit();
}

namespace {
// Settings files are kept files too: IniFile::save writes through writeFileAtomically wherever
// this layer is part of the program.
[[maybe_unused]] const bool kSettingsSaveAtomically =
    (rt::setSaveWriter(static_cast<void (*)(const std::string&, std::string_view)>(&writeFileAtomically)), true);
}  // namespace

void writeScratchFile(const std::string& path, std::string_view bytes) {
    // Not O_TRUNC: ext4 flushes a file truncated to nothing and written again when it is closed
    // (its guard for files replaced in place), which made every rewritten page a disk write that
    // removing the folder then waited for. A regular file is cut to its new length after the write.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw kel::Error("can't create " + path + ": " + std::strerror(errno));
    struct stat st{};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const char* at = bytes.data();
    std::size_t left = bytes.size();
    int err = 0;
    while (left > 0) {
        ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (err == 0 && regular && static_cast<std::uint64_t>(st.st_size) > bytes.size() &&
        ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        if (regular) ::unlink(path.c_str());  // never a device or whatever else the name held
        throw kel::Error("can't write " + path + ": " + std::strerror(err));
    }
}

}  // namespace kel::os
