#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "platform/os/debuger.h"
#include "platform/os/env.h"
#include "platform/ui/ui.h"

namespace kel::ui {

std::shared_ptr<Transcript> Transcript::toFile(const std::string& path) {
    // Prompts and answers may name recipients and files: the owner's alone, also when the file
    // was there before with wider rights.
    kel::os::Env& env = kel::os::env();
    std::unique_ptr<kel::os::WritableFile> f;
    int err = env.openForWriting(path, kel::os::WriteMode::Truncate, 0600, f);
    if (err == 0 && env.info(path).regular) err = f->setMode(0600);
    if (err != 0) throw kel::Error("transcript " + path + ": cannot open for writing: " + std::strerror(err));
    std::shared_ptr<Transcript> t(new Transcript());
    t->path_ = path;
    t->file_ = std::move(f);
    return t;
}

std::shared_ptr<Transcript> Transcript::inMemory() { return std::shared_ptr<Transcript>(new Transcript()); }

Transcript::~Transcript() {
    if (file_ != nullptr) file_->close();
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
        if (const int err = file_->append(line.data(), line.size()); err != 0)
            throw kel::Error("transcript " + path_ + ": cannot be written: " + std::strerror(err));
    }
}

std::vector<std::string> Transcript::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

}  // namespace kel::ui
