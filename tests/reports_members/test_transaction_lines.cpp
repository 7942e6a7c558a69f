// The transaction lines under each form, over the 1099-LTC layout and its Ag1099Ltc rows.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/reportengine/layout.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/error.h"
#include "reports/forms/form1099int/form1099int.h"
#include "reports/forms/form1099ltc/form1099ltc.h"
#include "reports/forms/form1099misc/form1099misc.h"
#include "reports/forms/form1099r/form1099r.h"
#include "reports/forms/form5498/form5498.h"
#include "reports/forms/formw2g/formw2g.h"
#include "reports/forms/transaction_lines.h"
#include "tests/reports_members/member_fixture.h"

namespace {

using kel::reports::TransactionLines;
using kel::reports::TransactionLinesMember;
using kel::testing::bodyBands;
using kel::testing::shown;

// The description the tests start from. Each test that needs another rule copies it and changes
// one field, so sqlOnly and liveRow keep their defaults unless a test sets them.
TransactionLinesMember ltc() {
    TransactionLinesMember m;
    m.table = "Ag1099Ltc";
    // The same number ends the control name ?TOTALFORBOX_14, which the count line test checks, so
    // the two have to change together.
    m.counterSlot = 14;
    m.amountFields = {"Box1Amt", "Box2Amt"};
    m.countLine = TransactionLinesMember::CountLine::SqlAndPrintTransactions;
    return m;
}

// 31 December 2009 is day 76339.
constexpr std::int64_t kNewYearsEve2009 = 76339;

// One transaction row to store. The form is an index because the form IDs are only known once
// SetUp has added the forms. Of the status values used here, 0 prints as a live row, while both 1
// and 3 print with the *DELETED* mark.
struct AgRow {
    int form;  // index into forms_
    // A date of 0 means that SetUp leaves the AcctgDate field out of the row.
    std::int64_t seq, status, date;
    const char *box1, *box2;
};
// Form 0: a live row, a deleted row (status 3) and a live row without an accounting date.
// Forms 1 and 2: rows that lie next to each other in the key. Form 3: no rows.
const std::vector<AgRow> kRows = {
    {0, 1, 0, kNewYearsEve2009, "100.00", "0.00"}, {0, 2, 3, kNewYearsEve2009, "25.00", "5.00"},
    {0, 3, 0, 0, "-10.00", "0.00"},               {1, 1, 0, kNewYearsEve2009 + 1, "1.00", "2.00"},
    {2, 1, 1, 0, "3.00", "4.00"},                  {2, 2, 0, kNewYearsEve2009, "5.00", "6.00"},
};

// The texts of one printed line, not the stored values: day 76339 reads "12/31/2009" and an amount
// of -10.00 reads "(10.00)".
struct Line {
    std::string seq, stat, box1, box2;
    bool operator==(const Line&) const = default;
};
// Lets gtest show the texts of a line when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{" << l.seq << " | " << l.stat << " | " << l.box1 << " | " << l.box2 << "}";
}

class TransactionLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kel::dict::DataBuilder b;
        kel::testing::startFixture("transaction_lines", b);
        auto filer = b.addFiler("Acme Care", "123456789");
        // The order of adding gives AgRow::form its meaning: index 0 is the form with TIN
        // 200000000, index 3 the one with 200000003. Four forms are added although the rows use
        // only 0 to 2, so that one form has no transactions.
        for (int i = 0; i < 4; ++i)
            forms_.push_back(b.addForm("Form1099Ltc", filer, {{"RcpTIN", std::to_string(200000000 + i)}}));
        for (const auto& r : kRows) {
            kel::dict::Fields f = {{"Status", r.status}, {"Box1Amt", std::string(r.box1)}, {"Box2Amt", std::string(r.box2)}};
            // Without this test the undated rows would be stored with an explicit zero date
            // instead of no date given.
            if (r.date) f.push_back({"AcctgDate", r.date});
            b.addTransaction("Ag1099Ltc", forms_[r.form], r.seq, f);
        }
        b.commit();
        report_ = std::make_unique<kel::re::Report>(kel::re::findLayout("KelRpt$KelRpt006", "P1$REPORT"));
        report_->setResolver(&blank_);
    }
    void TearDown() override { kel::testing::resetThread(); }

    // Keeps only the transaction bands, in the order they were printed, so comparing the result
    // with a list also checks the order of the rows.
    std::vector<Line> lines() const {
        std::vector<Line> out;
        for (const auto& e : bodyBands(*report_))
            if (e.band == "?AG_DETAIL")
                out.push_back({shown(e, "?AG1099LTC:SEQID"), shown(e, "?AGDETAILSTAT"), shown(e, "?AG1099LTC:BOX1AMT"),
                               shown(e, "?AG1099LTC:BOX2AMT")});
        return out;
    }

    std::vector<std::int64_t> forms_;
    int counted_ = 0;
    // Passed to each print call as its counting callback. It counts calls, not printed bands, so
    // the tests can check the two separately.
    std::function<void()> count_ = [this] { ++counted_; };
    // Answers every name the layout asks for with an empty text. The report holds its address, so
    // it is declared before report_: members are destroyed in reverse order and the report goes
    // first.
    kel::rt::FunctionResolver blank_{[](std::string_view) { return std::optional<kel::rt::ExprValue>(""); }};
    std::unique_ptr<kel::re::Report> report_;
};

