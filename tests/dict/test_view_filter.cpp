// Filters of the report selections, translated to SQL and run on a small fixture.
#include <gtest/gtest.h>

#include <set>

#include "platform/dict/dict.h"
#include "platform/runtime/bind.h"
#include "tests/fixtures/fixtures.h"

using namespace kel::dict;

namespace {

class ViewFilter : public ::testing::Test {
protected:
    void SetUp() override {
        kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath("selection"));
        kel::rt::threadBindings().push();
        kel::rt::threadBindings().bindRef("GLO:FilterFilerID", filerId);
        kel::rt::threadBindings().bindRef("FilterSessionID", sessionId);
    }
    void TearDown() override { kel::rt::threadBindings().pop(); }

    std::vector<std::int64_t> ids(View& v, const char* table = "Form1099Q") {
        std::vector<std::int64_t> out;
        EXPECT_EQ(v.open(), 0) << lastError().driverMessage;
        while (v.next() == 0) out.push_back(file(table).record().getLong("TaxRecID"));
        EXPECT_EQ(lastError().code, kRecordNotAvailable);
        return out;
    }
    std::int64_t filerId = 1;
    std::int64_t sessionId = 46;
};

TEST_F(ViewFilter, SelectionFiltersReadTheExpectedForms) {
    struct Case {
        const char* filter;
        std::vector<std::int64_t> expected;  // in key order (FilerID, RcpTIN)
    } cases[] = {
        {"Form1099Q:FilerID = GLO:FilterFilerID", {1, 2, 3, 4, 6}},
        {"Form1099Q:FilerID = GLO:FilterFilerID AND ((Form1099Q:FormStatus < 10 AND Form1099Q:FormStatus <> 2))", {1, 2}},
        {"Form1099Q:FilerID = GLO:FilterFilerID AND ((Form1099Q:FormStatus = 0))", {1}},
        {"Form1099Q:FormStatus => 10 AND Form1099Q:FormStatus < 100", {3, 6}},
        {"Form1099Q:FormStatus = 20 OR Form1099Q:FormStatus = 10", {3, 6}},
        {"Form1099Q:PrintLogID = 7", {2, 3}},
        {"Form1099Q:XmitFormID = FilterSessionID", {3, 5}},
        {"inrange(Form1099Q:FormStatus,100,104)", {4}},
        {"SQL(A.TaxRecID IN(1,3,5))", {1, 3, 5}},
        {"Form1099Q:Box1Amt >= 250.50", {2, 3}},
        {"Form1099Q:Box1Amt > 250.5 OR Form1099Q:Box1Amt = 75.25", {3, 5}},
        {"UPPER(Form1099Q:RcpLName) = 'CHEN'", {3}},
        {"Form1099Q:RcpLName = 'O''Brien   '", {6}},
        {"INLIST(Form1099Q:FormStatus, 5, 102)", {2, 4}},
        {"NOT Form1099Q:Void AND Form1099Q:FilerID = 1 AND SQL(A.FormStatus < 100)", {1, 2, 3}},
    };
    for (auto& c : cases) {
        View v("Form1099Q", "BY_FILERRCPTIN");
        v.setFilter(c.filter);
        EXPECT_EQ(ids(v), c.expected) << c.filter << "\n" << v.sqlText();
    }
}

TEST_F(ViewFilter, BoundValuesAreReadWhenTheViewOpens) {
    View v("Form1099Q", "BY_FILERRCPTIN");
    v.setFilter("Form1099Q:FilerID = GLO:FilterFilerID");
    filerId = 2;
    EXPECT_EQ(ids(v), (std::vector<std::int64_t>{5}));
    const std::string column = kel::fixtures::onServer() ? "\"filerid\"" : "\"FilerID\"";
    EXPECT_NE(v.sqlText().find("WHERE (COALESCE(A." + column + ", 0) = ?)"), std::string::npos) << "the value is a parameter, not SQL text";
    EXPECT_EQ(v.sqlParams(), (std::vector<Value>{Value(std::int64_t{2})}));
}

