// The real file system: POSIX calls, every descriptor close-on-exec, EINTR retried.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/env.h"

namespace kel::os {
namespace {

class RealWritable : public WritableFile {
public:
    RealWritable(int fd, bool cutAtClose) : fd_(fd), cut_(cutAtClose) {}
    ~RealWritable() override {
        if (fd_ >= 0) ::close(fd_);
    }
    int append(const char* p, std::size_t left) override {
        if (error_ != 0) return error_;
        if (fd_ < 0) return error_ = EBADF;
        while (left > 0) {
            const ssize_t w = ::write(fd_, p, left);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return error_ = (w < 0 ? errno : ENOSPC);
            p += w;
            left -= static_cast<std::size_t>(w);
            written_ += static_cast<std::uint64_t>(w);
        }
        return 0;
    }
    int setMode(unsigned mode) override {
        if (fd_ < 0) return EBADF;
        return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? 0 : errno;  // outside Env: the real Env itself
    }
    int sync() override {
        if (fd_ < 0) return EBADF;
        return ::fsync(fd_) == 0 ? 0 : errno;
    }
    int close() override {
        if (fd_ < 0) return 0;
        int err = error_;
        if (err == 0 && cut_) {
            // Old content longer than the new is cut off (a regular file only).
            struct stat st{};
            // outside Env: the real Env itself
            if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > written_ &&
                ::ftruncate(fd_, static_cast<off_t>(written_)) != 0)  // outside Env: the real Env itself
                err = errno;
        }
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && err == 0) err = errno;
        error_ = 0;
        return err;
    }

private:
    int fd_;
    bool cut_;
    std::uint64_t written_ = 0;
    int error_ = 0;
};

class RealReadable : public ReadableFile {
public:
    RealReadable(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~RealReadable() override { ::close(fd_); }
    int read(char* to, std::size_t n, std::size_t& got) override {
        got = 0;
        for (;;) {
            const ssize_t r = ::read(fd_, to, n);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return errno;
            got = static_cast<std::size_t>(r);
            return 0;
        }
    }
    std::uint64_t sizeWhenOpened() const override { return size_; }

private:
    int fd_;
    std::uint64_t size_;
};

class RealListing : public FolderListing {
public:
    explicit RealListing(DIR* d) : dir_(d) {}
    ~RealListing() override { ::closedir(dir_); }
    bool next(std::string& name) override {
        for (;;) {
            errno = 0;
            struct dirent* e = ::readdir(dir_);
            if (e == nullptr) {
                error_ = errno;
                return false;
            }
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            name = e->d_name;
            return true;
        }
    }
    int error() const override { return error_; }

private:
    DIR* dir_;
    int error_ = 0;
};

class RealEnv : public Env {
public:
    int openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // outside Env: the real Env itself
        if (fd < 0) return errno;
        struct stat st{};
        // Its size where it has one (files of /proc say 0 and are read to their end).
        const std::uint64_t size =
            // outside Env: the real Env itself
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        file = std::make_unique<RealReadable>(fd, size);
        return 0;
    }
    int openForWriting(const std::string& path, WriteMode how, unsigned mode,
                       std::unique_ptr<WritableFile>& file) override {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
        if (how == WriteMode::Truncate) flags |= O_TRUNC;
        if (how == WriteMode::Append) flags |= O_APPEND;
        const int fd = ::open(path.c_str(), flags, static_cast<mode_t>(mode));  // outside Env: the real Env itself
        if (fd < 0) return errno;
        file = std::make_unique<RealWritable>(fd, how == WriteMode::Replace);
        return 0;
    }
    int createUniqueFile(char* name, int suffixLength, std::unique_ptr<WritableFile>& file) override {
        const int fd = ::mkostemps(name, suffixLength, O_CLOEXEC);  // outside Env: the real Env itself
        if (fd < 0) return errno;
        file = std::make_unique<RealWritable>(fd, false);
        return 0;
    }
    // outside Env: the real Env itself
    int createUniqueFolder(char* name) override { return ::mkdtemp(name) != nullptr ? 0 : errno; }
    int makeFolder(const std::string& path, unsigned mode) override {
        return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;  // outside Env: the real Env itself
    }
    int rename(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;  // outside Env: the real Env itself
    }
    // outside Env: the real Env itself
    int remove(const std::string& path) override { return ::unlink(path.c_str()) == 0 ? 0 : errno; }
    // outside Env: the real Env itself
    int removeFolder(const std::string& path) override { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }
    int setMode(const std::string& path, unsigned mode) override {
        return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;  // outside Env: the real Env itself
    }
    int syncFolder(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // outside Env: the real Env itself
        if (fd < 0) return errno;
        const int err = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        return err;
    }
    FileInfo info(const std::string& path, bool followLinks) override {
        struct stat st{};
        FileInfo i;
        // outside Env: the real Env itself
        if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return i;
        i.exists = true;
        i.folder = S_ISDIR(st.st_mode);
        i.regular = S_ISREG(st.st_mode);
        i.link = S_ISLNK(st.st_mode);
        i.size = i.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
        i.mode = st.st_mode & 07777;
        i.owner = st.st_uid;
        return i;
    }
    int openListing(const std::string& folder, std::unique_ptr<FolderListing>& listing) override {
        DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());  // outside Env: the real Env itself
        if (d == nullptr) return errno;
        listing = std::make_unique<RealListing>(d);
        return 0;
    }
};

}  // namespace

Env& realEnv() {
    static RealEnv real;
    return real;
}

}  // namespace kel::os
