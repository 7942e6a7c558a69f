// Layout resources: the embedded module, and the errors a bad layout gives at load.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <tuple>

#include "platform/reportengine/layout.h"
#include "platform/reportengine/resources.h"

using kel::re::LayoutError;

namespace {

// The error message of `f`, or "" when it does not throw LayoutError.
template <class F>
std::string layoutError(F f) {
    // A different exception type isn't caught here, so it leaves the helper and fails the calling
    // test instead of passing for a layout error.
    try {
        f();
    } catch (const LayoutError& e) {
        return e.what();
    }
    // Reached when `f` returns normally. Searching "" for a message fragment gives npos, so a test
    // that expects an error also fails when nothing is thrown.
    return "";
}

// Builds a letter-size report with one band and splices `control` in as the content of its
// "controls" array; "" leaves the array empty. `bandKind` lands between quotes, so pass the bare
// word. The body fits the page (240 + 8000 = 8240 of 8500 across, 1740 + 8167 = 9907 of 11000
// down), which leaves the spliced part as the one thing to refuse.
std::string minimal(const std::string& control, const std::string& bandKind = "detail") {
    return R"({"module": "Test$Bad", "reports": {"P1$REPORT": {"paper": "letter",
      "body": {"x": 240, "y": 1740, "width": 8000, "height": 8167},
      "bands": [{"label": "?DETAILBAND", "kind": ")" + bandKind + R"(", "height": 200,
                 "controls": [)" + control + R"(]}]}}})";
}

}  // namespace

// Pins the geometry of the embedded layout, so a change to that resource has to be made here too.
// Report measures are thousandths of an inch: letter paper, 8.5 by 11 inches, reads as 8500 by
// 11000.
TEST(Layout, SharedReportLayoutHasThePageOfTheControlTotalsReports) {
    const auto& r = kel::re::findLayout("KelRpt$KelRpt002", "P1$REPORT");
    EXPECT_EQ(r.caption, "1098-E Ext Report");
    EXPECT_EQ(r.pageWidth(), 8500);
    EXPECT_EQ(r.pageHeight(), 11000);
    EXPECT_EQ(r.header.x, 250);
    EXPECT_EQ(r.header.y, 500);
    EXPECT_EQ(r.header.width, 7979);
    EXPECT_EQ(r.header.height, 1229);
    EXPECT_EQ(r.body.x, 240);
    EXPECT_EQ(r.body.y, 1740);
    EXPECT_EQ(r.body.width, 8000);
    EXPECT_EQ(r.body.height, 8167);
    // The three areas stack without meeting: the header ends at 500 + 1229 = 1729, above the
    // body's 1740, and the body ends at 1740 + 8167 = 9907, above the footer's 10000.
    EXPECT_EQ(r.footer.y, 10000);
    EXPECT_EQ(r.band("?DETAILBAND").height, 708);
    EXPECT_EQ(r.band("?REPORTTOTALS").height, 958);
    EXPECT_EQ(r.band("?ERRORINFO").height, 125);
    EXPECT_EQ(r.band("?REPORTCANCELLED").height, 333);
    EXPECT_EQ(r.band("?PAGEBREAK").kind, kel::re::BandKind::PageBreak);
    const auto& w = kel::re::findWindow("KelRpt$KelRpt002", "P1$PROGRESSWINDOW");
    EXPECT_EQ(w.caption, "Progress...");
    EXPECT_EQ(w.width, 162);
    EXPECT_EQ(w.height, 64);
    EXPECT_TRUE(w.control("?PROGRESS:THERMOMETER").hidden);
    EXPECT_EQ(w.control("?PROGRESS:CANCEL").text, "Cancel");
}