TEST_F(ViewFilter, OrderTextSortsByFieldsAndDirection) {
    View v("Form1099Q", "BY_FILERRCPTIN");
    v.setFilter("Form1099Q:FilerID = 1");
    v.setOrder("Form1099Q:FilerID, -Form1099Q:RcpLName");
    EXPECT_EQ(ids(v), (std::vector<std::int64_t>{6, 4, 3, 1, 2}));  // O'Brien Dunn Chen Baker Adams
    v.setOrder("Form1099Q:RcpLName");
    EXPECT_EQ(ids(v), (std::vector<std::int64_t>{2, 1, 3, 4, 6}));
}

TEST_F(ViewFilter, JoinedViewsReadBothRecords) {
    View tx("Form1099Misc", "Ag1099Misc", View::Join::Transactions, {}, "BY_FILERRCPTIN");
    tx.setFilter("Form1099Misc:FilerID = GLO:FilterFilerID");
    tx.setOrder("Form1099Misc:FilerID, AG1099MISC:SeqID");
    ASSERT_EQ(tx.open(), 0);
    std::vector<std::string> seen;
    while (tx.next() == 0)
        seen.push_back(file("Ag1099Misc").record().getText("SeqID") + ":" +
                       file("Ag1099Misc").record().getDecimal("Box1Amt").toString());
    EXPECT_EQ(seen, (std::vector<std::string>{"1:400.00", "2:600.00"}));

    View log("MagLog", "Filers", View::Join::Lookup, "FilerID");
    log.setFilter("(MagLog:FormType = 1 or MagLog:FormType = 23)and (FLR:FilerID = 1) and MagLog:Status = 'O'");
    ASSERT_EQ(log.open(), 0);
    ASSERT_EQ(log.next(), 0);
    EXPECT_EQ(file("MagLog").record().getLong("MagLogID"), 1);
    EXPECT_EQ(file("Filers").record().getText("Name"), "Acme Lending");
    EXPECT_EQ(log.next(), kRecordNotAvailable);
}

// A view told the fields it reads: the same rows in the same order, the statement names no other
// column, and the records answer what the rows hold: the fields read from the statement, every
// other field (also one an earlier reader left a value in) loaded from its row when asked for,
// once for each record and row. The same reading ahead on the view's own thread (as the
// transaction summaries read).
TEST_F(ViewFilter, OnlyTheFieldsReadAreInTheStatementAndTheOthersAreLoadedWhenAskedFor) {
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read as asked");
        View tx("Form1099Misc", "Ag1099Misc", View::Join::Transactions, {}, "BY_FILERRCPTIN");
        tx.setReadAhead(ahead);
        tx.setFilter("Form1099Misc:FilerID = GLO:FilterFilerID");
        tx.setOrder("Form1099Misc:FilerID, AG1099MISC:SeqID");
        EXPECT_THROW(tx.setFieldsRead({"RcpLName", "NoSuchField"}, {}), DictError);
        EXPECT_THROW(tx.setFieldsRead({}, {"RcpLName"}), DictError) << "a form field is no field of the transaction table";
        tx.setFieldsRead({"rcplname"}, {"Box1Amt", "SEQID"});
        const std::string sql = tx.sqlText();
        for (const char* unread : {"RcpTIN", "RcpFName", "AcctgDate", "Box2Amt"})
            EXPECT_EQ(sql.find(std::string("\"") + unread + "\""), std::string::npos) << unread << " in " << sql;
        Record& form = file("Form1099Misc").record();
        Record& row = file("Ag1099Misc").record();
        form.setText("RcpTIN", "999999999");
        row.setLong("AcctgDate", 5);
        ASSERT_EQ(tx.open(), 0);
        std::vector<std::string> seen;
        std::vector<std::uint64_t> loads;
        while (tx.next() == 0) {
            EXPECT_FALSE(form.isNull("TaxRecID"));
            const std::uint64_t before = unreadFieldLoads();
            seen.push_back(form.getText("RcpLName") + "|" + form.getText("RcpTIN") + "|" + form.getText("Box1Amt") + "|" +
                           row.getText("SeqID") + "|" + row.getText("Box1Amt") + "|" + row.getText("AcctgDate") + "|" +
                           row.getText("Box2Amt"));
            loads.push_back(unreadFieldLoads() - before);
        }
        EXPECT_EQ(lastError().code, kRecordNotAvailable);
        EXPECT_EQ(seen, (std::vector<std::string>{"Baker|111223333|1000.00|1|400.00|80000|", "Baker|111223333|1000.00|2|600.00|80090|"}));
        EXPECT_EQ(loads, (std::vector<std::uint64_t>{2, 2})) << "the form's and the row's fields not read, once a row each";
    }
}

