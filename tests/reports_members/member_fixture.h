#pragma once
// Shared set-up of the member tests: a fresh fixture database per test, and the band log of a
// report reduced to what the tests compare.
#include <string>
#include <utility>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/managers.h"
#include "platform/reportengine/report.h"
#include "tests/fixtures/fixtures.h"

namespace kel::testing {

// Forgets this thread's file managers and files (the managers hold the files: both go together).
inline void resetThread() {
    dict::ResetManagers();
    dict::resetThreadFiles();
}

// Opens a new database (the standard states, the system record) and begins the builder's
// transaction; commit() it before the report reads.
inline void startFixture(const std::string& name, dict::DataBuilder& b) {
    const std::string path = fixtures::freshDbPath(name);
    resetThread();
    fixtures::openFreshDatabase(path);
    b.begin();
    b.addSystemRecord(4);
    b.addStandardStates();
}

// The text a printed band showed for one control label ("" when the band did not show it).
inline std::string shown(const re::BandLogEntry& e, const std::string& label) {
    for (const auto& [l, t] : e.controls)
        if (l == label) return t;
    return {};
}
inline bool has(const re::BandLogEntry& e, const std::string& label) {
    for (const auto& [l, t] : e.controls)
        if (l == label) return true;
    return false;
}

// The bands printed, without the page header and footer.
inline std::vector<re::BandLogEntry> bodyBands(const re::Report& report) {
    std::vector<re::BandLogEntry> out;
    for (const auto& e : report.bandLog().entries())
        if (e.band != "?PAGEHEADER" && e.band != "?PAGEFOOTER") out.push_back(e);
    return out;
}

}  // namespace kel::testing
