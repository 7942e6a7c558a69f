// The back ends' cache of rewritten statements (see backend.h).
#include "platform/dict/backend.h"

namespace kel::dict::internal {
namespace {

constexpr std::size_t kKept = 64;
// Longer statements are rewritten at each call, which bounds the memory that the kept texts can
// take.
constexpr std::size_t kLongestText = 16 * 1024;

// The text calls GetDate() (any letter case), whose rewrite is today's day number.
bool asksForToday(std::string_view sql) {
    static constexpr std::string_view kWord = "GETDATE";
    for (std::size_t i = 0; i + kWord.size() <= sql.size(); ++i) {
        std::size_t k = 0;
        while (k < kWord.size()) {
            char c = sql[i + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != kWord[k]) break;
            ++k;
        }
        if (k == kWord.size()) return true;
    }
    return false;
}

}  // namespace

// clock_ goes up with each hit and each insertion, so lastUse orders the entries by their latest
// use.
std::string RewriteCache::operator()(std::string_view serverSql) {
    if (auto it = kept_.find(serverSql); it != kept_.end()) {
        it->second.lastUse = ++clock_;
        return it->second.text;
    }
    std::string text = rewrite_(serverSql);
    // A kept GetDate() rewrite would go on answering the day on which it was made. The word also
    // matches inside a longer name, which only costs a repeated rewrite.
    if (serverSql.size() > kLongestText || asksForToday(serverSql)) return text;
    if (kept_.size() >= kKept) {
        // The full scan for the least recently used entry stays short, since at most kKept entries
        // exist.
        auto oldest = kept_.begin();
        for (auto it = kept_.begin(); it != kept_.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        kept_.erase(oldest);
    }
    kept_.emplace(std::string(serverSql), Kept{text, ++clock_});
    return text;
}

}  // namespace kel::dict::internal
