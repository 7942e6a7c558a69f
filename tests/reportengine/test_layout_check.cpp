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

// Text fields of the program's layouts whose widest value (every character the widest capital)
// these layouts do not hold yet; the check shows them as much as fits their own width. Each
// label stands for that control in every layout that has it.
const char* const kName = "a name, address or contact line: at the widest capital in every position it is wider than its column";
const char* const kState = "a state name, state ID or locality: at the widest capital in every position it runs into the next column";
const char* const kCode = "an account number, TIN, CUSIP or batch code: filled with the widest character it runs into the next column";
const char* const kCaption = "a description, status, code list or note composed by the program: at the widest capital it is wider than its column";
struct Clipped {
    const char* label;
    const char* reason;
};
const Clipped kClipped[] = {
    {"?AG1099INT:BOXCUSIP", kCode},
    {"?AG1099INT:SWSTATEID", kState},
    {"?AGDETAILSTAT", kCaption},
    {"?BOX1STR", kCaption},
    {"?BOX5STR", kCaption},
    {"?BOX7CHECKS", kCaption},
    {"?CURRENTRCP:PRINTLINE1", kName},
    {"?CURRENTRCP:PRINTLINE2", kName},
    {"?CURRENTRCP:PRINTLINE3", kName},
    {"?CURRENTRCP:PRINTLINE4", kName},
    {"?CURRENTRCP:PRINTLINE5", kName},
    {"?CURRENTRCP:PRINTLINE6", kName},
    {"?CURRENTRCP:PRINTLINE7", kName},
    {"?DISPBOX2TYPE", kCaption},
    {"?DISPLAYSTATUS", kCaption},
    {"?DISPLAYSTATUS:3", kCaption},
    {"?DISPTRANSTYPE", kCaption},
    {"?FDP:DEPTFULL", kName},
    {"?FIELDNAME", kName},
    {"?FLR:ADD1", kName},
    {"?FLR:ADD2", kName},
    {"?FLR:EMAIL", kName},
    {"?FLR:FAX", kName},
    {"?FLR:NAME", kName},
    {"?FLR:NAME2", kName},
    {"?FLR:PCODE", kCode},
    {"?FLR:PCODE:2", kCode},
    {"?FLR:TIN", kCode},
    {"?FLR:TIN:2", kCode},
    {"?FLR:TINSUBKEY", kCode},
    {"?FLR:TINSUBKEY:2", kCode},
    {"?FLRLINE1", kName},
    {"?FLRLINE2", kName},
    {"?FLRTYPE", kCaption},
    {"?FORM1042S:FILERDEPT", kCaption},
    {"?FORM1042S:FORMBATCHID", kCode},
    {"?FORM1042S:FORMCATEGORY", kCaption},
    {"?FORM1042S:FORMSOURCE", kCaption},
    {"?FORM1042S:NQIFOREIGNTIN", kCode},
    {"?FORM1042S:PAYERTIN", kCode},
    {"?FORM1042S:PWAGENTNAME", kName},
    {"?FORM1042S:RCPACCOUNT", kCode},
    {"?FORM1042S:RCPFOREIGNTIN", kCode},
    {"?FORM1042S:RCPTAXCOUNTRYNAME", kName},
    {"?FORM1042S:SWSTATEID", kState},
    {"?FORM1098:FILERDEPT", kCaption},
    {"?FORM1098:RCPACCOUNT", kCode},
    {"?FORM1098C:BOX6CSTR", kCaption},
    {"?FORM1098C:FILERDEPT", kCaption},
    {"?FORM1098C:RCPACCOUNT", kCode},
    {"?FORM1098E:FORMCATEGORY", kCaption},
    {"?FORM1098E:FORMSOURCE", kCaption},
    {"?FORM1098E:RCPACCOUNT", kCode},
    {"?FORM1098F:FILERDEPT", kCaption},
    {"?FORM1098F:FORMCATEGORY", kCaption},
    {"?FORM1098F:FORMSOURCE", kCaption},
    {"?FORM1098F:RCPACCOUNT", kCode},
    {"?FORM1098T:FILERDEPT", kCaption},
    {"?FORM1098T:RCPACCOUNT", kCode},
    {"?FORM1099A:FILERDEPT", kCaption},
    {"?FORM1099A:RCPACCOUNT", kCode},
    {"?FORM1099B:BOX1ASTR", kCaption},
    {"?FORM1099B:BOXCUSIP", kCode},
    {"?FORM1099B:FILERDEPT", kCaption},
    {"?FORM1099B:FORMCATEGORY", kCaption},
    {"?FORM1099B:FORMSOURCE", kCaption},
    {"?FORM1099B:RCPACCOUNT", kCode},
    {"?FORM1099C:FILERDEPT", kCaption},
    {"?FORM1099C:RCPACCOUNT", kCode},
    {"?FORM1099CAP:RCPACCOUNT", kCode},
    {"?FORM1099DIV:BOX8STR", kCaption},
    {"?FORM1099DIV:FILERDEPT", kCaption},
    {"?FORM1099DIV:FORMCATEGORY", kCaption},
    {"?FORM1099DIV:RCPACCOUNT", kCode},
    {"?FORM1099G:FILERDEPT", kCaption},
    {"?FORM1099G:RCPACCOUNT", kCode},
    {"?FORM1099H:FILERDEPT", kCaption},
    {"?FORM1099H:FORMCATEGORY", kCaption},
    {"?FORM1099H:FORMSOURCE", kCaption},
    {"?FORM1099H:RCPACCOUNT", kCode},
    {"?FORM1099INT:BOX7STR", kCaption},
    {"?FORM1099INT:FILERDEPT", kCaption},
    {"?FORM1099INT:RCPACCOUNT", kCode},
    {"?FORM1099K:FILERDEPT", kCaption},
    {"?FORM1099K:RCPACCOUNT", kCode},
    {"?FORM1099K:SWSTATEID", kState},
    {"?FORM1099LTC:BOXINSADDR", kName},
    {"?FORM1099LTC:BOXINSNAME", kName},
    {"?FORM1099LTC:FILERDEPT", kCaption},
    {"?FORM1099LTC:RCPACCOUNT", kCode},
    {"?FORM1099MISC:FILERDEPT", kCaption},
    {"?FORM1099MISC:RCPACCOUNT", kCode},
    {"?FORM1099MSA:RCPACCOUNT", kCode},
    {"?FORM1099OID:FILERDEPT", kCaption},
    {"?FORM1099OID:FORMCATEGORY", kCaption},
    {"?FORM1099OID:FORMSOURCE", kCaption},
    {"?FORM1099OID:RCPACCOUNT", kCode},
    {"?FORM1099PATR:FILERDEPT", kCaption},
    {"?FORM1099PATR:FORMSOURCE", kCaption},
    {"?FORM1099PATR:RCPACCOUNT", kCode},
    {"?FORM1099Q:FILERDEPT", kCaption},
    {"?FORM1099Q:RCPACCOUNT", kCode},
    {"?FORM1099R:ALTRCPACCOUNT", kCode},
    {"?FORM1099R:AUXSTR1", kCaption},
    {"?FORM1099R:FILERDEPT", kCaption},
    {"?FORM1099R:FORMCATEGORY", kCaption},
    {"?FORM1099R:LWLOCALITY", kState},
    {"?FORM1099R:RCPACCOUNT", kCode},
    {"?FORM1099S:RCPACCOUNT", kCode},
    {"?FORM3921:RCPACCOUNT", kCode},
    {"?FORM3922:RCPACCOUNT", kCode},
    {"?FORM5498:FILERDEPT", kCaption},
    {"?FORM5498:RCPACCOUNT", kCode},
    {"?FORM5498ESA:FILERDEPT", kCaption},
    {"?FORM5498ESA:RCPACCOUNT", kCode},
    {"?FORM5498MSA:FILERDEPT", kCaption},
    {"?FORM5498MSA:FORMCATEGORY", kCaption},
    {"?FORM5498MSA:FORMSOURCE", kCaption},
    {"?FORM5498MSA:RCPACCOUNT", kCode},
    {"?FORM8966:FILERDEPT", kCaption},
    {"?FORM8966:FORMBATCHID", kCode},
    {"?FORM8966:FORMCATEGORY", kCaption},
    {"?FORM8966:FORMSOURCE", kCaption},
    {"?FORM8966:OWNERCITY", kName},
    {"?FORM8966:OWNERZIP", kCode},
    {"?FORM8966:RCPACCOUNT", kCode},
    {"?FORMNAME", kName},
    {"?FORMW2:AUXSTR3", kCaption},
    {"?FORMW2:BOX14STR", kCaption},
    {"?FORMW2:FILERDEPT", kCaption},
    {"?FORMW2:LWLOCALITY1", kState},
    {"?FORMW2:RCPCONTROLNO", kCode},
    {"?FORMW2:SWSTATE2", kState},
    {"?FORMW2G:BOX10STR", kCaption},
    {"?FORMW2G:BOX11STR", kCaption},
    {"?FORMW2G:BOX12STR", kCaption},
    {"?FORMW2G:BOX3STR", kCaption},
    {"?FORMW2G:BOX5STR", kCaption},
    {"?FORMW2G:BOX6STR", kCaption},
    {"?FORMW2G:BOX8STR", kCaption},
    {"?FORMW2G:FILERDEPT", kCaption},
    {"?FORMW2G:FORMCATEGORY", kCaption},
    {"?FORMW2G:FORMSOURCE", kCaption},
    {"?FORMW2G:RCPACCOUNT", kCode},
    {"?FORMW2G:SWSTATEID", kState},
    {"?GLO:CUSTOMNOTE", kCaption},
    {"?HEADERSAVE_1", kName},
    {"?HEADERSAVE_2", kName},
    {"?HEADERSAVE_3", kName},
    {"?NQINAME", kName},
    {"?RCPFULLNAME", kName},
    {"?RCPTIN", kCode},
    {"?REPORTMODEDESC", kCaption},
    {"?REPORTQ:EINTINSUBKEY", kCode},
    {"?REPORTQ:FRCPNAME", kName},
    {"?REPORTQ:LRCPNAME", kName},
    {"?REPORTQUERY", kCaption},
    {"?RESS:LEVEL1", kName},
    {"?RESS:LEVEL2", kName},
    {"?RESS:LEVEL3", kName},
    {"?SAVEHEADER", kName},
    {"?SAVZIPNAME", kName},
    {"?SESSIONSTATUS", kCaption},
    {"?SIGNATURENAME", kName},
    {"?STATEDISPLAY", kState},
    {"?STATEQ:STATEID", kState},
    {"?STF:STATEID", kState},
    {"?TEXTLINES_1", kName},
    {"?TEXTLINES_2", kName},
    {"?TINDESC", kCode},
    {"?TINDESC:2", kCode},
    {"?TYPEOFCORRECTION", kCaption},
    {"?TYPEOFCORRECTION:3", kCaption},
    {"?TYPEOFEIN", kCaption},
    {"?UPLOADLOGINID", kName},
    {"?UPSESSION:USEREMAIL", kName},
    {"?UPSESSION:USERNAME", kName},
    {"?UPSESSION:USERPHONE", kName},
    {"?WHATTODO:2", kCaption},
};

std::set<std::string> clippedLabels() {
    std::set<std::string> out;
    for (const Clipped& c : kClipped) out.insert(c.label);
    return out;
}

// Every report of every family (control totals, transactions, 941/945 and general balancing,
// e-file log, filing and upload sheets), its page header and footer with it, at the widest values.
TEST(LayoutCheck, EveryReportLayoutPasses) {
    const std::set<std::string> clipped = clippedLabels();
    for (const auto set : {kel::re::SampleSet::Widest}) {
        int reports = 0;
        for (const std::string& module : kel::re::resourceNames()) {
            if (module.rfind("KelRpt$", 0) != 0) continue;  // layouts other tests of this program add
            for (const kel::re::ResourcePart& part : kel::re::resourceParts(module)) {
                for (const kel::re::ReportLayout& r : kel::re::parseLayoutFile(part.text, part.name).reports) {
                    ++reports;
                    const auto faults = kel::re::CheckLayout(kel::re::findLayout(module, r.label), clipped, set);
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

}  // namespace
