#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/os/cleanup_slots.h"
#include "platform/os/env.h"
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

unsigned modeForNewFile(const std::string& path) {
    const FileInfo there = env().info(path);
    if (there.exists) return there.mode;
    mode_t mask = ::umask(0);  // umask can only be read by setting it
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

struct AtomicFile::Impl {
    std::unique_ptr<WritableFile> file;
    FileStreamBuf buf;
    std::ostream stream;
    bool finished = false;
    unsigned mode = 0644;
    int error = 0;  // of the sync, close or rename of commit()
    explicit Impl(std::unique_ptr<WritableFile> f) : file(std::move(f)), buf(*file), stream(&buf) {}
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
    std::unique_ptr<WritableFile> file;
    if (const int err = env().createUniqueFile(name, 0, file); err != 0) {
        if (slot >= 0) internal::releaseSlot(slot);
        throw kel::Error("cannot write " + path_ + ": cannot create a temporary file in " + folder +
                         ": " + std::strerror(err));
    }
    tempPath_ = name;
    impl_ = std::make_unique<Impl>(std::move(file));
    impl_->mode = modeForNewFile(path_);
}

AtomicFile::~AtomicFile() {
    if (impl_ && !impl_->finished) {
        impl_->file->close();
        removeTempFile(tempPath_);
    }
}

std::ostream& AtomicFile::stream() { return impl_->stream; }

int AtomicFile::error() const {
    if (!impl_) return 0;
    return impl_->buf.error() != 0 ? impl_->buf.error() : impl_->error;
}

void AtomicFile::commit() {
    if (impl_->finished) throw kel::Error("cannot write " + path_ + ": already committed or abandoned");
    impl_->finished = true;
    WritableFile& file = *impl_->file;
    auto fail = [&](const std::string& what, int err) {
        impl_->error = err;
        file.close();
        removeTempFile(tempPath_);
        throw kel::Error("cannot write " + path_ + ": " + what + ": " + std::strerror(err));
    };
    impl_->stream.flush();
    if (!impl_->buf.flushAll() || !impl_->stream) {
        fail("write failed", impl_->buf.error() != 0 ? impl_->buf.error() : EIO);
    }
    if (const int err = file.setMode(impl_->mode); err != 0) fail("cannot set the file mode", err);
    if (const int err = file.sync(); err != 0) fail("cannot flush to disk", err);
    if (const int err = file.close(); err != 0) {
        impl_->error = err;
        removeTempFile(tempPath_);
        throw kel::Error("cannot write " + path_ + ": close failed: " + std::strerror(err));
    }
    if (const int err = env().rename(tempPath_, path_); err != 0) {
        impl_->error = err;
        removeTempFile(tempPath_);
        throw kel::Error("cannot write " + path_ + ": rename failed: " + std::strerror(err));
    }
    forgetTempFile(tempPath_);
    // The rename is durable only once the folder itself is synced; a failure here loses nothing
    // that a reader could see, so it is not reported.
    (void)env().syncFolder(folderOf(path_));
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
    // Replaced, not emptied first: ext4 flushes a file truncated to nothing and written again when
    // it is closed (its guard for files replaced in place), which made every rewritten page a disk
    // write that removing the folder then waited for. A regular file is cut to its new length.
    std::unique_ptr<WritableFile> file;
    if (const int err = env().openForWriting(path, WriteMode::Replace, 0600, file); err != 0)
        throw kel::Error("can't create " + path + ": " + std::strerror(err));
    int err = file->append(bytes.data(), bytes.size());
    const int closed = file->close();
    if (err == 0) err = closed;
    if (err != 0) {
        if (env().info(path, false).regular) env().remove(path);  // never a device or whatever else the name held
        throw kel::Error("can't write " + path + ": " + std::strerror(err));
    }
}

}  // namespace kel::os
