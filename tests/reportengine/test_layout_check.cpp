// The layout check: every report layout of the program prints its bands with sample values at
// their widest without a text overlapping another, crossing a rule or running out of its frame,
// and a layout made to overlap is caught on each count.
#include <gtest/gtest.h>

#include <regex>
#include <set>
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

std::string listed(const std::vector<std::string>& faults) {
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    return all;
}

// Every report of every family (control totals, transactions, 941/945 and general balancing,
// e-file log, filing and upload sheets), its page header and footer with it, at the widest values
// and again with the long values of real data. No field is excused: every text shows within its
// control.
TEST(LayoutCheck, EveryReportLayoutPasses) {
    for (const auto set : {kel::re::SampleSet::Widest, kel::re::SampleSet::Long}) {
        int reports = 0;
        for (const std::string& module : kel::re::resourceNames()) {
            if (module.rfind("KelRpt$", 0) != 0) continue;  // layouts other tests of this program add
            for (const kel::re::ResourcePart& part : kel::re::resourceParts(module)) {
                for (const kel::re::ReportLayout& r : kel::re::parseLayoutFile(part.text, part.name).reports) {
                    ++reports;
                    const auto faults = kel::re::CheckLayout(kel::re::findLayout(module, r.label), {}, set);
                    EXPECT_TRUE(faults.empty()) << (set == kel::re::SampleSet::Long ? "long values " : "widest values ") << module
                                                << " " << r.label << ":" << listed(faults);
                }
            }
        }
        EXPECT_GE(reports, 45);
    }
}

TEST(LayoutCheck, AnOverlappingLayoutFails) {
    const auto file = kel::re::parseLayoutFile(R"({"module": "Test$Overlap", "reports": {"P1$REPORT": {
      "paper": "letter", "body": {"x": 240, "y": 1000, "width": 8000, "height": 9000},
      "header": {"label": "?PAGEHEADER", "x": 240, "y": 300, "width": 8000, "height": 600, "controls": [
        {"kind": "box", "x": 0, "y": 0, "width": 1500, "height": 500},
        {"kind": "text", "x": 100, "y": 100, "width": 2800, "height": 150, "text": "Box 6: EIN of the employer past the frame"}]},
      "bands": [{"label": "?DETAILBAND", "kind": "detail", "height": 600, "controls": [
        {"kind": "text", "x": 0, "y": 0, "width": 1100, "height": 125, "text": "Box 11 is Sec 457 distribution"},
        {"kind": "text", "x": 1000, "y": 0, "width": 900, "height": 125, "text": "Box 14: Other"},
        {"kind": "text", "x": 2100, "y": 0, "width": 300, "height": 125, "text": "1:"},
        {"kind": "string", "label": "?AMOUNT", "x": 2150, "y": 0, "width": 950, "height": 125, "picture": "@n16.2", "use": "Amount", "align": "right"},
        {"kind": "line", "x": 4000, "y": 0, "width": 0, "height": 600},
        {"kind": "text", "x": 3600, "y": 200, "width": 1000, "height": 125, "text": "Across the rule"},
        {"kind": "check", "label": "?CHK1", "x": 5000, "y": 0, "width": 110, "height": 110, "use": "Chk1"},
        {"kind": "check", "label": "?CHK2", "x": 5000, "y": 100, "width": 110, "height": 110, "use": "Chk2"},
        {"kind": "text", "x": 6000, "y": 300, "width": 2000, "height": 125, "text": "Apart and fine"}]}]}}})",
                                               "Test$Overlap");
    const auto faults = kel::re::CheckLayout(file.reports.at(0));
    EXPECT_TRUE(has(faults, "\"Box 11 is Sec 457 distribution\" overlaps \"Box 14: Other\""));
    // @n16.2 at its widest: a minus, twelve digits (no room for separators) and two decimals, every
    // digit the same widest one.
    bool amount = false;
    for (const std::string& f : faults)
        amount = amount || std::regex_search(f, std::regex(R"("1:" overlaps "-(\d)\1{11}\.\1\1")"));
    EXPECT_TRUE(amount) << "the widest amount runs into its label:" << listed(faults);
    EXPECT_TRUE(has(faults, "a line crosses \"Across the rule\""));
    EXPECT_TRUE(has(faults, "\"Box 6: EIN of the employer past the frame\" runs out of its frame"));
    EXPECT_TRUE(has(faults, "two check boxes touch"));
    EXPECT_FALSE(has(faults, "Apart and fine"));
}