// A view of one table told the fields it reads, as the control totals read their forms (also
// ahead, the records read on the view's own thread): a field it did not read answers the row's
// stored value when asked for; a value written into such a field is the one read until the next
// row, which is read afresh also after the record was emptied and written; a record put back
// keeps its row's stored values; a row gone before its fields were asked for fails the read
// instead of answering blanks. Filer 1's forms in key order: Baker 111223333 status 0 Box 1
// 100.00, Adams 222334444 5 250.50, Chen 333445555 20 600.00, Dunn 444556666 102 0.00, O'Brien
// 666778888 10 10.00.
TEST_F(ViewFilter, AFieldNotReadAnswersItsRowsValue) {
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "read ahead" : "read as asked");
        kel::fixtures::buildSelectionFixture(kel::fixtures::freshDbPath(ahead ? "unread-ahead" : "unread"));
        View v("Form1099Q", "BY_FILERRCPTIN");
        v.setReadAhead(ahead);
        v.setFilter("Form1099Q:FilerID = 1");
        v.setFieldsRead({"RcpLName"}, {});
        const std::string selected = v.sqlText().substr(0, v.sqlText().find(" FROM "));
        for (const char* unread : {"RcpTIN", "Box1Amt", "FormStatus"})
            EXPECT_EQ(selected.find(std::string("\"") + unread + "\""), std::string::npos) << unread << " in " << selected;
        Record& r = file("Form1099Q").record();
        ASSERT_EQ(v.open(), 0);
        std::vector<std::string> seen;
        while (v.next() == 0) {
            const std::string name = r.getText("RcpLName");
            if (name == "Adams") r.setText("Box1Amt", "1.00");
            if (name == "Chen") {
                ASSERT_EQ(file("Form1099Q").put(), 0) << lastError().driverMessage;
            }
            if (name == "O'Brien") {
                ASSERT_EQ(file("Form1099Q").erase(), 0) << lastError().driverMessage;
                EXPECT_THROW(r.getText("RcpTIN"), DictError) << "its row is gone";
                continue;
            }
            seen.push_back(name + "|" + r.getText("RcpTIN") + "|" + r.getText("FormStatus") + "|" + r.getText("Box1Amt"));
            if (name == "Baker") {
                // A reader that empties the record and fills it in between: the next row is read afresh.
                r.clear();
                r.setLong("FormStatus", 99);
                r.setText("RcpTIN", "000000000");
            }
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"Baker|111223333|0|100.00", "Adams|222334444|5|1.00", "Chen|333445555|20|600.00",
                                                  "Dunn|444556666|102|0.00"}));
        View all("Form1099Q", "BY_FILERRCPTIN");
        all.setFilter("Form1099Q:RcpLName = 'Chen'");
        ASSERT_EQ(all.open(), 0);
        ASSERT_EQ(all.next(), 0);
        EXPECT_EQ(r.getText("RcpTIN") + "|" + r.getText("FormStatus") + "|" + r.getText("Box1Amt"), "333445555|20|600.00")
            << "the record put back kept its stored values";
    }
}

TEST_F(ViewFilter, UntranslatableFiltersAndOrdersAreErrors) {
    View v("Form1099Q", "BY_FILERRCPTIN");
    v.setFilter("Form1099Q:FormStatus = 0");
    for (const char* bad : {"Form1099Q:NoSuchBox = 1", "FOO:Bar = 1", "INSTRING('a', Form1099Q:RcpLName, 1, 1)",
                            "Form1099Q:FormStatus = ", "Form1099Q:Box1Amt * 2 > 10"})
        EXPECT_THROW(v.setFilter(bad), DictError) << bad;
    EXPECT_EQ(ids(v), (std::vector<std::int64_t>{1, 5})) << "a refused filter leaves the former one";
    EXPECT_THROW(v.setOrder("Form1099Q:Nothing"), DictError);
    EXPECT_THROW(v.setOrder("UPPER(Form1099Q:RcpLName)"), DictError);
    EXPECT_THROW(View("NoTable"), DictError);
}

