// A file system in memory, for tests: folders and files under one lock, a file's bytes shared by
// the names and the open files that refer to it (a removed file stays readable to whoever has it
// open, as on disk).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>

#include "platform/os/env.h"

namespace kel::os {
namespace {

// Holds a whole file system in one map from cleaned absolute path to Node, guarded by a single
// mutex. Each operation of MemoryEnv takes the lock, cleans its path and looks up or changes
// nodes; the private helpers expect the lock to be held already. Opening a file hands its shared
// byte string to a MemReadable or MemWritable, which then works on those bytes directly under the
// same mutex. Those objects refer to the Env's mutex, so the Env must outlive every file opened
// from it. A mode set through an open file returns to the map by a callback at close.
struct Node {
    bool folder = false;
    std::shared_ptr<std::string> bytes;  // a file's content
    unsigned mode = 0644;
};

// "/" + the path's names, "." dropped and ".." taken back; "/" for the root.
std::string clean(const std::string& path) {
    std::vector<std::string> names;
    std::size_t at = 0;
    // The bound includes the end so that the last name, or an empty path, gets its turn.
    // "a/./b//../c" becomes "/a/c": "." and the empty name are skipped and ".." takes back "b". A
    // ".." at the root has nothing to take back.
    while (at <= path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string::npos) slash = path.size();
        const std::string name = path.substr(at, slash - at);
        if (name == "..") {
            if (!names.empty()) names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        at = slash + 1;
    }
    std::string out;
    for (const std::string& n : names) out += "/" + n;
    return out.empty() ? "/" : out;
}

// Expects a path from clean(), which has a leading '/' and none at the end: "/a/b" gives "/a" and
// "/a" gives "/".
std::string parentOf(const std::string& clean) {
    const auto slash = clean.rfind('/');
    return slash == 0 ? "/" : clean.substr(0, slash);
}

// True only strictly below the folder: for "/a" it accepts "/a/x" but neither "/a" itself nor
// "/ab". The root is handled apart, since its path already ends in the '/' that the general test
// looks for.
bool under(const std::string& path, const std::string& folder) {
    if (folder == "/") return path != "/";
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// One open file with its own write position. It shares the byte string with the map and with other
// open files, so what it appends is visible to them at once, before close().
class MemWritable : public WritableFile {
public:
    MemWritable(std::mutex& m, std::shared_ptr<std::string> bytes, bool append)
        : mutex_(m), bytes_(std::move(bytes)), append_(append) {}
    int append(const char* p, std::size_t n) override {
        if (closed_) return EBADF;
        std::lock_guard<std::mutex> lock(mutex_);
        if (append_) {
            // Goes to the end as it is now, so several files open for appending add after one
            // another instead of overwriting.
            bytes_->append(p, n);
        } else {
            // Grows the string only when the write passes its end; old bytes beyond the write
            // stay. Writing "xy" over "abcdef" gives "xycdef" with at_ 2. If another opening
            // emptied the file meanwhile, the gap before at_ is filled with zero bytes.
            if (bytes_->size() < at_ + n) bytes_->resize(at_ + n);
            std::memcpy(bytes_->data() + at_, p, n);
            at_ += n;
        }
        return 0;
    }
    int setMode(unsigned mode) override {
        if (closed_) return EBADF;
        std::lock_guard<std::mutex> lock(mutex_);
        // Only remembered here; info() shows the new mode once close() has passed it on.
        mode_ = mode;
        haveMode_ = true;
        return 0;
    }
    int sync() override { return closed_ ? EBADF : 0; }
    int close() override;
    // Set for WriteMode::Replace, whose old content may be longer than the new.
    void cutAtClose(bool on) { cut_ = on; }
    void onClose(std::function<void(unsigned)> f) { closeMode_ = std::move(f); }

private:
    std::mutex& mutex_;
    std::shared_ptr<std::string> bytes_;
    bool append_;
    // The write position, used and advanced only when not appending.
    std::size_t at_ = 0;
    bool cut_ = false;
    bool closed_ = false;
    unsigned mode_ = 0;
    // Tells a mode of 0 that was set from one that was never set.
    bool haveMode_ = false;
    std::function<void(unsigned)> closeMode_;
};

class MemReadable : public ReadableFile {
public:
    MemReadable(std::mutex& m, std::shared_ptr<std::string> bytes) : mutex_(m), bytes_(std::move(bytes)) {
        // Takes no lock: openForReading builds this object while holding the same mutex, which
        // cannot be locked twice by one thread.
        size_ = bytes_->size();
    }
    int read(char* to, std::size_t n, std::size_t& got) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // The position is tested first because the file may have been cut shorter since the last
        // read; the subtraction would wrap around otherwise. With 10 bytes, position 8 and n 4 the
        // answer is 2, and the next read gives 0 for the end.
        got = at_ < bytes_->size() ? std::min(n, bytes_->size() - at_) : 0;
        std::memcpy(to, bytes_->data() + at_, got);
        at_ += got;
        return 0;
    }
    std::uint64_t sizeWhenOpened() const override { return size_; }

private:
    std::mutex& mutex_;
    std::shared_ptr<std::string> bytes_;
    std::size_t at_ = 0;
    std::uint64_t size_ = 0;
};

// The names a folder held when it was opened.
class MemListing : public FolderListing {
public:
    explicit MemListing(std::vector<std::string> names) : names_(std::move(names)) {}
    bool next(std::string& name) override {
        if (at_ >= names_.size()) return false;
        name = names_[at_++];
        return true;
    }
    int error() const override { return 0; }

private:
    std::vector<std::string> names_;
    std::size_t at_ = 0;
};

class MemoryEnv : public Env {
public:
    // Everything is reported as owned by the user running the process, so a caller's comparison
    // with its own user id holds. Folders have no byte string, hence the null pointers.
    MemoryEnv() : owner_(::getuid()) {
        nodes_["/"] = Node{true, nullptr, 0755};
        nodes_["/tmp"] = Node{true, nullptr, 01777};
    }