// Walks the three ways a lookup can miss: no such module, a module without that report, and a
// report without that band.
TEST(Layout, MissingModuleOrLabelNamesTheResource) {
    EXPECT_NE(layoutError([] { kel::re::findLayout("KelRpt$NoSuchModule", "P1$REPORT"); })
                  .find("KelRpt$NoSuchModule"), std::string::npos);
    // Both names must be in the message, because a label such as P1$REPORT is used by more than
    // one module and would not identify the report by itself.
    std::string e = layoutError([] { kel::re::findLayout("KelRpt$KelRpt002", "P9$REPORT"); });
    EXPECT_NE(e.find("KelRpt$KelRpt002"), std::string::npos) << e;
    EXPECT_NE(e.find("P9$REPORT"), std::string::npos) << e;
    // Here findLayout succeeds and band() throws. The message still has to name the module, so a
    // found layout must know which module it came from.
    e = layoutError([] { kel::re::findLayout("KelRpt$KelRpt002", "P1$REPORT").band("?NOBAND"); });
    EXPECT_NE(e.find("KelRpt$KelRpt002"), std::string::npos) << e;
    EXPECT_NE(e.find("?NOBAND"), std::string::npos) << e;
}

// Each row gives the parser one bad document and a fragment that its message must contain. A
// reworded parser message therefore needs the matching row changed as well.
TEST(Layout, BadResourcesAreRefusedAtLoadNamingResourceAndPlace) {
    struct Case {
        // Printed when a check fails, to tell the rows apart; it plays no part in the comparison.
        const char* what;
        std::string json;
        const char* mentions;
    };
    // Some rows turn on a number or a name. The body off the page ends at 1740 + 9800 = 11540,
    // below the 11000 of letter paper. Heading level 10 is one past the highest allowed. The wrong
    // module row is loaded as Test$Bad while its text says Other$Mod, and the message must give
    // both names.
    const Case cases[] = {
        {"not JSON", "{\"module\": \"Test$Bad\", \"reports\": {", "not valid JSON"},
        {"unknown font", minimal(R"({"kind": "text", "label": "?T", "x": 0, "y": 0, "text": "x", "font": {"name": "Comic Sans"}})"),
         "unknown font \"Comic Sans\""},
        {"unknown picture", minimal(R"({"kind": "string", "label": "?S", "x": 0, "y": 0, "picture": "@Q9"})"),
         "?S: bad picture \"@Q9\""},
        {"unknown control kind", minimal(R"({"kind": "dial", "label": "?D", "x": 0, "y": 0})"), "unknown control kind"},
        {"unknown band kind", minimal("", "footnote"), "unknown band kind \"footnote\""},
        {"string without picture", minimal(R"({"kind": "string", "label": "?S", "x": 0, "y": 0})"), "needs a picture"},
        {"misspelt key", minimal(R"({"kind": "text", "label": "?T", "x": 0, "y": 0, "hiden": true})"), "unknown key \"hiden\""},
        {"position not a number", minimal(R"({"kind": "text", "label": "?T", "x": "left", "y": 0})"), "\"x\" must be a whole number"},
        {"unknown paper", R"({"module": "Test$Bad", "reports": {"P1$REPORT": {"paper": "foolscap",
            "body": {"x": 0, "y": 0, "width": 100, "height": 100}}}})", "unknown paper \"foolscap\""},
        {"body off the page", R"({"module": "Test$Bad", "reports": {"P1$REPORT": {"paper": "letter",
            "body": {"x": 240, "y": 1740, "width": 8000, "height": 9800}}}})", "does not fit the page"},
        {"wrong module name", R"({"module": "Other$Mod"})", "Other$Mod"},
        {"kept with a band the report lacks", R"({"module": "Test$Bad", "reports": {"P1$REPORT": {"paper": "letter",
            "body": {"x": 240, "y": 1740, "width": 8000, "height": 8167},
            "bands": [{"label": "?GROUP", "kind": "break", "height": 200, "keepWithNext": ["?ROW"]}]}}})",
         "band ?GROUP keeps with ?ROW, which the report has no band for"},
        {"kept with no list", R"({"module": "Test$Bad", "reports": {"P1$REPORT": {"paper": "letter",
            "body": {"x": 240, "y": 1740, "width": 8000, "height": 8167},
            "bands": [{"label": "?GROUP", "kind": "break", "height": 200, "keepWithNext": "?GROUP"}]}}})",
         "must be a list of band labels"},
        {"a heading level of 0 to 9 only", R"({"module": "Test$Bad", "reports": {"P1$REPORT": {"paper": "letter",
            "body": {"x": 240, "y": 1740, "width": 8000, "height": 8167},
            "bands": [{"label": "?GROUP", "kind": "break", "height": 200, "heading": 10}]}}})",
         "levels from 1 to 9"},
        {"a page header as a heading", R"({"module": "Test$Bad", "reports": {"P1$REPORT": {"paper": "letter",
            "body": {"x": 240, "y": 1740, "width": 8000, "height": 8167},
            "header": {"label": "?PAGEHEADER", "x": 0, "y": 0, "height": 100, "heading": 1}}}})",
         "only bands of the body"},
    };
    for (const auto& c : cases) {
        // The text goes straight to the parser under the name Test$Bad, so these documents need no
        // addResource call.
        std::string e = layoutError([&] { kel::re::parseLayoutFile(c.json, "Test$Bad"); });
        // rfind with position 0 can match at the very start and nowhere else, so a result of 0
        // means that the message begins with the resource name. When nothing was thrown the result
        // is npos and the row fails.
        EXPECT_EQ(e.rfind("Test$Bad", 0), 0u) << c.what << ": " << e;
        EXPECT_NE(e.find(c.mentions), std::string::npos) << c.what << ": " << e;
    }
}

