// The demo-column check itself, over a small band log (the check over the demo's e-file session
// runs with the session in tests/entry/host_commands.cpp).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/host/demo_columns.h"

namespace kel::test {
namespace {

using namespace demo_columns;

TEST(DemoColumns, AnEmptyColumnIsNamedWithItsReport) {
    std::istringstream log(
        R"({"page":1,"band":"?PAGEHEADER","controls":[{"label":"?STRINGFORMTYPE","text":"1098-E for 2023"}]})" "\n"
        R"({"page":1,"band":"?DETAILBAND","controls":[{"label":"","text":"1:"},{"label":"?FORM1098E:BOX1AMT","text":"  "},{"label":"?FORM1098E:BOX2CHK","text":"[ ]"},{"label":"?FORM1098E:RCPTIN","text":"123-45-6789"}]})" "\n"
        R"({"page":1,"band":"?DETAILBAND","controls":[{"label":"?FORM1098E:BOX1AMT","text":"12.50"},{"label":"?FORM1098E:BOX2CHK","text":"[ ]"},{"label":"?FORM1098E:RCPTIN","text":""}]})" "\n"
        R"({"page":1,"band":"?REPORTTOTALS","controls":[{"label":"?TOTALFORBOX_20","text":"0"}]})" "\n"
        R"({"page":1,"band":"?PAGEHEADER","controls":[{"label":"?STRINGFORMTYPE","text":"Form W-2 for 2023"}]})" "\n"
        R"({"page":1,"band":"?CUSTOMNOTESBAND","controls":[{"label":"?GLO:CUSTOMNOTE","text":""}]})" "\n"
        R"({"page":1,"band":"?DETAILBAND","controls":[{"label":"?FORMW2:BOX14STR","text":" "}]})" "\n");
    const std::vector<ReportColumns> reports = readReports(log);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].report, "1098-E for 2023");
    EXPECT_EQ(emptyColumns(reports), (std::vector<std::string>{"1098-E for 2023: ?DETAILBAND ?FORM1098E:BOX2CHK",
                                                               "Form W-2 for 2023: ?DETAILBAND ?FORMW2:BOX14STR"}));
}

}  // namespace
}  // namespace kel::test