// Amounts are stored as cents: every number an amount is compared with, added to or bounded by
// is an amount too, however deep the amount sits in the expression (Box1Amt: 100.00 250.50
// 600.00 0.00 75.25 10.00 for forms 1 2 3 4 5 6).
TEST_F(ViewFilter, AmountsInsideExpressionsAreComparedInDollars) {
    std::string minText = "250.50";
    kel::rt::threadBindings().bindRef("GLO:MinText", minText);
    struct Case {
        const char* filter;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {"Form1099Q:Box1Amt + Form1099Q:Box1Amt >= 600", {3}},  // 1,200.00 only
        {"Form1099Q:Box1Amt + 100 > 600", {3}},
        {"ABS(Form1099Q:Box1Amt) > 500", {3}},
        {"-Form1099Q:Box1Amt < -500", {3}},
        {"inrange(Form1099Q:Box1Amt - 50, 200, 300)", {2}},
        {"Form1099Q:Box1Amt >= GLO:MinText", {2, 3}},  // a bound text holding an amount
        {"Form1099Q:Box1Amt = '75.25'", {5}},
    };
    for (auto& c : cases) {
        View v("Form1099Q", "BY_FILERRCPTIN");
        v.setFilter(c.filter);
        EXPECT_EQ(ids(v), c.expected) << c.filter << "\n" << v.sqlText();
    }
}

// A box never entered is NULL in the database but 0 (or blank) in the record the runtime filters:
// the SQL must not lose those forms (Box2Amt and RcpName2 are never set in the fixture).
TEST_F(ViewFilter, FieldsNeverSetCompareAsZeroOrBlank) {
    struct Case {
        const char* filter;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {"Form1099Q:Box2Amt = 0", {1, 2, 3, 4, 6, 5}},
        {"Form1099Q:FilerID = 1 AND NOT Form1099Q:Box2Amt > 0", {1, 2, 3, 4, 6}},
        {"Form1099Q:FilerID = 1 AND Form1099Q:RcpName2 = ''", {1, 2, 3, 4, 6}},
        {"Form1099Q:FilerID = 1 AND Form1099Q:Box2Amt <> 5 AND Form1099Q:Box1Amt > 200", {2, 3}},
    };
    for (auto& c : cases) {
        View v("Form1099Q", "BY_FILERRCPTIN");
        v.setFilter(c.filter);
        EXPECT_EQ(ids(v), c.expected) << c.filter << "\n" << v.sqlText();
    }
}