    int openForReading(const std::string& path, std::unique_ptr<ReadableFile>& file) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = nodes_.find(clean(path));
        if (it == nodes_.end()) return ENOENT;
        if (it->second.folder) return EISDIR;
        file = std::make_unique<MemReadable>(mutex_, it->second.bytes);
        return 0;
    }
    int openForWriting(const std::string& path, WriteMode how, unsigned mode,
                       std::unique_ptr<WritableFile>& file) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string p = clean(path);
        auto it = nodes_.find(p);
        if (it == nodes_.end()) {
            if (const int err = canCreate(p); err != 0) return err;
            // Only a new file takes `mode`, with no umask applied; an existing one keeps the mode
            // it has.
            it = nodes_.emplace(p, Node{false, std::make_shared<std::string>(), mode}).first;
        } else if (it->second.folder) {
            return EISDIR;
        }
        // Empties the shared string in place rather than giving the node a new one, so files
        // already open see the change as well.
        if (how == WriteMode::Truncate) it->second.bytes->clear();
        auto f = std::make_unique<MemWritable>(mutex_, it->second.bytes, how == WriteMode::Append);
        if (how == WriteMode::Replace) f->cutAtClose(true);
        adoptMode(*f, p);
        file = std::move(f);
        return 0;
    }
    int createUniqueFile(char* name, int suffixLength, std::unique_ptr<WritableFile>& file) override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string p;
        if (const int err = fillName(name, suffixLength, p); err != 0) return err;
        // fillName only finds a name that is not taken; this tests that its folder exists. On
        // failure the caller's `name` has already been filled in.
        if (const int err = canCreate(p); err != 0) return err;
        auto it = nodes_.emplace(p, Node{false, std::make_shared<std::string>(), 0600}).first;
        auto f = std::make_unique<MemWritable>(mutex_, it->second.bytes, false);
        adoptMode(*f, p);
        file = std::move(f);
        return 0;
    }
    int createUniqueFolder(char* name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string p;
        if (const int err = fillName(name, 0, p); err != 0) return err;
        if (const int err = canCreate(p); err != 0) return err;
        nodes_.emplace(p, Node{true, nullptr, 0700});
        return 0;
    }
    int makeFolder(const std::string& path, unsigned mode) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string p = clean(path);
        if (nodes_.count(p) != 0) return EEXIST;
        if (const int err = canCreate(p); err != 0) return err;
        nodes_.emplace(p, Node{true, nullptr, mode & 07777});
        return 0;
    }
    int rename(const std::string& from, const std::string& to) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string a = clean(from), b = clean(to);
        auto it = nodes_.find(a);
        if (it == nodes_.end()) return ENOENT;
        // Comes after the lookup, so renaming a missing file to itself is still ENOENT. Without
        // this stop the code below would go on to erase and reinsert the same name.
        if (a == b) return 0;
        // A folder cannot be moved into itself, as "/a" to "/a/b": its new parent would vanish
        // with the move.
        if (under(b, a)) return EINVAL;
        auto there = nodes_.find(b);
        if (there == nodes_.end()) {
            if (const int err = canCreate(b); err != 0) return err;
        } else if (there->second.folder != it->second.folder) {
            return there->second.folder ? EISDIR : ENOTDIR;
        } else if (there->second.folder && hasChildren(b)) {
            return ENOTEMPTY;
        }
        // Copied, because erasing `a` below ends the life of the node `it` points to. For a file
        // the copy shares the same byte string, so open files stay attached to it.
        Node moved = it->second;
        std::vector<std::pair<std::string, Node>> children;
        for (auto c = nodes_.upper_bound(a); c != nodes_.end() && under(c->first, a);) {
            // Swaps the front of the path: moving "/a" to "/b" turns "/a/x" into "/b/x". The
            // entries wait in `children` until the loop is over, so the walk does not meet keys it
            // has just inserted.
            children.emplace_back(b + c->first.substr(a.size()), c->second);
            c = nodes_.erase(c);
        }
        nodes_.erase(a);
        nodes_[b] = moved;
        for (auto& c : children) nodes_[c.first] = c.second;
        return 0;
    }
    int remove(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = nodes_.find(clean(path));
        if (it == nodes_.end()) return ENOENT;
        if (it->second.folder) return EISDIR;
        nodes_.erase(it);
        return 0;
    }
    int removeFolder(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string p = clean(path);
        auto it = nodes_.find(p);
        if (it == nodes_.end()) return ENOENT;
        if (!it->second.folder) return ENOTDIR;
        // The root must stay, since creating any top-level name looks it up as the parent.
        if (p == "/") return EBUSY;
        if (hasChildren(p)) return ENOTEMPTY;
        nodes_.erase(it);
        return 0;
    }
    int setMode(const std::string& path, unsigned mode) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = nodes_.find(clean(path));
        if (it == nodes_.end()) return ENOENT;
        it->second.mode = mode & 07777;
        return 0;
    }
    int syncFolder(const std::string& path) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = nodes_.find(clean(path));
        if (it == nodes_.end()) return ENOENT;
        // Nothing needs writing out in memory; only the path is checked.
        return it->second.folder ? 0 : ENOTDIR;
    }
    // There are no links in this file system, so the second argument has no effect and `link`
    // stays false.
    FileInfo info(const std::string& path, bool) override {
        std::lock_guard<std::mutex> lock(mutex_);
        FileInfo i;
        auto it = nodes_.find(clean(path));
        if (it == nodes_.end()) return i;
        i.exists = true;
        i.folder = it->second.folder;
        i.regular = !it->second.folder;
        // The test comes first because a folder's byte string is null.
        i.size = i.regular ? it->second.bytes->size() : 0;
        i.mode = it->second.mode;
        i.owner = owner_;
        return i;
    }
    int openListing(const std::string& folder, std::unique_ptr<FolderListing>& listing) override {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        const std::string p = clean(folder);
        auto it = nodes_.find(p);
        if (it == nodes_.end()) return ENOENT;
        if (!it->second.folder) return ENOTDIR;
        for (auto c = nodes_.upper_bound(p); c != nodes_.end() && under(c->first, p); ++c) {
            // Cuts off the folder and its '/': under "/a", "/a/b" leaves "b". For the root only
            // one character goes, as its path is the '/' itself. A rest that still holds a '/'
            // lies deeper and is left out.
            const std::string rest = c->first.substr(p == "/" ? 1 : p.size() + 1);
            if (rest.find('/') == std::string::npos) names.push_back(rest);
        }
        listing = std::make_unique<MemListing>(std::move(names));
        return 0;
    }

    // For callers that already hold the mutex: MemWritable::close() reaches it through the
    // callback, and locking again would deadlock. A name that is gone by then is left alone.
    void setModeLocked(const std::string& p, unsigned mode) {
        auto it = nodes_.find(p);
        if (it != nodes_.end()) it->second.mode = mode & 07777;
    }

    unsigned owner_ = 0;

