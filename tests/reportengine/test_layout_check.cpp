// The layout check: every report layout of the program prints its bands with sample values at
// their widest without a text overlapping another, crossing a rule or running out of its frame,
// and a layout made to overlap is caught on each count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/reportengine/layout.h"
#include "platform/reportengine/layout_check.h"
#include "platform/reportengine/resources.h"

namespace {

bool has(const std::vector<std::string>& faults, const std::string& what) {
    for (const std::string& f : faults)
        if (f.find(what) != std::string::npos) return true;
    return false;
}

TEST(LayoutCheck, EveryReportLayoutPasses) {
    int reports = 0;
    for (const std::string& module : kel::re::resourceNames()) {
        if (module.rfind("KelRpt$", 0) != 0) continue;  // layouts other tests of this program add
        for (const kel::re::ResourcePart& part : kel::re::resourceParts(module)) {
            for (const kel::re::ReportLayout& r : kel::re::parseLayoutFile(part.text, part.name).reports) {
                ++reports;
                const auto faults = kel::re::CheckLayout(kel::re::findLayout(module, r.label));
                std::string all;
                for (const std::string& f : faults) all += "\n  " + f;
                EXPECT_TRUE(faults.empty()) << module << " " << r.label << ":" << all;
            }
        }
    }
    EXPECT_GE(reports, 30);
}

TEST(LayoutCheck, AnOverlappingLayoutFails) {
    const auto file = kel::re::parseLayoutFile(R"({"module": "Test$Overlap", "reports": {"P1$REPORT": {
      "paper": "letter", "body": {"x": 240, "y": 1000, "width": 8000, "height": 9000},
      "header": {"label": "?PAGEHEADER", "x": 240, "y": 300, "width": 8000, "height": 600, "controls": [
        {"kind": "box", "x": 0, "y": 0, "width": 1500, "height": 500},
        {"kind": "text", "x": 100, "y": 100, "width": 2800, "height": 150, "text": "Box 6: EIN of the employer past the frame"}]},
      "bands": [{"label": "?DETAILBAND", "kind": "detail", "height": 600, "controls": [
        {"kind": "text", "x": 0, "y": 0, "width": 900, "height": 125, "text": "Box 11 is Sec 457 distribution"},
        {"kind": "text", "x": 1000, "y": 0, "width": 900, "height": 125, "text": "Box 14: Other"},
        {"kind": "text", "x": 2100, "y": 0, "width": 300, "height": 125, "text": "1:"},
        {"kind": "string", "label": "?AMOUNT", "x": 2200, "y": 0, "width": 900, "height": 125, "picture": "@n16.2", "use": "Amount", "align": "right"},
        {"kind": "line", "x": 4000, "y": 0, "width": 0, "height": 600},
        {"kind": "text", "x": 3600, "y": 200, "width": 1000, "height": 125, "text": "Across the rule"},
        {"kind": "check", "label": "?CHK1", "x": 5000, "y": 0, "width": 110, "height": 110, "use": "Chk1"},
        {"kind": "check", "label": "?CHK2", "x": 5000, "y": 100, "width": 110, "height": 110, "use": "Chk2"},
        {"kind": "text", "x": 6000, "y": 300, "width": 2000, "height": 125, "text": "Apart and fine"}]}]}}})",
                                               "Test$Overlap");
    const auto faults = kel::re::CheckLayout(file.reports.at(0));
    EXPECT_TRUE(has(faults, "\"Box 11 is Sec 457 distribution\" overlaps \"Box 14: Other\""));
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(has(faults, "\"1:\" overlaps \"-999999999999.99\""))
        << "the widest amount runs into its label:" << all;
    EXPECT_TRUE(has(faults, "a line crosses \"Across the rule\""));
    EXPECT_TRUE(has(faults, "\"Box 6: EIN of the employer past the frame\" runs out of its frame"));
    EXPECT_TRUE(has(faults, "two check boxes touch"));
    EXPECT_FALSE(has(faults, "Apart and fine"));
}

}  // namespace
