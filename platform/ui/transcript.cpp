#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/ui/ui.h"

namespace kel::ui {

std::shared_ptr<Transcript> Transcript::toFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        throw kel::Error("transcript " + path + ": cannot open for writing: " + std::strerror(errno));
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
    lines_.push_back(line);
    if (file_ != nullptr) {
        std::fputs(line.c_str(), file_);
        std::fputc('\n', file_);
        std::fflush(file_);
    }
}

std::vector<std::string> Transcript::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

}  // namespace kel::ui
