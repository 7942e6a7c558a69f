// The balancing option record as hosts give it (JSON) and the filer lists the reports accept.
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/error.h"
#include "reports/balancing/bal_rpt_job_parms.h"

namespace kel::reports {
namespace {

// The fields the JSON leaves out, PROCSTATE, SELECTOPTION and ISCORRECTIONS, must read 0, while
// the named ones keep their values.
TEST(BalRptJobParms, JsonSetsTheNamedFieldsAndClearsTheRest) {
    BalRptJobParms p = BalRptJobParmsFromJson(
        R"({"SQLSELECTFILERS": "3,12", "CUTOFFDATE": 76339, "GENEXPORTFILE": 1, "GENFILEPATH": "/tmp/x/",
            "PROCFEDERAL": 1, "ISCOMPREHENSIVE": 1, "FILEDORIGINALS": 2, "OPENEXCELFILES": 1, "PAGEBREAK": 1})");
    EXPECT_EQ(p.SQLSELECTFILERS, "3,12");
    EXPECT_EQ(p.CUTOFFDATE, 76339);
    EXPECT_EQ(p.GENEXPORTFILE, 1);
    EXPECT_EQ(p.GENFILEPATH.str(), "/tmp/x/");
    EXPECT_EQ(p.PROCFEDERAL, 1);
    EXPECT_EQ(p.PROCSTATE, 0);
    EXPECT_EQ(p.ISCOMPREHENSIVE, 1);
    EXPECT_EQ(p.FILEDORIGINALS, 2);
    EXPECT_EQ(p.OPENEXCELFILES, 1);
    EXPECT_EQ(p.PAGEBREAK, 1);
    EXPECT_EQ(p.SELECTOPTION, 0);
    EXPECT_EQ(p.ISCORRECTIONS, 0);
}

TEST(BalRptJobParms, JsonRefusesWhatTheRecordCannotHold) {
    struct Case {
        std::string json;
        std::string message;  // a part of the error text
    };
    // Each text breaks one rule, several by a single step: 256 for a byte field, 2147483648 for a
    // signed 32-bit one, 201 characters where 200 fit. The 100 brackets go past the 64 allowed
    // levels.
    const Case cases[] = {
        {"[1]", "JSON object"},
        {"{\"CUTOFFDATE\": 1,}", "not valid JSON"},
        {R"({"CutOffDate": 1})", "\"CutOffDate\" is not a field"},
        {R"({"PROCFEDERAL": 256})", "PROCFEDERAL is out of range"},
        {R"({"PROCFEDERAL": -1})", "PROCFEDERAL is out of range"},
        {R"({"CUTOFFDATE": 2147483648})", "CUTOFFDATE is out of range"},
        {R"({"CUTOFFDATE": 1.5})", "CUTOFFDATE must be a whole number"},
        {R"({"CUTOFFDATE": "76339"})", "CUTOFFDATE must be a whole number"},
        {R"({"GENFILEPATH": 7})", "GENFILEPATH must be a text"},
        {"{\"GENFILEPATH\": \"" + std::string(201, 'a') + "\"}", "GENFILEPATH holds at most 200 characters"},
        {R"({"SQLSELECTFILERS": 12})", "SQLSELECTFILERS must be a text"},
        {R"({"SQLSELECTFILERS": "1\u00002"})", "SQLSELECTFILERS may not hold a NUL character"},
        // Numbers beyond what any number holds, named by their field; nesting bounded as in
        // every outside file.
        {R"({"CUTOFFDATE": 1e400})", "p.json: CUTOFFDATE: the number 1e400 is too large for any field"},
        {R"({"PROCFEDERAL": 1, "CUTOFFDATE": -66666666666e2666})", "CUTOFFDATE: the number -66666666666e2666 is too"},
        {R"({"GENFILEPATH": )" + std::string(100, '[') + std::string(100, ']') + "}", "nested deeper than 64 levels"},
    };
    // A text that is accepted fails the test but does not end the loop, so the remaining cases
    // still run. Only kel::Error is caught; another exception type would end the test.
    for (const auto& c : cases) {
        try {
            BalRptJobParmsFromJson(c.json, "p.json");
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const kel::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.json << ": " << e.what();
            // rfind with start 0 can match at the beginning alone, so this demands that the
            // message open with the source name given in the call.
            EXPECT_EQ(std::string(e.what()).rfind("p.json: ", 0), 0u) << e.what();
        }
    }
    // The longest texts the fields hold are taken whole.
    EXPECT_EQ(BalRptJobParmsFromJson("{\"GENFILEPATH\": \"" + std::string(200, 'a') + "\"}").GENFILEPATH.size(), 200u);
    // The filer list has no cut: 6,000 FilerIDs (over 30,000 characters) are taken whole.
    std::string many;
    // The list is written without leading zeros or blanks, which lets the last check compare the
    // result of JoinFilerIds with it character by character.
    for (int id = 1; id <= 6000; ++id) many += (id == 1 ? "" : ",") + std::to_string(id);
    const BalRptJobParms p = BalRptJobParmsFromJson("{\"SQLSELECTFILERS\": \"" + many + "\"}");
    EXPECT_EQ(p.SQLSELECTFILERS, many);
    const FilerIds read = ReadFilerList(p.SQLSELECTFILERS);
    // Stops here when the count is wrong, since front() and back() on an empty list would be
    // undefined.
    ASSERT_EQ(read.ids.size(), 6000u) << read.problem;
    EXPECT_EQ(read.ids.front(), 1);
    EXPECT_EQ(read.ids.back(), 6000);
    EXPECT_EQ(JoinFilerIds(read.ids), many);
}

TEST(BalRptJobParms, FilerListsAreWholeNumbersJoinedByCommas) {
    struct Case {
        const char* list;
        bool accepted;
    };
    // Trailing blanks pass, and leading ones fail unless the list is blank throughout. An id runs
    // from 1 to 2147483647, with leading zeros allowed: "007" passes, "0" does not.
    const Case cases[] = {
        {"", true},          {"   ", true},           {"7", true},         {"1,22,333", true},
        {"1,2   ", true},    {"2147483647", true},    {"1,,2", false},     {",1", false},
        {"1,", false},       {"1, 2", false},         {" 1", false},       {"1;2", false},
        {"1) OR (1=1", false}, {"1 or 1=1", false},   {"-1", false},       {"12345678901", false},
        {"0x10", false},     {"1.5", false},          {"2147483648", false}, {"0", false},
        {"007", true},
    };
    // FilerListProblem answers by its text: empty means the list is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(FilerListProblem(c.list).empty(), c.accepted) << "\"" << c.list << "\": " << FilerListProblem(c.list);
    // Positions count from 1: in "1,x" the x is the third character.
    EXPECT_EQ(FilerListProblem("1,x"), "the character 'x' at position 3");
}

}  // namespace
}  // namespace kel::reports
