// An Env for tests that passes everything on and injects the faults it was given into the files
// of one folder: a disk that fills up, renames and syncs that fail.
#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/os/env.h"

namespace kel::os {

// Lets code meet a full disk or failing renames and syncs while another Env does the real work.
// FaultEnv passes each call to its base and wraps files opened for writing under the chosen folder
// in a FaultWritable. All those wrappers draw on one State, so the room for bytes is a common
// budget, as on a real disk, and not one per file. The State is held by shared pointers and
// therefore lives as long as the last wrapper, even past the FaultEnv. Reads, folder creation and
// removals meet no faults.
struct FaultEnv::State {
    Faults faults;
    std::atomic<long long> room{-1};

    // False when the disk has no room left for `n` bytes; it takes what fits first.
    bool take(std::size_t& n) {
        // A negative room means no limit and skips the loop. With room 10, a request for 4 leaves
        // 6; a request for 8 then gets n cut to 6 and leaves 0; the next one fails.
        long long left = room.load();
        while (left >= 0) {
            if (left == 0) return false;
            const long long taken = std::min<long long>(left, static_cast<long long>(n));
            // When another thread changed the room in between, the exchange fails, reloads `left`,
            // and the share is worked out anew, so no byte of room is given out twice.
            if (room.compare_exchange_weak(left, left - taken)) {
                n = static_cast<std::size_t>(taken);
                return true;
            }
        }
        return true;
    }
};

namespace {

class FaultWritable : public WritableFile {
public:
    FaultWritable(std::unique_ptr<WritableFile> base, std::shared_ptr<FaultEnv::State> state)
        : base_(std::move(base)), state_(std::move(state)) {}
    int append(const char* p, std::size_t n) override {
        if (error_ != 0) return error_;
        while (n > 0) {
            std::size_t chunk = n;
            // Comes after the part that fitted was written: 10 bytes with room for 6 leave 6 in
            // the file and then answer ENOSPC.
            if (!state_->take(chunk)) return error_ = ENOSPC;
            if (const int err = base_->append(p, chunk); err != 0) return error_ = err;
            p += chunk;
            n -= chunk;
        }
        return 0;
    }
    int setMode(unsigned mode) override { return base_->setMode(mode); }
    int sync() override { return state_->faults.syncError != 0 ? state_->faults.syncError : base_->sync(); }
    int close() override {
        // The base file is closed even after a fault, so its resources are released; the fault
        // recorded in append() is answered before the base's own result.
        const int err = base_->close();
        const int mine = error_;
        error_ = 0;
        return mine != 0 ? mine : err;
    }

private:
    std::unique_ptr<WritableFile> base_;
    std::shared_ptr<FaultEnv::State> state_;
    int error_ = 0;
};

}  // namespace

FaultEnv::FaultEnv(Env& base, Faults faults) : base_(base), state_(std::make_shared<State>()) {
    while (faults.folder.size() > 1 && faults.folder.back() == '/') faults.folder.pop_back();
    state_->faults = std::move(faults);
    // Read from the stored copy, since `faults` has been moved from. Every negative value becomes
    // -1.
    state_->room = state_->faults.writeRoom < 0 ? -1 : state_->faults.writeRoom;
}

FaultEnv::~FaultEnv() = default;

long long FaultEnv::writeRoomLeft() const { return state_->room.load(); }

bool FaultEnv::covers(const std::string& path) const {
    const std::string& f = state_->faults.folder;
    if (f.empty()) return true;
    // Compares text and wants a whole name: "/a/b" covers "/a/b" and "/a/b/c" but not "/a/bc". "/"
    // needs its own case because the character after it is already part of a name. Paths are not
    // normalised first, so the folder must be written the way callers write it.
    return path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/' || f == "/");
}

std::unique_ptr<WritableFile> FaultEnv::wrap(std::unique_ptr<WritableFile> file) {
    return std::make_unique<FaultWritable>(std::move(file), state_);
}

int FaultEnv::openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) {
    return base_.openForReading(path, file);
}

int FaultEnv::openForWriting(const std::string& path, WriteMode how, unsigned mode,
                             std::unique_ptr<WritableFile>& file) {
    if (const int err = base_.openForWriting(path, how, mode, file); err != 0) return err;
    // The base has already opened the file, and emptied it for Truncate, before faults apply;
    // opening uses up no room.
    if (covers(path)) file = wrap(std::move(file));
    return 0;
}

int FaultEnv::createUniqueFile(char* name, int suffixLength, std::unique_ptr<WritableFile>& file) {
    if (const int err = base_.createUniqueFile(name, suffixLength, file); err != 0) return err;
    // Must follow the base call, which fills in the final name.
    if (covers(name)) file = wrap(std::move(file));
    return 0;
}

int FaultEnv::createUniqueFolder(char* name) { return base_.createUniqueFolder(name); }
int FaultEnv::makeFolder(const std::string& path, unsigned mode) { return base_.makeFolder(path, mode); }

int FaultEnv::rename(const std::string& from, const std::string& to) {
    // One covered end is enough, and the base is not called, so both names stay as they were.
    if (state_->faults.renameError != 0 && (covers(from) || covers(to))) return state_->faults.renameError;
    return base_.rename(from, to);
}

int FaultEnv::remove(const std::string& path) { return base_.remove(path); }
int FaultEnv::removeFolder(const std::string& path) { return base_.removeFolder(path); }
int FaultEnv::setMode(const std::string& path, unsigned mode) { return base_.setMode(path, mode); }

int FaultEnv::syncFolder(const std::string& path) {
    if (state_->faults.syncError != 0 && covers(path)) return state_->faults.syncError;
    return base_.syncFolder(path);
}

FileInfo FaultEnv::info(const std::string& path, bool followLinks) { return base_.info(path, followLinks); }
int FaultEnv::openListing(const std::string& folder, std::unique_ptr<FolderListing>& listing) {
    return base_.openListing(folder, listing);
}

}  // namespace kel::os