// The three flags after the form ID are totals only, the job's transaction flag and SQL. Here they
// have the values that let lines print. The expected list has nothing for form 3, and the row
// dated 76340 shows as 01/01/2010.
TEST_F(TransactionLinesTest, EachFormListsExactlyItsOwnRowsAndDeletedRowsShowTheMark) {
    TransactionLines t(ltc());
    ASSERT_EQ(t.Open(), 0);
    // All forms are read through one opened object, so a read that ran past its form would show
    // rows of the next one, as forms 1 and 2 have adjacent keys.
    for (auto id : forms_) t.PrintTransactionLines(*report_, id, false, true, true, count_);
    const std::vector<Line> want = {
        {"1", "12/31/2009", "100.00", "0.00"}, {"2", "*DELETED*", "25.00", "5.00"},
        {"3", "", "(10.00)", "0.00"},          {"1", "01/01/2010", "1.00", "2.00"},
        {"1", "*DELETED*", "3.00", "4.00"},    {"2", "12/31/2009", "5.00", "6.00"},
    };
    EXPECT_EQ(lines(), want);
    EXPECT_EQ(counted_, static_cast<int>(kRows.size())) << "deleted rows are counted like live ones";
}

TEST_F(TransactionLinesTest, NothingIsReadWithTotalsOnlyOrWithoutTheJobFlag) {
    TransactionLines t(ltc());
    ASSERT_EQ(t.Open(), 0);
    // Each call has just one flag in the blocking position, which shows that either one is enough
    // on its own.
    t.PrintTransactionLines(*report_, forms_[0], true, true, true, count_);
    t.PrintTransactionLines(*report_, forms_[0], false, false, true, count_);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(counted_, 0);
}

// The second call uses the same object with SQL on and form 1, which has a single row. Its one
// line shows that the first call was stopped by the flag and not by the setup.
TEST_F(TransactionLinesTest, AnSqlOnlyMemberListsNothingWithoutSql) {
    TransactionLinesMember m = ltc();
    m.sqlOnly = true;
    TransactionLines t(m);
    ASSERT_EQ(t.Open(), 0);
    t.PrintTransactionLines(*report_, forms_[0], false, true, false, count_);
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(counted_, 0);
    t.PrintTransactionLines(*report_, forms_[1], false, true, true, count_);
    EXPECT_EQ(lines().size(), 1u);
}

// The second row of form 2 has a date stored, yet its column is expected blank. The deleted row
// keeps its mark, so the setting affects live rows only.
TEST_F(TransactionLinesTest, AMemberWithoutDatesLeavesTheLiveRowsColumnBlank) {
    TransactionLinesMember m = ltc();
    m.liveRow = TransactionLinesMember::LiveRow::Blank;
    TransactionLines t(m);
    ASSERT_EQ(t.Open(), 0);
    t.PrintTransactionLines(*report_, forms_[2], false, true, true, count_);
    const std::vector<Line> want = {{"1", "*DELETED*", "3.00", "4.00"}, {"2", "", "5.00", "6.00"}};
    EXPECT_EQ(lines(), want);
}

TEST_F(TransactionLinesTest, TheCountLineOfTheTotalsBand) {
    struct Case {
        TransactionLinesMember::CountLine rule;
        bool sql, printTransactions, shown;
    } cases[] = {
        {TransactionLinesMember::CountLine::SqlAndPrintTransactions, true, true, true},
        {TransactionLinesMember::CountLine::SqlAndPrintTransactions, false, true, false},
        {TransactionLinesMember::CountLine::SqlAndPrintTransactions, true, false, false},
        {TransactionLinesMember::CountLine::Always, false, false, true},
        {TransactionLinesMember::CountLine::Sql, false, true, false},
        {TransactionLinesMember::CountLine::Sql, true, false, true},
        {TransactionLinesMember::CountLine::PrintTransactions, false, true, true},
        {TransactionLinesMember::CountLine::PrintTransactions, true, false, false},
    };
    // Each case gets a new report, because hiding a control changes the report and would carry
    // over into the next case.
    for (const auto& c : cases) {
        TransactionLinesMember m = ltc();
        m.countLine = c.rule;
        kel::re::Report r(kel::re::findLayout("KelRpt$KelRpt006", "P1$REPORT"));
        // The count line is set without calling Open first, so this step needs no open transaction
        // table.
        TransactionLines(m).SetCountLine(r, c.sql, c.printTransactions);
        EXPECT_EQ(!r.hidden("?STRINGAGTOTAL"), c.shown) << static_cast<int>(c.rule) << c.sql << c.printTransactions;
        // The caption and the total must be shown or hidden together.
        EXPECT_EQ(!r.hidden("?TOTALFORBOX_14"), c.shown);
    }
}

// Each member's transaction lines read the form's transaction table from the form catalog; a form
// without one, or a procedure the catalog does not name, is refused.
TEST(CatalogTransactionLines, EachMemberListsTheTransactionTableOfItsForm) {
    using kel::reports::CatalogTransactionLines;
    const struct {
        const TransactionLinesMember& lines;
        const char* table;
    } members[] = {
        {kel::reports::Form1099IntTransactions(), "Ag1099Int"}, {kel::reports::Form1099LTCTransactions(), "Ag1099Ltc"},
        {kel::reports::Form1099MiscTransactions(), "Ag1099Misc"}, {kel::reports::Form1099RTransactions(), "Ag1099R"},
        {kel::reports::Form5498Transactions(), "Ag5498"},       {kel::reports::FormW2GTransactions(), "AgW2G"},
    };
    // A wrong table here would list another form's transactions.
    for (const auto& m : members) EXPECT_EQ(m.lines.table, m.table);
    EXPECT_EQ(CatalogTransactionLines("FormW2_RptExSQL").table, "AgW2");
    EXPECT_THROW(CatalogTransactionLines("Form1098E_RptEx"), kel::Error);
    EXPECT_THROW(CatalogTransactionLines("NoSuchForm_RptEx"), kel::Error);
}

}  // namespace