// Text fields print every position of their picture at the widest character their values use: a
// two-letter state code in a frame that reaches into the state ID's holds "NY" clear of it but
// not "WV"; a 19-character GIIN of capitals and digits in a control wider than its frame runs
// past the frame; a text that holds digits only is measured in digits, so a TIN frame that holds
// eleven digits passes. Clipped at frames that stay clear of their neighbours, the same fields
// fit.
TEST(LayoutCheck, TextFieldsAreMeasuredAtTheirWidest) {
    const auto layoutOf = [](int stateWidth, int giinWidth) {
        return kel::re::parseLayoutFile(R"({"module": "Test$Widest", "reports": {"P1$REPORT": {
      "paper": "letter", "body": {"x": 240, "y": 1000, "width": 8000, "height": 9000},
      "bands": [{"label": "?DETAILBAND", "kind": "detail", "height": 800, "controls": [
        {"kind": "string", "label": "?SWSTATE", "x": 0, "y": 0, "width": )" + std::to_string(stateWidth) + R"(, "height": 125, "picture": "@s2", "use": "F:SWState"},
        {"kind": "string", "label": "?SWSTATEID", "x": 170, "y": 0, "width": 944, "height": 125, "picture": "@s20", "use": "F:SWStateID"},
        {"kind": "box", "x": 0, "y": 200, "width": 1200, "height": 200},
        {"kind": "string", "label": "?GIIN", "x": 20, "y": 240, "width": )" + std::to_string(giinWidth) + R"(, "height": 125, "picture": "@s19", "use": "F:RcpGIIN", "font": {"size": 7}},
        {"kind": "string", "label": "?RCPTIN", "x": 0, "y": 500, "width": 800, "height": 125, "picture": "@s11", "use": "F:RcpTIN"},
        {"kind": "text", "x": 850, "y": 500, "width": 600, "height": 125, "text": "Account:"}]}]}}})",
                                          "Test$Widest");
    };
    const auto file = layoutOf(220, 1300);
    const auto faults = kel::re::CheckLayout(file.reports.at(0));
    EXPECT_TRUE(has(faults, "\" overlaps \"")) << "the state code runs into its state ID:" << listed(faults);
    EXPECT_TRUE(has(faults, "runs out of its frame")) << "the GIIN runs past its frame:" << listed(faults);
    EXPECT_FALSE(has(faults, "Account:")) << listed(faults);
    const auto clear = layoutOf(120, 1150);
    EXPECT_TRUE(kel::re::CheckLayout(clear.reports.at(0)).empty()) << listed(kel::re::CheckLayout(clear.reports.at(0)));
}

