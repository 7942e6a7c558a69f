#include "pdf/file_keys.h"

#include <filesystem>
#include <mutex>
#include <system_error>

namespace kel::pdf {
namespace {

std::mutex& keysMutex() {
    static std::mutex m;
    return m;
}
KeptFileKeys*& openKeys() {
    static KeptFileKeys* open = nullptr;
    return open;
}

std::string normalName(const std::string& file) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(file, ec);
    if (ec) return file;
    return p.lexically_normal().string();
}

}  // namespace

KeptFileKeys::KeptFileKeys() {
    std::lock_guard lock(keysMutex());
    outer_ = openKeys();
    openKeys() = this;
}

KeptFileKeys::~KeptFileKeys() {
    std::lock_guard lock(keysMutex());
    // Objects go in the reverse order they were made; the keys wipe themselves.
    if (openKeys() == this) openKeys() = outer_;
    keys_.clear();
}

kel::pdfmake::FileKey KeptFileKeys::take(const std::string& file) {
    std::lock_guard lock(keysMutex());
    kel::pdfmake::FileKey key;
    auto found = keys_.find(normalName(file));
    if (found == keys_.end()) return key;
    key = found->second;
    keys_.erase(found);
    return key;
}

void KeptFileKeys::keep(const std::string& file, const kel::pdfmake::FileKey& key) {
    std::lock_guard lock(keysMutex());
    KeptFileKeys* open = openKeys();
    if (!open) return;
    if (key.empty()) open->keys_.erase(normalName(file));
    else open->keys_[normalName(file)] = key;
}

}  // namespace kel::pdf