// One unreadable resource must not stop the program's other reports from being found.
TEST(Layout, BadEmbeddedResourceFailsItsLookupNotOthers) {
    // This call stands outside layoutError, so adding malformed text must not throw; the error has
    // to wait for the lookup. The resource remains registered for later tests in the same process,
    // which is why EveryEmbeddedLayoutFileReads skips names without the KelRpt$ prefix.
    kel::re::addResource("Test$Broken", "{ not json");
    std::string e = layoutError([] { kel::re::findLayout("Test$Broken", "P1$REPORT"); });
    EXPECT_NE(e.find("Test$Broken"), std::string::npos) << e;
    EXPECT_NO_THROW(kel::re::findLayout("KelRpt$KelRpt002", "P1$REPORT"));
}

// paperSize turns a numeric paper code into a portrait width and height in thousandths of an inch,
// written through its last two arguments.
TEST(Layout, PaperCodesSizesAndLandscape) {
    int w = 0, h = 0;
    // ASSERT rather than EXPECT, since after a failed call `w` and `h` could still hold the values
    // from before it.
    ASSERT_TRUE(kel::re::paperSize(1, w, h));
    EXPECT_EQ(w, 8500);
    EXPECT_EQ(h, 11000);
    ASSERT_TRUE(kel::re::paperSize(5, w, h));
    EXPECT_EQ(h, 14000);
    ASSERT_TRUE(kel::re::paperSize(9, w, h));
    // A4 is 210 by 297 mm: 210 / 25.4 = 8.268 inches and 297 / 25.4 = 11.693 inches, rounded to
    // whole thousandths.
    EXPECT_EQ(w, 8268);
    EXPECT_EQ(h, 11693);
    // An unknown code is reported by the return value, not by an exception.
    EXPECT_FALSE(kel::re::paperSize(999, w, h));
    // Legal paper is 8500 by 14000 upright. The body is 13000 wide, so the layout loads only if
    // the fit is checked against the page after it has been turned.
    auto f = kel::re::parseLayoutFile(R"({"module": "Test$Land", "reports": {"P1$REPORT": {"paper": "legal",
        "orientation": "landscape", "body": {"x": 0, "y": 0, "width": 13000, "height": 8000}}}})", "Test$Land");
    EXPECT_EQ(f.reports.at(0).pageWidth(), 14000);
    EXPECT_EQ(f.reports.at(0).pageHeight(), 8500);
}

