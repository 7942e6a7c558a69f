#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/os/debuger.h"
#include "platform/ui/ui.h"

namespace kel::ui {

std::shared_ptr<Transcript> Transcript::toFile(const std::string& path) {
    // Prompts and answers may name recipients and files: the owner's alone, also when the file
    // was there before with wider rights.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::FILE* f = nullptr;
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && (!S_ISREG(st.st_mode) || ::fchmod(fd, 0600) == 0)) f = ::fdopen(fd, "w");
    if (f == nullptr) {
        int err = errno;
        if (fd >= 0) ::close(fd);
        throw kel::Error("transcript " + path + ": cannot open for writing: " + std::strerror(err));
    }
    std::shared_ptr<Transcript> t(new Transcript());
    t->path_ = path;
    t->file_ = f;
    return t;
}

std::shared_ptr<Transcript> Transcript::inMemory() { return std::shared_ptr<Transcript>(new Transcript()); }

Transcript::~Transcript() {
    if (file_ != nullptr) std::fclose(file_);
}

void Transcript::write(std::string_view kind, std::string objectWithoutSeq) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++seq_;
    // "seq" and "kind" lead each line so a reader sees at once what happened when.
    std::string head = "{\"seq\":" + std::to_string(seq_) + ",\"kind\":" + nlohmann::json(std::string(kind)).dump();
    std::string line;
    if (objectWithoutSeq.size() <= 2) {
        line = head + "}";
    } else {
        line = head + "," + objectWithoutSeq.substr(1);
    }
    line = kel::os::Debuger::masked(line);
    lines_.push_back(line);
    if (file_ != nullptr) {
        line += '\n';
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
            const int err = errno;
            std::clearerr(file_);
            throw kel::Error("transcript " + path_ + ": cannot be written: " +
                             (err != 0 ? std::strerror(err) : "write failed"));
        }
    }
}

std::vector<std::string> Transcript::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

}  // namespace kel::ui