// One fixture of each fault the check finds in a layout's geometry, its captions, its lines and its
// check boxes; the same layouts mended pass.
TEST(LayoutCheck, EachKindOfFaultHasAFixture) {
    const auto layoutOf = [](const std::string& body, const std::string& controls) {
        return kel::re::parseLayoutFile(R"({"module": "Test$Kinds", "reports": {"P1$REPORT": {
          "paper": "letter", "orientation": "landscape", "font": {"name": "Arial", "size": 8},
          "body": )" + body + R"(,
          "footer": {"label": "?PAGEFOOTER", "x": 300, "y": 7800, "width": 10400, "height": 400, "controls": [
            {"kind": "text", "x": 0, "y": 40, "width": 4000, "height": 160, "text": "KEY: Numbers are box numbers"}]},
          "bands": [{"label": "?DETAILBAND", "kind": "detail", "height": 600, "controls": [)" + controls + "]}]}}}",
                                        "Test$Kinds")
            .reports.at(0);
    };
    const std::string body = R"({"x": 300, "y": 1050, "width": 10400, "height": 6700})";
    struct Case {
        const char* what;
        std::string body, bad, good;
        const char* fault;
    };
    const Case cases[] = {
        {"the body's last band over the footer's lines", R"({"x": 300, "y": 1050, "width": 10400, "height": 6900})",
         R"({"kind": "text", "x": 0, "y": 0, "width": 500, "height": 125, "text": "1:"})", "", "runs into the page footer (7800 to 8200)"},
        {"a field past the band and the page", body,
         R"({"kind": "text", "x": 10070, "y": 0, "width": 250, "height": 125, "text": "SS:"},
            {"kind": "string", "label": "?SUTA", "x": 10320, "y": 0, "width": 500, "height": 125, "picture": "@s2", "use": "F:Suta"})",
         R"({"kind": "text", "x": 9570, "y": 0, "width": 250, "height": 125, "text": "SS:"},
            {"kind": "string", "label": "?SUTA", "x": 9820, "y": 0, "width": 500, "height": 125, "picture": "@s2", "use": "F:Suta"})",
         "?SUTA runs past the band's right edge (to 10820 of 10400, past the page's edge)"},
        {"two lines stacked closer than their font", body,
         R"({"kind": "text", "x": 0, "y": 100, "width": 1850, "height": 125, "text": "1099-C Count ="},
            {"kind": "text", "x": 0, "y": 198, "width": 1800, "height": 125, "text": "Number of Forms with:"})",
         R"({"kind": "text", "x": 0, "y": 100, "width": 1850, "height": 125, "text": "1099-C Count ="},
            {"kind": "text", "x": 0, "y": 235, "width": 1800, "height": 125, "text": "Number of Forms with:"})",
         "stands 98 below \"1099-C Count =\""},
        {"an amount nearer the next cell's caption than its own", body,
         R"({"kind": "text", "x": 0, "y": 0, "width": 1300, "height": 125, "text": "Code D:"},
            {"kind": "string", "label": "?CELL1", "x": 1300, "y": 0, "width": 1200, "height": 125, "picture": "@N18.2B", "use": "F:Cell1", "align": "right"},
            {"kind": "text", "x": 2600, "y": 0, "width": 1300, "height": 125, "text": "Code E:"})",
         R"({"kind": "text", "x": 0, "y": 0, "width": 1500, "height": 125, "text": "Code D:", "align": "right"},
            {"kind": "string", "label": "?CELL1", "x": 1550, "y": 0, "width": 1000, "height": 125, "picture": "@N18.2B", "use": "F:Cell1"},
            {"kind": "text", "x": 2600, "y": 0, "width": 1500, "height": 125, "text": "Code E:", "align": "right"})",
         "reads with \"Code E:\""},
        // A transaction line's columns: even at its widest the amount stands nearer the next
        // column's caption than its own, and a shorter one only drifts further from its own.
        {"an amount nearer the next column's caption, even at its widest", body,
         R"j({"kind": "text", "x": 1900, "y": 0, "width": 260, "height": 160, "text": "1:"},
            {"kind": "string", "label": "?BOX1AMT", "x": 2160, "y": 0, "width": 710, "height": 160, "picture": "@n(16.2)", "use": "F:Box1Amt", "align": "right"},
            {"kind": "text", "x": 2960, "y": 0, "width": 260, "height": 160, "text": "2:"})j",
         R"j({"kind": "text", "x": 1900, "y": 0, "width": 230, "height": 160, "text": "1:", "align": "right"},
            {"kind": "string", "label": "?BOX1AMT", "x": 2160, "y": 0, "width": 710, "height": 160, "picture": "@n(16.2)", "use": "F:Box1Amt"},
            {"kind": "text", "x": 2960, "y": 0, "width": 260, "height": 160, "text": "2:"})j",
         "reads with \"2:\""},
        {"a check box touching the line above", body,
         R"({"kind": "text", "x": 6800, "y": 0, "width": 1400, "height": 125, "text": "Trustee-to-trustee"},
            {"kind": "check", "label": "?STATECHK", "x": 7250, "y": 115, "width": 125, "height": 125, "use": "F:StateChk"})",
         R"({"kind": "text", "x": 6800, "y": 0, "width": 1400, "height": 125, "text": "Trustee-to-trustee"},
            {"kind": "check", "label": "?STATECHK", "x": 7280, "y": 130, "width": 90, "height": 90, "use": "F:StateChk"})",
         "\"Trustee-to-trustee\" touches a check box"},
        {"a caption wider than its frame, cut at its edge", body,
         R"({"kind": "text", "x": 3800, "y": 0, "width": 1000, "height": 110, "text": "Box 1: Contribution date", "font": {"size": 7}})",
         R"({"kind": "text", "x": 3800, "y": 0, "width": 1080, "height": 110, "text": "Box 1: Contribution date", "font": {"size": 7}})",
         "\"Box 1: Contribution date\" is cut at its frame"},
        {"a total past the right end of the closing rule", body,
         R"j({"kind": "string", "label": "?TOTAL10", "x": 8700, "y": 0, "width": 1700, "height": 125, "picture": "@N(20.2)", "use": "F:Total10", "align": "right"},
            {"kind": "line", "x": 52, "y": 200, "width": 10300, "height": 0})j",
         R"j({"kind": "string", "label": "?TOTAL10", "x": 8700, "y": 0, "width": 1640, "height": 125, "picture": "@N(20.2)", "use": "F:Total10", "align": "right"},
            {"kind": "line", "x": 52, "y": 200, "width": 10300, "height": 0})j",
         "runs past the band's closing rule"},
        {"an amount whose frame reaches the column rule after it", body,
         R"j({"kind": "string", "label": "?BOX7AMT", "x": 6000, "y": 0, "width": 1250, "height": 125, "picture": "@n(18.2)", "use": "F:Box7Amt", "align": "right"},
            {"kind": "line", "x": 7250, "y": 0, "width": 0, "height": 500})j",
         R"j({"kind": "string", "label": "?BOX7AMT", "x": 6000, "y": 0, "width": 1240, "height": 125, "picture": "@n(18.2)", "use": "F:Box7Amt", "align": "right"},
            {"kind": "line", "x": 7250, "y": 0, "width": 0, "height": 500})j",
         "touches the rule at"},
    };
    for (const Case& c : cases) {
        const auto faults = kel::re::CheckLayout(layoutOf(c.body, c.bad));
        EXPECT_TRUE(has(faults, c.fault)) << c.what << ":" << listed(faults);
        EXPECT_EQ(faults.size(), 1u) << c.what << ":" << listed(faults);
        if (!c.good.empty()) {
            EXPECT_TRUE(kel::re::CheckLayout(layoutOf(body, c.good)).empty()) << c.what << ":" << listed(kel::re::CheckLayout(layoutOf(body, c.good)));
        }
    }
    // Accented capitals rise above the capitals and a cedilla hangs below them: two lines that hold
    // the widest capitals apart meet with the long values of real data.
    const auto stacked = layoutOf(body, R"({"kind": "string", "label": "?CATEGORY", "x": 0, "y": 0, "width": 1400, "height": 125, "picture": "@s12", "use": "F:Category"},
        {"kind": "string", "label": "?SOURCE", "x": 0, "y": 105, "width": 1400, "height": 125, "picture": "@s12", "use": "F:Source"})");
    EXPECT_TRUE(kel::re::CheckLayout(stacked).empty()) << listed(kel::re::CheckLayout(stacked));
    const auto accented = kel::re::CheckLayout(stacked, {}, kel::re::SampleSet::Long);
    EXPECT_TRUE(has(accented, "\"JOSÉ GONÇA")) << listed(accented);
}

}  // namespace