private:
    // Under the lock: a new name may go at `p` (its folder is there and nothing is at `p`).
    int canCreate(const std::string& p) const {
        if (nodes_.count(p) != 0) return EEXIST;
        auto parent = nodes_.find(parentOf(p));
        if (parent == nodes_.end()) return ENOENT;
        return parent->second.folder ? 0 : ENOTDIR;
    }
    bool hasChildren(const std::string& p) const {
        auto c = nodes_.upper_bound(p);
        return c != nodes_.end() && under(c->first, p);
    }
    int fillName(char* name, int suffixLength, std::string& p) {
        const std::size_t len = std::strlen(name);
        // Guards the pointer arithmetic below, which would start before the name if it were
        // shorter than the suffix and the six places.
        if (suffixLength < 0 || len < static_cast<std::size_t>(suffixLength) + 6) return EINVAL;
        // For "tmpXXXXXX.pdf" with suffixLength 4 this is 13 - 4 - 6 = 3, the first 'X'.
        char* x = name + len - static_cast<std::size_t>(suffixLength) - 6;
        for (int i = 0; i < 6; ++i)
            if (x[i] != 'X') return EINVAL;
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // The counter belongs to the Env and starts at 0, so a fresh Env gives the same names
            // in the same order on every run. Six base-62 digits are taken, lowest first; the
            // first attempt of all gives "baUN3c".
            unsigned long long n = ++counter_ * 2654435761ULL;
            for (int i = 0; i < 6; ++i) {
                x[i] = kLetters[n % 62];
                n /= 62;
            }
            p = clean(name);
            if (nodes_.count(p) == 0) return 0;
        }
        // Given up after 1000 taken names, with the last one tried left in `name`.
        return EEXIST;
    }
    // The mode a file set through setMode() (its open descriptor) is the name's mode at close.
    void adoptMode(MemWritable& f, const std::string& p) {
        // Keeps the Env's address and its own copy of the path.
        f.onClose([this, p](unsigned mode) { setModeLocked(p, mode); });
    }

    std::mutex mutex_;
    std::map<std::string, Node> nodes_;
    unsigned long long counter_ = 0;
};

int MemWritable::close() {
    if (closed_) return 0;
    // Marked at once: a second close() answers 0 and neither cuts the bytes nor applies the mode
    // again.
    closed_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    // Ends a Replace: after "xy" was written over "abcdef", at_ is 2 and the file becomes "xy".
    // With nothing written it becomes empty.
    if (cut_ && !append_ && bytes_->size() > at_) bytes_->resize(at_);
    // Runs under the lock taken above, which setModeLocked relies on.
    if (haveMode_ && closeMode_) closeMode_(mode_);
    return 0;
}

}  // namespace

std::unique_ptr<Env> newMemoryEnv() { return std::make_unique<MemoryEnv>(); }

}  // namespace kel::os
