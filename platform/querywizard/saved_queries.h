#pragma once
// The saved queries of one table label in the wizard's settings file (internal to the wizard):
//
//   [FORM1098E]
//   Query1=Large interest
//   Filter1=Form1098E:Box1Amt > 1000
//   Description1=Box 1 Amount > 1000
//
// What is read is only texts: every filter is checked by the wizard before it is used.
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/ini.h"

namespace kel::qw {

struct SavedQuery {
    int number = 0;  // the n of Query<n>
    std::string name, filter, description;
};

class SavedQueries {
public:
    // Reads the file (an absent file holds none). Throws rt::IniError or kel::Error when the file
    // cannot be read: the caller must then not save over it.
    static SavedQueries load(const std::string& path, std::string_view label);

    // In the order of their numbers.
    const std::vector<SavedQuery>& queries() const { return queries_; }

    // Adds the query, or replaces the one of the same name (letter case aside), and writes the
    // file atomically, creating its folder. Throws kel::Error when it cannot be written.
    void save(std::string_view name, std::string_view filter, std::string_view description);

private:
    rt::IniFile ini_;
    std::string path_;
    std::string label_;
    std::vector<SavedQuery> queries_;
};

}  // namespace kel::qw
