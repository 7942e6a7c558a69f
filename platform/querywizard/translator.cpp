// The wizard's text translator object.
#include "platform/querywizard/querywizard.h"

namespace kel::qw {

// The key is clipped the same way add() clips it, so padding never hides an entry; a text without
// a translation comes back clipped.
std::string Translator::translate(std::string_view text) const {
    const std::string_view key = rt::clipText(text);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = table_.find(key);
    return it == table_.end() ? std::string(key) : it->second;
}

void Translator::add(std::string_view from, std::string_view to) {
    std::lock_guard<std::mutex> lock(mutex_);
    table_.insert_or_assign(std::string(rt::clipText(from)), std::string(to));
}

// Takes no lock itself: add() locks for each key, and holding the mutex here would deadlock.
void Translator::load(const rt::IniFile& file, std::string_view section) {
    for (const std::string& key : file.keys(section)) add(key, file.get(section, key, ""));
}

void Translator::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    table_.clear();
}

Translator& translator() {
    static Translator object;
    return object;
}

}  // namespace kel::qw