// A numeric field compared with a number of the filter stands alone in the SQL (an index on it
// finds the rows) and still reads NULL as 0: PrintLogID is NULL on forms 1 and 4, 0 on 5 and 6,
// 7 on 2 and 3. NOT must not lose the NULL rows either.
TEST_F(ViewFilter, FieldEqualsNumberTakesItsIndexAndReadsNullAsZero) {
    Database::current().exec("UPDATE Quorvel.Form1099Q SET PrintLogID = NULL WHERE TaxRecID IN (1, 4)");
    struct Case {
        const char* filter;
        std::vector<std::int64_t> expected;  // in key order (FilerID, RcpTIN)
    } cases[] = {
        {"Form1099Q:PrintLogID = 7", {2, 3}},
        {"7 = Form1099Q:PrintLogID", {2, 3}},
        {"Form1099Q:PrintLogID = 0", {1, 4, 6, 5}},
        {"Form1099Q:PrintLogID = 0.00", {1, 4, 6, 5}},
        {"Form1099Q:PrintLogID = 9", {}},
        {"NOT Form1099Q:PrintLogID = 7", {1, 4, 6, 5}},
        {"NOT Form1099Q:PrintLogID = 0", {2, 3}},
        {"Form1099Q:PrintLogID = 7 OR Form1099Q:PrintLogID = 9", {2, 3}},
        {"NOT (Form1099Q:PrintLogID = 7 OR Form1099Q:PrintLogID = 9)", {1, 4, 6, 5}},
        {"Form1099Q:PrintLogID = 0 OR Form1099Q:PrintLogID = 7", {1, 2, 3, 4, 6, 5}},
        {"Form1099Q:FilerID = 1 AND Form1099Q:PrintLogID = 0", {1, 4, 6}},
        {"Form1099Q:Box1Amt = 600", {3}},
    };
    for (auto& c : cases) {
        View v("Form1099Q", "BY_FILERRCPTIN");
        v.setFilter(c.filter);
        EXPECT_EQ(ids(v), c.expected) << c.filter << "\n" << v.sqlText();
    }
    View v("Form1099Q", "BY_FILERRCPTIN");
    v.setFilter("Form1099Q:PrintLogID = 7 OR Form1099Q:PrintLogID = 9");
    EXPECT_EQ(v.sqlText().find("COALESCE"), std::string::npos) << v.sqlText();
    EXPECT_NE(v.sqlText().find(" IN (?, ?)"), std::string::npos) << "one column's values stay one list: " << v.sqlText();
    if (kel::fixtures::onServer()) return;
    for (const char* filter : {"Form1099Q:PrintLogID = 7", "Form1099Q:PrintLogID = 0"}) {
        v.setFilter(filter);
        StatementFile plan;
        plan.runOrThrow("EXPLAIN QUERY PLAN " + v.sqlText(), v.sqlParams());
        std::string steps;
        while (plan.next() == 0) steps += plan.record().getText("detail") + "\n";
        EXPECT_NE(steps.find("USING INDEX Form1099Q_BY_PRINTLOGID"), std::string::npos) << filter << "\n" << steps;
    }
}

// Texts compare ignoring trailing blanks, texts the filter builds too ("Chen " = "Chen"), while a
// blank inside a concatenation counts.
TEST_F(ViewFilter, TextsCompareIgnoringTrailingBlanks) {
    struct Case {
        const char* filter;
        std::vector<std::int64_t> expected;
    } cases[] = {
        {"Form1099Q:RcpLName & ' ' & Form1099Q:RcpName2 = 'Chen'", {3}},
        {"SUB(Form1099Q:RcpLName & '    ', 1, 6) = 'Chen'", {3}},
        {"Form1099Q:RcpFName & ' ' & Form1099Q:RcpLName = 'Pat Chen'", {3}},
        {"INLIST(Form1099Q:RcpLName, 'Dunn  ', 'Chen ')", {3, 4}},
    };
    for (auto& c : cases) {
        View v("Form1099Q", "BY_FILERRCPTIN");
        v.setFilter(c.filter);
        EXPECT_EQ(ids(v), c.expected) << c.filter << "\n" << v.sqlText();
    }
}

TEST_F(ViewFilter, InjectionInBoundValuesAndTextsIsHarmless) {
    std::string evil = "1 OR 1=1; DROP TABLE Filers";
    kel::rt::threadBindings().bindRef("GLO:Evil", evil);
    View v("Form1099Q", "BY_FILERRCPTIN");
    v.setFilter("Form1099Q:FilerID = GLO:Evil");
    EXPECT_TRUE(ids(v).empty());
    v.setFilter("Form1099Q:RcpLName = 'x'' OR ''1''=''1'");
    EXPECT_TRUE(ids(v).empty());
    v.setFilter("Form1099Q:RcpLName = GLO:Evil OR Form1099Q:RcpLName = 'Chen'");
    EXPECT_EQ(ids(v), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(file("Filers").records(), 2);
    // A clause that must carry an outside text takes it as a parameter of the SQL(...) clause.
    v.setFilter("SQL(A.RcpLName = ?)");
    v.setSqlParams({Value(std::string("Chen' OR '1'='1"))});
    EXPECT_TRUE(ids(v).empty());
    v.setSqlParams({Value(std::string("Chen"))});
    EXPECT_EQ(ids(v), (std::vector<std::int64_t>{3}));
}

}  // namespace
