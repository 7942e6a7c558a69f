// The e-file log wizard's selection: the filter text of every criteria choice, the confirm tab's
// summary, and the filter's translation into SQL with bound values.
#include <gtest/gtest.h>

#include <algorithm>

#include "filing_fixture.h"
#include "reports/filing/maglog_selection.h"

namespace kel::reports::filing {
namespace {

using dict::DataBuilder;

// These tests build the log filter and the confirm summary from tagged records and compare the
// exact text. Tags stand for what the user ticked in the wizard and live in shared sets, so a test
// sets them first, then passes the report type, the subtotals flag and the two dates. The report
// type decides which tag set and whether the date range enter the filter. Two tests also hand the
// filter to a view, to see that it opens and that it picks the right logs.
class MagLogSelectionTest : public test::FilingDb {
protected:
    void SetUp() override {
        FilingDb::SetUp();
        DataBuilder b;
        b.begin();
        // Valid forms of class "S": 1 (1098) and 10 (1099-MISC). Left out: class "X", not in
        // the database (InQuorvel 0), and a code that is no form of the installation.
        b.add("SysForms", {{"FormID", std::int64_t{10}}, {"FormName", std::string("1099-MISC")}, {"FormClass", std::string("S")}, {"InQuorvel", std::int64_t{1}}});
        // Added after form 10, yet the filters below name form 1 first, so the form list does not
        // depend on the order of insertion.
        b.add("SysForms", {{"FormID", std::int64_t{1}}, {"FormName", std::string("1098")}, {"FormClass", std::string("S")}, {"InQuorvel", std::int64_t{1}}});
        b.add("SysForms", {{"FormID", std::int64_t{5}}, {"FormName", std::string("1099-DIV")}, {"FormClass", std::string("X")}, {"InQuorvel", std::int64_t{1}}});
        b.add("SysForms", {{"FormID", std::int64_t{14}}, {"FormName", std::string("1099-R")}, {"FormClass", std::string("S")}, {"InQuorvel", std::int64_t{0}}});
        b.add("SysForms", {{"FormID", std::int64_t{99}}, {"FormName", std::string("ZZ")}, {"FormClass", std::string("S")}, {"InQuorvel", std::int64_t{1}}});
        for (std::int64_t id : {7, 8, 9})
            b.add("Filers", {{"FilerID", id}, {"PCode", "P" + std::to_string(id)}, {"TIN", "11111111" + std::to_string(id)}});
        // Transmittals 3 and 4 must exist for their session tags to count, because a tag without a
        // record is dropped.
        for (std::int64_t id : {3, 4}) b.add("Form4804", {{"SysID", id}, {"LogCount", std::int64_t{1}}});
        b.commit();
    }
    // Day numbers: 81234 is 05/27/2023 and 81598 is 05/25/2024, as the summary test prints them.
    static constexpr LONG D1 = 81234, D2 = 81598;
};

// Report types 1 and 2 differ in how filers are picked but give the same filter. The tags are set
// as 9, 7 and come out as 7, 9. With no form tagged, every valid form is listed. The comparison is
// exact, down to the blanks around "and".
TEST_F(MagLogSelectionTest, TheWorkedFilterForFilersSevenAndNine) {
    dict::SETTAG::PTRM(kFilerTags, 9);
    dict::SETTAG::PTRM(kFilerTags, 7);
    for (BYTE type : {1, 2}) {
        LogFilterText f = BuildLogFilter({type, 0, D1, D2});
        EXPECT_EQ(f.LogFilter,
                  "(MagLog:FormType = 1 or MagLog:FormType = 10)and (FLR:FilerID = 7 or FLR:FilerID = 9) and "
                  "(MagLog:SessionDate >= 81234 and MagLog:SessionDate <= 81598) and MagLog:Status = 'O' and "
                  "MagLog:DateReset = 0  and MagLog:XmitFormID <> 0");
        EXPECT_EQ(f.LogOrder, "MagLog:FormType,FLR:TIN");
    }
}

// Filer and session tags are set for all cases, so each case shows which of them its report type
// uses: type 1 takes the filers, type 4 takes the sessions and leaves out the dates, types 0 and 3
// take neither.
TEST_F(MagLogSelectionTest, EachCriteriaChoice) {
    dict::SETTAG::PTRM(kFilerTags, 8);
    dict::SETTAG::PTRM(kSessionTags, 4);
    dict::SETTAG::PTRM(kSessionTags, 3);
    struct Case {
        BYTE type, subtotals;
        std::vector<LONG> formTags;
        const char* filter;
        const char* order;
    };
    const Case cases[] = {
        {1, 1, {}, "(MagLog:FormType = 1 or MagLog:FormType = 10)and (FLR:FilerID = 8) and (MagLog:SessionDate >= 81234 and "
                   "MagLog:SessionDate <= 81598) and MagLog:Status = 'O' and MagLog:DateReset = 0  and MagLog:XmitFormID <> 0",
         "MagLog:FormType,FLR:TIN,FLR:PCode"},
        {3, 0, {10}, "(MagLog:FormType = 10) and (MagLog:SessionDate >= 81234 and MagLog:SessionDate <= 81598) and "
                     "MagLog:Status = 'O' and MagLog:DateReset = 0  and MagLog:XmitFormID <> 0",
         "MagLog:FormType,FLR:TIN"},
        {4, 0, {}, "(MagLog:FormType = 1 or MagLog:FormType = 10)and (MagLog:XmitFormID = 3 or MagLog:XmitFormID = 4) and "
                   "MagLog:Status = 'O' and MagLog:DateReset = 0  and MagLog:XmitFormID <> 0",
         "MagLog:FormType,FLR:TIN"},
        {0, 0, {}, "(MagLog:FormType = 1 or MagLog:FormType = 10) and (MagLog:SessionDate >= 81234 and MagLog:SessionDate <= "
                   "81598) and MagLog:Status = 'O' and MagLog:DateReset = 0  and MagLog:XmitFormID <> 0",
         "MagLog:FormType,FLR:TIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("report type " + std::to_string(c.type));
        // The tag sets outlive a case, so the form tags are emptied before the next case sets its
        // own.
        dict::NEWTAG::PTRM(kFormTypeTags);
        for (LONG v : c.formTags) dict::SETTAG::PTRM(kFormTypeTags, v);
        LogFilterText f = BuildLogFilter({c.type, c.subtotals, D1, D2});
        EXPECT_EQ(f.LogFilter, c.filter);
        EXPECT_EQ(f.LogOrder, c.order);
    }
}

// Session 55 has no transmittal record. It must leave the stored set as well as the filter text,
// so that later readers of the set see the same selection.
TEST_F(MagLogSelectionTest, TagsWhoseRecordIsGoneAreDroppedFromSetAndFilter) {
    dict::SETTAG::PTRM(kSessionTags, 3);
    dict::SETTAG::PTRM(kSessionTags, 55);  // deleted meanwhile
    // The dates can be 0 here because report type 4 does not put a date range in the filter.
    LogFilterText f = BuildLogFilter({4, 0, 0, 0});
    EXPECT_NE(f.LogFilter.find("(MagLog:XmitFormID = 3)"), std::string::npos) << f.LogFilter;
    EXPECT_EQ(dict::TagValues(kSessionTags), std::vector<LONG>{3});
}

// Guards against a fixed-size filter buffer. 400 filers need 400 terms of 17 characters and 399
// separators of 4, about 8,400 characters, and both the first and the last id must be present.
TEST_F(MagLogSelectionTest, ALongSelectionIsTakenWhole) {
    DataBuilder b;
    b.begin();
    for (std::int64_t id = 100; id < 500; ++id) b.add("Filers", {{"FilerID", id}, {"TIN", std::string("123456789")}});
    b.commit();
    for (LONG id = 100; id < 500; ++id) dict::SETTAG::PTRM(kFilerTags, id);
    LogFilterText f = BuildLogFilter({2, 0, D1, D2});
    EXPECT_GT(f.LogFilter.size(), 3500u);
    EXPECT_NE(f.LogFilter.find("FLR:FilerID = 100 or"), std::string::npos);
    EXPECT_NE(f.LogFilter.find(" or FLR:FilerID = 499)"), std::string::npos);
    dict::View view("MagLog", "Filers", dict::View::Join::Lookup, "FilerID");
    view.setFilter(f.LogFilter);
    // Finding the text is not enough: opening the view shows that the database also accepts a
    // condition with this many terms.
    EXPECT_EQ(view.open(), 0) << dict::lastError().driverMessage;
}

// The first two logs match, and each of the others misses the filter for one reason. The hits lie
// on the first and last day of the range, so both ends are checked as included.
TEST_F(MagLogSelectionTest, TheFilterRunsWithEveryValueBound) {
    DataBuilder b;
    b.begin();
    auto log = [&](std::int64_t filer, std::int64_t formType, const char* status, std::int64_t day, std::int64_t xmit) {
        return b.add("MagLog", {{"FilerID", filer}, {"FormType", formType}, {"Status", std::string(status)},
                                {"SessionDate", day}, {"XmitFormID", xmit}});
    };
    std::int64_t hit1 = log(7, 1, "O", D1, 3);
    std::int64_t hit2 = log(9, 10, "O", D2, 3);
    log(8, 1, "O", D1, 3);          // filer not tagged
    log(7, 5, "O", D1, 3);          // form type not of class "S"
    log(7, 1, "C", D1, 3);          // not an original
    log(9, 10, "O", D2 + 1, 3);     // after the range
    log(7, 1, "O", D1, 0);          // no transmittal
    b.commit();
    dict::SETTAG::PTRM(kFilerTags, 7);
    dict::SETTAG::PTRM(kFilerTags, 9);
    LogFilterText f = BuildLogFilter({1, 1, D1, D2});
    dict::View view("MagLog", "Filers", dict::View::Join::Lookup, "FilerID");
    view.setFilter(f.LogFilter);
    view.setOrder(f.LogOrder);
    std::string sql = view.sqlText();
    // The filter text carries its values as literals, but the generated SQL must not contain them;
    // they have to travel as parameters.
    for (const char* literal : {"81234", "81598", "'O'", "= 7", "= 10"}) EXPECT_EQ(sql.find(literal), std::string::npos) << sql;
    std::vector<dict::Value> params = view.sqlParams();
    EXPECT_NE(std::find(params.begin(), params.end(), dict::Value{std::string("O")}), params.end());
    ASSERT_EQ(view.open(), 0);
    std::vector<std::int64_t> read;
    while (view.next() == 0) read.push_back(dict::file("MagLog").record().getLong("MagLogID"));
    // Exactly the two hits come back, form 1 ahead of form 10, as the order by form type demands.
    EXPECT_EQ(read, (std::vector<std::int64_t>{hit1, hit2}));
}

// The summary is recomputed from the tag sets at each call, so the steps below build on the tags
// of the steps before.
TEST_F(MagLogSelectionTest, ConfirmTabSummary) {
    // The form queue is global and may hold entries from elsewhere, so it is emptied before the
    // three forms are added. "ALL form types" is judged against this queue.
    dict::GLO::FormQ.free();
    for (BYTE t : {1, 10, 14}) {
        dict::GLO::FormQ.buffer.FormType = t;
        dict::GLO::FormQ.add();
    }
    dict::SETTAG::PTRM(kFormTypeTags, 10);
    WizardSummary w = UpdateWizardSummary({3, 0, D1, D2});
    EXPECT_EQ(w.SummaryForms, "1099-MISC");
    EXPECT_EQ(w.SummaryFilers, "ALL");  // counted for every report type
    EXPECT_EQ(w.SummaryGroupBy, "Form,EIN");
    EXPECT_EQ(w.SummaryDateRange, "05/27/2023 to 05/25/2024");

    dict::SETTAG::PTRM(kFormTypeTags, 1);
    // Now 3 of the 3 queued forms are tagged. Form 14 counts here although the set-up marks it as
    // not in the database.
    dict::SETTAG::PTRM(kFormTypeTags, 14);
    EXPECT_EQ(UpdateWizardSummary({3, 0, D1, D2}).SummaryForms, "ALL form types");
    // With 2 of 3 tagged the names are listed again, form 1 before form 10 although 10 was tagged
    // first.
    dict::CLRTAG::PTRM(kFormTypeTags, 14);
    EXPECT_EQ(UpdateWizardSummary({3, 0, D1, D2}).SummaryForms, "1098, 1099-MISC");

    dict::SETTAG::PTRM(kFilerTags, 7);
    dict::SETTAG::PTRM(kFilerTags, 8);
    // Report type 4 does not choose by form, filer or date: the dates passed in are ignored for
    // "All dates", though the filer tags are still counted.
    w = UpdateWizardSummary({4, 1, D1, D2});
    EXPECT_EQ(w.SummaryForms, "2 form types (ALL)");  // set 78 replaced by the valid forms of class "S"
    EXPECT_EQ(dict::TagValues(kFormTypeTags), (std::vector<LONG>{1, 10}));
    EXPECT_EQ(w.SummaryFilers, "2 Filers");
    EXPECT_EQ(w.SummaryGroupBy, "Form,EIN,PCode");
    EXPECT_EQ(w.SummaryDateRange, "All dates");
}

}  // namespace
}  // namespace kel::reports::filing
