// Saved queries in the wizard's settings file.
#include "platform/querywizard/saved_queries.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "platform/os/env.h"
#include "platform/runtime/expr.h"
#include "platform/runtime/text.h"

namespace kel::qw {
namespace {

// The n of "Query<n>", or 0 for any other key.
int queryNumber(std::string_view key) {
    if (key.size() <= 5 || !rt::namesEqual(key.substr(0, 5), "Query")) return 0;
    int n = 0;
    const char* end = key.data() + key.size();
    auto [p, ec] = std::from_chars(key.data() + 5, end, n);
    // "Query12" gives 12, while "Query0", "Query-3", "Query3a" and a number too large for int give
    // 0 and are skipped by load().
    return (ec == std::errc() && p == end && n > 0) ? n : 0;
}

}  // namespace

SavedQueries SavedQueries::load(const std::string& path, std::string_view label) {
    SavedQueries s;
    // The whole file is kept, not just this label's section, because save() writes it back from
    // this copy.
    s.ini_ = rt::IniFile::load(path);
    s.path_ = path;
    s.label_ = std::string(label);
    for (const std::string& key : s.ini_.keys(label)) {
        const int n = queryNumber(key);
        if (n == 0) continue;
        SavedQuery q;
        q.number = n;
        q.name = s.ini_.get(label, key, "");
        // A missing filter or description reads as an empty text; the filter isn't parsed here.
        q.filter = s.ini_.get(label, "Filter" + std::to_string(n), "");
        q.description = s.ini_.get(label, "Description" + std::to_string(n), "");
        s.queries_.push_back(std::move(q));
    }
    // Sorts by number, not by text, so Query10 comes after Query2.
    std::stable_sort(s.queries_.begin(), s.queries_.end(),
                     [](const SavedQuery& a, const SavedQuery& b) { return a.number < b.number; });
    return s;
}

// Replaces the query whose trimmed name matches, or else adds one under the highest number plus
// one: with 1 and 4 in use the new one is 5, and the gap is not filled.
void SavedQueries::save(std::string_view name, std::string_view filter, std::string_view description) {
    const std::string cleanName(rt::trimSpaces(name));
    int number = 0, highest = 0;
    for (const SavedQuery& q : queries_) {
        highest = std::max(highest, q.number);
        if (rt::namesEqual(std::string(rt::trimSpaces(q.name)), cleanName)) number = q.number;
    }
    if (number == 0) number = highest + 1;
    const std::string n = std::to_string(number);
    // Changes go to a copy, and the members are updated only after the file is written. If
    // creating the folder or saving throws, this object still holds what it held before.
    rt::IniFile updated = ini_;
    updated.put(label_, "Query" + n, cleanName);
    updated.put(label_, "Filter" + n, std::string(rt::trimSpaces(filter)));
    updated.put(label_, "Description" + n, std::string(rt::trimSpaces(description)));
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    // A bare file name has no parent folder, so there is nothing to create.
    if (!folder.empty()) {
        if (const int err = kel::os::env().makeFolders(folder.string()); err != 0)
            throw kel::Error("query wizard: cannot create the folder " + folder.string() + ": " + std::strerror(err));
    }
    updated.saveAs(path_);
    ini_ = std::move(updated);
    auto it = std::find_if(queries_.begin(), queries_.end(), [&](const SavedQuery& q) { return q.number == number; });
    // Appending keeps the list sorted, because a new number is higher than those already there.
    if (it == queries_.end()) it = queries_.insert(queries_.end(), SavedQuery{number, {}, {}, {}});
    it->name = cleanName;
    it->filter = std::string(rt::trimSpaces(filter));
    it->description = std::string(rt::trimSpaces(description));
}

}  // namespace kel::qw