// A resource named "module+suffix" is a further part of that module. Lookups go by the module name
// and search its parts together.
TEST(Layout, AModuleSplitOverPartsIsOneModuleAndALabelMayStandOnceOnly) {
    // `module` is the name written inside the document. It is separate from the resource name
    // given to addResource, and the cases below depend on letting the two differ.
    auto doc = [](const std::string& module, const std::string& label) {
        return R"({"module": ")" + module + R"(", "reports": {")" + label +
               R"(": {"paper": "letter", "body": {"x": 0, "y": 0, "width": 8000, "height": 9000}}}})";
    };
    kel::re::addResource("Test$Split", doc("Test$Split", "P1$REPORT"));
    kel::re::addResource("Test$Split+Upload", doc("Test$Split", "P35$REPORT"));
    // Reports from either part carry the plain module name, not the name of the part that held
    // them.
    EXPECT_EQ(kel::re::findLayout("Test$Split", "P1$REPORT").module, "Test$Split");
    EXPECT_EQ(kel::re::findLayout("Test$Split", "P35$REPORT").module, "Test$Split");
    auto names = kel::re::resourceNames();
    // The list of names gives a split module once and leaves its parts out; resourceParts is the
    // way to reach those, as the last test does.
    EXPECT_EQ(std::count(names.begin(), names.end(), "Test$Split"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Test$Split+Upload"), 0);

    kel::re::addResource("Test$Twice", doc("Test$Twice", "P1$REPORT"));
    kel::re::addResource("Test$Twice+Again", doc("Test$Twice", "P1$REPORT"));
    // P1$REPORT exists in both parts, and the lookup refuses it rather than picking one. The
    // message names the part that repeats the label, so the file to edit is known.
    std::string e = layoutError([] { kel::re::findLayout("Test$Twice", "P1$REPORT"); });
    EXPECT_NE(e.find("Test$Twice+Again"), std::string::npos) << e;
    EXPECT_NE(e.find("already defined"), std::string::npos) << e;

    // A part that names another module is refused, naming the part.
    kel::re::addResource("Test$Owner+Stray", doc("Test$Split", "P2$REPORT"));
    // No resource called plain Test$Owner was added, yet the lookup has to reach the stray part to
    // report it. The part's document says Test$Split, which does not agree with the name before
    // the "+".
    e = layoutError([] { kel::re::findLayout("Test$Owner", "P2$REPORT"); });
    EXPECT_NE(e.find("Test$Owner+Stray"), std::string::npos) << e;
}

// Expected values here belong to the shared module's resource, though each lookup goes through
// KelRpt$KelRpt002, which refers to it.
TEST(Layout, TheProgressWindowAndCommonBandsComeFromTheSharedModule) {
    // What KelRpt$KelRptShared.json holds: the window "Progress..." with its five controls, the
    // approvals band with its 6000 x 1500 image and the page break.
    const kel::re::WindowLayout& w = kel::re::findWindow("KelRpt$KelRpt002", "P1$PROGRESSWINDOW");
    // A shared window takes the module and label of the report module that refers to it, not
    // KelRpt$KelRptShared and PROGRESSWINDOW.
    EXPECT_EQ(w.module, "KelRpt$KelRpt002");
    EXPECT_EQ(w.label, "P1$PROGRESSWINDOW");
    EXPECT_EQ(w.caption, "Progress...");
    EXPECT_EQ(w.timer, 1);
    ASSERT_EQ(w.controls.size(), 5u);
    EXPECT_EQ(w.control("?PROGRESS:CANCEL").text, "Cancel");
    const kel::re::ReportLayout& r = kel::re::findLayout("KelRpt$KelRpt002", "P1$REPORT");
    EXPECT_EQ(r.band("?PAGEBREAK").kind, kel::re::BandKind::PageBreak);
    const kel::re::Band& approvals = r.band("?SB_APPROVALS");
    // Must stop the test on failure: the lines after it index controls[0], which an empty list
    // does not have.
    ASSERT_EQ(approvals.controls.size(), 1u);
    EXPECT_EQ(approvals.controls[0].label, "?IMAGESB");
    EXPECT_EQ(approvals.controls[0].width, 6000);
    EXPECT_EQ(approvals.controls[0].height, 1500);
    EXPECT_EQ(approvals.width, r.body.width);  // a shared band takes the body of the report using it
}

// A reference is an object with a "shared" key. In a band list it takes no further key; for a
// window it may add "controls", an object keyed by label whose entries set "hidden" or "disabled".
// The rows cover names that don't resolve, keys that aren't accepted and values of the wrong type.
TEST(Layout, ASharedReferenceNamesWhatTheSharedModuleHoldsAndNothingElse) {
    // Left open inside the "bands" array. A row appends its band and then "]}}}" to close the
    // array, the report, the reports object and the document.
    const std::string report = R"({"module": "Test$Bad", "reports": {"P1$REPORT": {"paper": "letter",
      "body": {"x": 240, "y": 1740, "width": 8000, "height": 8167}, "bands": [)";
    struct Case {
        const char* what;
        std::string json;
        // The name the text is parsed under. It varies because some rules apply to the shared
        // module itself: it may hold shared bands, but may not refer to its own entries.
        const char* resource;
        const char* mentions;
    };
    // Rows that refer to PROGRESSWINDOW, ?PAGEBREAK or ?SB_APPROVALS resolve against the real
    // embedded shared module. Renaming one of those there, or the window's ?PROGRESS:CANCEL,
    // changes which error these rows get.
    const Case cases[] = {
        {"unknown window", R"({"module": "Test$Bad", "windows": {"P1$PROGRESSWINDOW": {"shared": "NOWINDOW"}}})",
         "Test$Bad", "has no shared window \"NOWINDOW\""},
        {"unknown band", report + R"({"shared": "?NOBAND"}]}}})", "Test$Bad", "has no shared band \"?NOBAND\""},
        {"a reference with more keys", report + R"({"shared": "?PAGEBREAK", "height": 3}]}}})", "Test$Bad",
         "unknown key \"height\""},
        {"shared bands elsewhere", R"({"module": "Test$Bad", "bands": {}})", "Test$Bad",
         "only KelRpt$KelRptShared holds shared bands"},
        {"the shared module refers to itself",
         R"({"module": "KelRpt$KelRptShared", "windows": {"W": {"shared": "PROGRESSWINDOW"}}})", "KelRpt$KelRptShared",
         "cannot refer to its own"},
        {"a shared band under another label",
         R"({"module": "KelRpt$KelRptShared", "bands": {"?A": {"label": "?B", "kind": "pagebreak"}}})",
         "KelRpt$KelRptShared", "label differs from its key"},
        {"a change of a control the window lacks",
         R"({"module": "Test$Bad", "windows": {"W": {"shared": "PROGRESSWINDOW", "controls": {"?OK": {"hidden": true}}}}})",
         "Test$Bad", "control ?OK: the shared window \"PROGRESSWINDOW\" has no such control"},
        {"a change other than shown or enabled",
         R"({"module": "Test$Bad", "windows": {"W": {"shared": "PROGRESSWINDOW", "controls": {"?PROGRESS:CANCEL": {"text": "Stop"}}}}})",
         "Test$Bad", "unknown key \"text\""},
        {"a flag that is not true or false",
         R"({"module": "Test$Bad", "windows": {"W": {"shared": "PROGRESSWINDOW", "controls": {"?PROGRESS:CANCEL": {"disabled": 1}}}}})",
         "Test$Bad", "\"disabled\" must be true or false"},
        {"changes that are not keyed by label",
         R"({"module": "Test$Bad", "windows": {"W": {"shared": "PROGRESSWINDOW", "controls": [{"disabled": true}]}}})",
         "Test$Bad", "controls: must be an object keyed by control label"},
        {"changes in a band reference", report + R"({"shared": "?SB_APPROVALS", "controls": {"?IMAGESB": {"hidden": true}}}]}}})",
         "Test$Bad", "unknown key \"controls\""},
    };
    for (const auto& c : cases) {
        std::string e = layoutError([&] { kel::re::parseLayoutFile(c.json, c.resource); });
        EXPECT_EQ(e.rfind(c.resource, 0), 0u) << c.what << ": " << e;
        EXPECT_NE(e.find(c.mentions), std::string::npos) << c.what << ": " << e;
    }
}

// Covers the links between controls of one window: a page to its tab, a radio to its option group,
// and "enables" to the controls it governs. Rows that must load sit beside those that must fail,
// so a rule made too strict is noticed as well.
TEST(Layout, AWindowsPagesRadiosAndPicturesNameWhatTheWindowHolds) {
    // Wraps the controls in a window W of 100 by 100; the caller supplies the commas between them.
    auto window = [](const std::string& controls) {
        return R"({"module": "Test$Bad", "windows": {"W": {"width": 100, "height": 100, "controls": [)" + controls + "]}}}";
    };
    struct Case {
        const char* what;
        std::string json;
        const char* mentions;  // empty: the window reads
    };
    // A radio finds its group by label: ?PICK:RADIO1 without ":RADIO1" is ?PICK, which must be an
    // option of the same window. "enables" may name controls listed further down, as ?C does with
    // ?E and ?G, so it can't be resolved until the whole list is read. Two controls may enable the
    // same one, as ?PICK and ?L do with ?B. A prompt may go without a label, but a check box may
    // not.
    const Case cases[] = {
        {"a page, a radio group and a picture that fit",
         window(R"({"kind": "tab", "label": "?TAB", "x": 0, "y": 0, "width": 9, "height": 9},
                   {"kind": "option", "label": "?PICK", "x": 0, "y": 0, "width": 9, "height": 9, "page": "?TAB"},
                   {"kind": "radio", "label": "?PICK:RADIO1", "x": 0, "y": 0, "width": 9, "height": 9, "value": "1", "page": "?TAB"},
                   {"kind": "entry", "label": "?DAY", "x": 0, "y": 0, "width": 9, "height": 9, "picture": "@d17"},
                   {"kind": "prompt", "x": 0, "y": 0, "width": 9, "height": 9, "text": "no label needed"})"),
         ""},
        {"a page that is no tab",
         window(R"({"kind": "check", "label": "?C", "x": 0, "y": 0, "width": 9, "height": 9, "page": "?C"})"),
         "control ?C: page ?C is not a tab of the window"},
        {"a radio without its group",
         window(R"({"kind": "radio", "label": "?PICK:RADIO1", "x": 0, "y": 0, "width": 9, "height": 9})"),
         "the window has no option ?PICK for the radio"},
        {"a radio not named after a group",
         window(R"({"kind": "radio", "label": "?PICK", "x": 0, "y": 0, "width": 9, "height": 9})"), "\":RADIOn\""},
        {"a value on a check box",
         window(R"({"kind": "check", "label": "?C", "x": 0, "y": 0, "width": 9, "height": 9, "value": "1"})"),
         "only a radio has a \"value\""},
        {"a picture on a drop list",
         window(R"({"kind": "list", "label": "?L", "x": 0, "y": 0, "width": 9, "height": 9, "picture": "@s9"})"),
         "only an entry field has a \"picture\""},
        {"a picture that does not read",
         window(R"({"kind": "entry", "label": "?E", "x": 0, "y": 0, "width": 9, "height": 9, "picture": "@Q9"})"),
         "picture \"@Q9\""},
        {"a label twice",
         window(R"({"kind": "entry", "label": "?E", "x": 0, "y": 0, "width": 9, "height": 9},
                   {"kind": "check", "label": "?E", "x": 0, "y": 0, "width": 9, "height": 9})"),
         "control ?E: the label appears twice in the window"},
        {"a check box without a label",
         window(R"({"kind": "check", "x": 0, "y": 0, "width": 9, "height": 9})"), "\"label\""},
        {"a check box that enables the window's controls",
         window(R"({"kind": "check", "label": "?C", "x": 0, "y": 0, "width": 9, "height": 9, "enables": ["?E", "?G"]},
                   {"kind": "entry", "label": "?E", "x": 0, "y": 0, "width": 9, "height": 9, "disabled": true},
                   {"kind": "group", "label": "?G", "x": 0, "y": 0, "width": 9, "height": 9, "disabled": true})"),
         ""},
        {"a radio group and a drop list that enable a button",
         window(R"({"kind": "option", "label": "?PICK", "x": 0, "y": 0, "width": 9, "height": 9, "enables": ["?B"]},
                   {"kind": "list", "label": "?L", "x": 0, "y": 0, "width": 9, "height": 9, "enables": ["?B"]},
                   {"kind": "button", "label": "?B", "x": 0, "y": 0, "width": 9, "height": 9})"),
         ""},
        {"an entry that enables",
         window(R"({"kind": "entry", "label": "?E", "x": 0, "y": 0, "width": 9, "height": 9, "enables": ["?C"]},
                   {"kind": "check", "label": "?C", "x": 0, "y": 0, "width": 9, "height": 9})"),
         "only a check box, a radio group or a drop list has \"enables\""},
        {"a check box that enables a control the window lacks",
         window(R"({"kind": "check", "label": "?C", "x": 0, "y": 0, "width": 9, "height": 9, "enables": ["?NONE"]})"),
         "control ?C: enables: the window has no control ?NONE"},
        {"a check box that enables itself",
         window(R"({"kind": "check", "label": "?C", "x": 0, "y": 0, "width": 9, "height": 9, "enables": ["?C"]})"),
         "the control enables itself"},
        {"a check box that enables nothing",
         window(R"({"kind": "check", "label": "?C", "x": 0, "y": 0, "width": 9, "height": 9, "enables": []})"),
         "enables: must be a list of control labels"},
    };
    for (const auto& c : cases) {
        std::string e = layoutError([&] { kel::re::parseLayoutFile(c.json, "Test$Bad"); });
        if (*c.mentions == 0) {
            // Comparing the text with "", rather than testing a flag, makes a failure print the
            // error that the window gave.
            EXPECT_EQ(e, "") << c.what;
            // The checks below expect a message, and a row that loads has none for them to find.
            continue;
        }
        EXPECT_EQ(e.rfind("Test$Bad", 0), 0u) << c.what << ": " << e;
        EXPECT_NE(e.find(c.mentions), std::string::npos) << c.what << ": " << e;
    }
}

TEST(Layout, AWindowReferenceShowsOrDisablesTheNamedControlsOnly) {
    // The shared window hides its thermometer and enables Cancel; a reference may show the one
    // and disable the other, and every other control stays as the shared window has it.
    const kel::re::LayoutFile f = kel::re::parseLayoutFile(
        R"({"module": "Test$Changed", "windows": {
              "P1$PROGRESSWINDOW": {"shared": "PROGRESSWINDOW"},
              "P2$PROGRESSWINDOW": {"shared": "PROGRESSWINDOW", "controls": {
                "?PROGRESS:THERMOMETER": {"hidden": false}, "?PROGRESS:CANCEL": {"disabled": true, "hidden": false}}}}})",
        "Test$Changed");
    // Guards the two index accesses that follow, which take the windows in the order the document
    // lists them.
    ASSERT_EQ(f.windows.size(), 2u);
    const kel::re::WindowLayout& plain = f.windows[0];
    const kel::re::WindowLayout& changed = f.windows[1];
    // The unchanged reference is the baseline. Since both windows come from one document, it also
    // shows that the changes to the second did not reach the first through a common copy.
    EXPECT_TRUE(plain.control("?PROGRESS:THERMOMETER").hidden);
    EXPECT_FALSE(plain.control("?PROGRESS:CANCEL").disabled);
    EXPECT_FALSE(changed.control("?PROGRESS:THERMOMETER").hidden);
    EXPECT_TRUE(changed.control("?PROGRESS:CANCEL").disabled);
    // Cancel is already shown, so "hidden": false states what holds anyway. That is accepted, and
    // both flags can be set in one entry.
    EXPECT_FALSE(changed.control("?PROGRESS:CANCEL").hidden);
    // The loop uses one index for both lists, so their sizes must agree before it starts.
    ASSERT_EQ(changed.controls.size(), plain.controls.size());
    for (std::size_t i = 0; i < plain.controls.size(); ++i) {
        const auto &a = plain.controls[i], &b = changed.controls[i];
        EXPECT_EQ(a.label, b.label);
        // The ties compare position, size and text in one step; the label printed on failure tells
        // which control differs.
        EXPECT_EQ(std::tie(a.x, a.y, a.width, a.height, a.text), std::tie(b.x, b.y, b.width, b.height, b.text)) << a.label;
        // Skips just the flag that was changed on purpose. The thermometer's `disabled` and
        // Cancel's `hidden` are still compared.
        if (a.label != "?PROGRESS:THERMOMETER") {
            EXPECT_EQ(a.hidden, b.hidden) << a.label;
        }
        if (a.label != "?PROGRESS:CANCEL") {
            EXPECT_EQ(a.disabled, b.disabled) << a.label;
        }
    }
    // The label is the reference's own key, while the caption comes from the shared window.
    EXPECT_EQ(changed.label, "P2$PROGRESSWINDOW");
    EXPECT_EQ(changed.caption, "Progress...");

    // The transaction summaries show the thermometer; the upload sheets' Cancel takes no click.
    struct Module {
        // The flags each real window must end up with after its reference has been applied.
        const char *module, *window;
        bool thermometerHidden, cancelDisabled;
    } modules[] = {
        {"KelRpt$KelRpt028", "P21$PROGRESSWINDOW", false, false}, {"KelRpt$KelRpt030", "P52$PROGRESSWINDOW", false, false},
        {"KelRpt$KelRpt031", "P18$PROGRESSWINDOW", false, false}, {"KelRpt$KelRpt037", "P35$PROGRESSWINDOW", true, true},
        {"KelRpt$KelRpt037", "P49$PROGRESSWINDOW", true, true},   {"KelRpt$KelRpt037", "P63$PROGRESSWINDOW", true, false},
    };
    // KelRpt$KelRpt037 appears three times because its windows differ: P35 and P49 disable Cancel,
    // P63 leaves it enabled. The change belongs to the single reference, not to the module.
    for (const Module& m : modules) {
        const kel::re::WindowLayout& w = kel::re::findWindow(m.module, m.window);
        EXPECT_EQ(w.control("?PROGRESS:THERMOMETER").hidden, m.thermometerHidden) << m.window;
        EXPECT_EQ(w.control("?PROGRESS:CANCEL").disabled, m.cancelDisabled) << m.window;
    }
}

// Parses the embedded files part by part, so a failure names the file at fault, including one that
// no other test looks up.
TEST(Layout, EveryEmbeddedLayoutFileReads) {
    int files = 0;
    for (const std::string& module : kel::re::resourceNames()) {
        // Leaves out the Test$ modules that earlier tests registered, some of them broken on
        // purpose.
        if (module.rfind("KelRpt$", 0) != 0) continue;
        for (const auto& part : kel::re::resourceParts(module)) {
            EXPECT_NO_THROW(kel::re::parseLayoutFile(part.text, part.name)) << part.name;
            ++files;
        }
    }
    // Without a lower bound the test would pass if no resource had been embedded and the loop
    // never ran. The count is of parts, so a split module adds more than one, and new files don't
    // require a change here.
    EXPECT_GE(files, 30);
}
