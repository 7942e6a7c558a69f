#pragma once
// The check that no control-totals report of the demo has an all-empty column, over a band log:
// a column is a labelled control of a band other than the page header and footer, and it shows
// a value when some row prints a text that is not blank and not an unticked check box. The
// reports of a log are told apart by the header of their page 1 (its form-type text names them).
#include <istream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kel::test::demo_columns {

// Columns a report cannot fill by its design, whatever the data: (form-type text, band, label).
struct Exempt {
    const char* report;
    const char* band;
    const char* label;
};
inline const Exempt kExempt[] = {
    // Form 1098 asks for four recipient lines and 1099-OID for five; their layouts carry seven and six.
    {"1098 for 2023", "?DETAILBAND", "?CURRENTRCP:PRINTLINE5"},
    {"1098 for 2023", "?DETAILBAND", "?CURRENTRCP:PRINTLINE6"},
    {"1098 for 2023", "?DETAILBAND", "?CURRENTRCP:PRINTLINE7"},
    {"1099-OID for 2023", "?DETAILBAND", "?CURRENTRCP:PRINTLINE6"},
    // The W-2 member on SQL is called before the e-file note is set: its notes band prints no note.
    {"Form W-2 for 2023", "?CUSTOMNOTESBAND", "?GLO:CUSTOMNOTE"},
};

inline bool shows(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return false;
    const std::string trimmed = text.substr(first, text.find_last_not_of(' ') - first + 1);
    return trimmed != "[ ]";
}

struct ReportColumns {
    std::string report;  // the page header's form-type text
    std::map<std::pair<std::string, std::string>, bool> columns;  // (band, label) -> a value was shown
};

// The reports of a band log, in print order: a report begins with the header of its page 1.
inline std::vector<ReportColumns> readReports(std::istream& log) {
    std::vector<ReportColumns> reports;
    for (std::string line; std::getline(log, line);) {
        const nlohmann::json e = nlohmann::json::parse(line);
        const std::string band = e.at("band").get<std::string>();
        if (band == "?PAGEHEADER" && e.at("page").get<int>() == 1) {
            reports.push_back({});
            for (const auto& c : e.at("controls"))
                if (c.at("label") == "?STRINGFORMTYPE") reports.back().report = c.at("text").get<std::string>();
        }
        if (band == "?PAGEHEADER" || band == "?PAGEFOOTER") continue;
        if (reports.empty()) throw std::runtime_error("a band before the first page header: " + line);
        for (const auto& c : e.at("controls")) {
            const std::string label = c.at("label").get<std::string>();
            if (label.empty()) continue;
            bool& shown = reports.back().columns[{band, label}];
            shown = shown || shows(c.at("text").get<std::string>());
        }
    }
    return reports;
}

// "report: band label" of every column that never showed a value, the exempt ones left out.
inline std::vector<std::string> emptyColumns(const std::vector<ReportColumns>& reports) {
    std::vector<std::string> empty;
    for (const ReportColumns& r : reports)
        for (const auto& [column, shown] : r.columns) {
            if (shown) continue;
            bool exempt = false;
            for (const Exempt& x : kExempt)
                exempt = exempt || (r.report == x.report && column.first == x.band && column.second == x.label);
            if (!exempt) empty.push_back(r.report + ": " + column.first + " " + column.second);
        }
    return empty;
}

}  // namespace kel::test::demo_columns
