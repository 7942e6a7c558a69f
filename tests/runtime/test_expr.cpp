// The expression language of view filters and orders: parsing, printing, bind scopes, evaluation.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/runtime/bind.h"
#include "platform/runtime/expr.h"
#include "platform/runtime/values.h"

namespace kel::rt {
namespace {

// A record of the fields the filters below name, bound by reference as BindFilterVars does.
struct FormFields {
    int64_t filerId = 7;
    int64_t formStatus = 0;
    int64_t printLogId = 0;
};

// The fields are filled in the order filerId, formStatus, printLogId, so {7, 10, 0} is filer 7
// with status 10. filterFilerId is the value bound to GLO:FilterFilerID and not part of the
// record.
struct FilterCase {
    const char* filter;
    FormFields fields;
    int64_t filterFilerId;
    bool expected;
};

class ViewFilter : public ::testing::TestWithParam<FilterCase> {};

// Names are bound for the evaluation, not for the parser, which accepts a name without knowing it;
// evaluateFilter resolves names through the scopes.
TEST_P(ViewFilter, ParsesAndEvaluatesOverBoundNames) {
    const FilterCase& c = GetParam();
    // These variables are declared before the scopes and so outlive the references bound to them.
    FormFields rec = c.fields;
    int64_t filterFilerId = c.filterFilerId;
    int64_t filterSessionId = 123;
    BindScopes scopes;
    BindScope run(scopes);
    scopes.bindRef("GLO:FilterFilerID", filterFilerId);
    scopes.bindRef("FilterSessionID", filterSessionId);
    // The filters below name either form, so both prefixes are bound to the same three variables.
    for (const char* prefix : {"Form1098E", "Form1099Int"}) {
        const std::string p = prefix;
        scopes.bindRef(p + ":FilerID", rec.filerId);
        scopes.bindRef(p + ":FormStatus", rec.formStatus);
        scopes.bindRef(p + ":PrintLogID", rec.printLogId);
    }
    const ExprNode tree = parseExpression(c.filter, "view filter");
    EXPECT_EQ(evaluateFilter(tree, scopes, c.filter), c.expected) << c.filter;
    // The canonical text means the same filter.
    EXPECT_TRUE(parseExpression(print(tree)).sameAs(tree)) << print(tree);
}

constexpr const char* kMode2 = "Form1098E:FilerID = GLO:FilterFilerID AND ((Form1098E:FormStatus = 0))";
constexpr const char* kMode4 =
    "Form1098E:FilerID = GLO:FilterFilerID AND ((Form1098E:FormStatus < 10 AND Form1098E:FormStatus <> 2))";
constexpr const char* kMode19 =
    "Form1098E:FilerID = GLO:FilterFilerID AND ((Form1098E:FormStatus => 10 AND Form1098E:FormStatus < 100))";
constexpr const char* kMode48 =
    "Form1098E:FilerID = GLO:FilterFilerID AND ((Form1098E:FormStatus = 0 OR Form1098E:FormStatus = 5 OR "
    "Form1098E:FormStatus = 1))";
constexpr const char* kMode17 =
    "Form1099Int:FilerID = GLO:FilterFilerID AND ((Form1099Int:FormStatus = 20 OR Form1099Int:FormStatus = 10))";
// INRANGE includes both bounds: 100 and 104 pass, 99 and 105 do not.
constexpr const char* kMode39 = "inrange(Form1098E:FormStatus,100,104)";
// Ignores the filer, so a record of filer 9 passes while the filter value is 7.
constexpr const char* kMode8 = "Form1098E:PrintLogID = 123";

INSTANTIATE_TEST_SUITE_P(
    FromTheReportModes, ViewFilter,
    ::testing::Values(
        FilterCase{kMode2, {7, 0, 0}, 7, true}, FilterCase{kMode2, {7, 1, 0}, 7, false},
        FilterCase{kMode2, {8, 0, 0}, 7, false},                                   // other filer
        FilterCase{kMode4, {7, 3, 0}, 7, true}, FilterCase{kMode4, {7, 2, 0}, 7, false},
        FilterCase{kMode4, {7, 10, 0}, 7, false},
        FilterCase{kMode19, {7, 10, 0}, 7, true}, FilterCase{kMode19, {7, 99, 0}, 7, true},
        FilterCase{kMode19, {7, 9, 0}, 7, false}, FilterCase{kMode19, {7, 100, 0}, 7, false},
        FilterCase{kMode48, {7, 5, 0}, 7, true}, FilterCase{kMode48, {7, 2, 0}, 7, false},
        FilterCase{kMode17, {7, 10, 0}, 7, true}, FilterCase{kMode17, {7, 0, 0}, 7, false},
        FilterCase{kMode39, {7, 100, 0}, 7, true}, FilterCase{kMode39, {7, 104, 0}, 7, true},
        FilterCase{kMode39, {7, 105, 0}, 7, false}, FilterCase{kMode39, {7, 99, 0}, 7, false},
        FilterCase{kMode8, {9, 0, 123}, 7, true}, FilterCase{kMode8, {9, 0, 124}, 7, false}));

// Filters of the list and log wizards: lower-case keywords, ")and (", double blanks, texts.
TEST(ViewFilter, WizardFiltersOverTextAndNumberFields) {
    // The keys are in upper case because the lookup below passes a name through foldName before
    // searching.
    std::map<std::string, ExprValue> rec = {
        {"MAGLOG:FORMTYPE", 10},         {"FLR:FILERID", 9},        {"MAGLOG:SESSIONDATE", 76339},
        {"MAGLOG:STATUS", "O         "}, {"MAGLOG:DATERESET", 0},   {"MAGLOG:XMITFORMID", 4},
        {"FORMS:FORMCLASS", "S  "},      {"FORMS:INQUORVEL", 1},    {"FORM4804:DATERESET", 0},
        {"FORM4804:LOGCOUNT", 0},
    };
    // Captures rec by reference, so the later change of MAGLOG:STATUS is seen without building a
    // new resolver. An empty optional reports the name as unknown.
    FunctionResolver names([&](std::string_view n) -> std::optional<ExprValue> {
        auto it = rec.find(foldName(n));
        if (it == rec.end()) return std::nullopt;
        return it->second;
    });
    const std::string log =
        "(MagLog:FormType = 1 or MagLog:FormType = 10)and (FLR:FilerID = 7 or FLR:FilerID = 9) and "
        "(MagLog:SessionDate >= 76000 and MagLog:SessionDate <= 76400) and MagLog:Status = 'O' and "
        "MagLog:DateReset = 0  and MagLog:XmitFormID <> 0";
    // Type 10 and filer 9 match the second alternatives, 76339 lies between 76000 and 76400, and
    // the blanks after the stored "O" do not count.
    EXPECT_TRUE(evaluateFilter(parseExpression(log), names));
    rec["MAGLOG:STATUS"] = "C";
    EXPECT_FALSE(evaluateFilter(parseExpression(log), names));
    EXPECT_TRUE(evaluateFilter(parseExpression("(Forms:FormClass = 'S' and Forms:InQuorvel = 1)"), names));
    EXPECT_FALSE(
        evaluateFilter(parseExpression("(Form4804:DateReset = 0 AND Form4804:LogCount > 0)"), names));
}

struct BrokenCase {
    const char* filter;
    // Counts characters from 1. When the text ends too early it is one past the end:
    // "Form1098E:FilerID = " has 20 characters, so the missing value is reported at 21.
    std::size_t position;
    const char* detail;  // a part of the message
};

class BrokenFilter : public ::testing::TestWithParam<BrokenCase> {};

// Input that parses is a failure. Otherwise the error must carry the position, and its message
// must quote both the filter and the label passed as second argument, which tell a reader where
// the bad text came from.
TEST_P(BrokenFilter, IsRefusedWithItsPosition) {
    const BrokenCase& c = GetParam();
    try {
        parseExpression(c.filter, "view filter");
        FAIL() << "accepted: " << c.filter;
    } catch (const ExprError& e) {
        EXPECT_EQ(e.position(), c.position) << e.what();
        EXPECT_NE(e.detail().find(c.detail), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.filter), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("view filter"), std::string::npos) << e.what();
    }
}

// Positions mostly point at the token that cannot be used, but an open quote or SQL clause is
// reported at its start: the quote at 17 in "MagLog:Status = 'O", the parenthesis at 4 after SQL.
// Comparisons do not chain, so in "1 < A < 3" the second < at 7 is refused. The last number has 32
// digits, one more than a Decimal holds.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenFilter,
    ::testing::Values(
        BrokenCase{"Form1098E:FilerID = ", 21, "expected a value"},  // a status part without its number
        BrokenCase{"inrange(Form1098E:FormStatus,100", 33, "expected ',' or ')'"},
        BrokenCase{"inrange(Form1098E:FormStatus,100)", 1, "INRANGE takes 3 arguments, not 2"},
        BrokenCase{"Form1098E:FilerID = GLO:FilterFilerID AND (", 44, "expected a value"},
        BrokenCase{"(Form1098E:FormStatus = 0", 26, "expected ')' to close the '(' at character 1"},
        BrokenCase{"Form1098E:FormStatus = 0)", 25, "no matching '('"},
        BrokenCase{"Form1098E:FormStatus == 0", 23, "expected a value"},
        BrokenCase{"Form1098E:FormStatus = 0 AND", 29, "expected a value"},
        BrokenCase{"MagLog:Status = 'O", 17, "no closing quote"},
        BrokenCase{"MagLog:Status = \"O\"", 17, "single quotes"},
        BrokenCase{"Form1098E: = 1", 11, "rest of the name"},
        BrokenCase{"A = 1 B = 2", 7, "expected an operator, AND, OR or the end"},
        BrokenCase{"1 < A < 3", 7, "may not follow a comparison"},
        BrokenCase{"nosuch(1)", 1, "unknown function nosuch"},
        BrokenCase{"A = 1.", 7, "digit after the decimal point"},
        BrokenCase{"A = 10X", 7, "operator after the number"},
        BrokenCase{"A # 1", 3, "unexpected character '#'"},
        BrokenCase{"A = () ", 6, "inside '()'"},
        BrokenCase{"AND A = 1", 1, "expected a value before AND"},
        BrokenCase{"SQL(A.TaxRecID IN(7,12,30)", 4, "close the SQL("},
        BrokenCase{"   ", 4, "blank"},
        BrokenCase{"A = 12345678901234567890123456789012", 5, "more digits"}));

TEST(BrokenFilter, DeepNestingIsRefusedNotACrash) {
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    try {
        parseExpression(deep);
        FAIL();
    } catch (const ExprError& e) {
        // With one parenthesis per character, position 201 means that 200 levels were accepted and
        // the next one refused, so the depth is bounded however long the input is.
        EXPECT_EQ(e.position(), 201u);
    }
    const std::string nots = [] {
        std::string t;
        for (int i = 0; i < 5000; ++i) t += "NOT ";
        return t + "1";
    }();
    EXPECT_THROW(parseExpression(nots), ExprError);
    // A long flat chain, as the log wizard writes for many filers, is fine.
    std::string chain = "FLR:FilerID = 0";
    // The bound value 1999 matches the last term, so the result is true only if the end of the
    // chain counts.
    for (int i = 1; i < 2000; ++i) chain += " or FLR:FilerID = " + std::to_string(i);
    BindScopes s;
    s.bind("FLR:FilerID", 1999);
    EXPECT_TRUE(evaluateFilter(parseExpression(chain), s));
}

// A chain of operators is a tree as deep as the chain is long; printing and evaluating it take
// no stack for its length. Parentheses down the chain print where precedence needs them.
TEST(ExprChains, LongChainsPrintAndEvaluate) {
    // Appends n operators to one operand, giving n + 1 = 12001 operands. Grouping from the left
    // puts the earlier chain into the left operand, which makes the tree 12000 operators deep. The
    // unary plus in "&+4" belongs to the right operand and must reappear in the printed text.
    const int n = 12000;
    std::string concat = "4", concatPrinted = "4", sum = "1", sumPrinted = "1";
    for (int i = 0; i < n; ++i) {
        concat += "&+4";
        concatPrinted += " & +4";
        sum += "+1";
        sumPrinted += " + 1";
    }
    BindScopes s;
    const ExprNode c = parseExpression(concat);
    EXPECT_EQ(print(c), concatPrinted);
    EXPECT_EQ(evaluate(c, s).toText(), std::string(n + 1, '4'));
    const ExprNode a = parseExpression(sum);
    EXPECT_EQ(print(a), sumPrinted);
    EXPECT_EQ(evaluate(a, s).toText(), std::to_string(n + 1));

    // Printing drops parentheses that repeat the left-to-right grouping, as in ((1 - 2) - 3) - 4,
    // and keeps those that change it: 1 - (2 - 3) - 4 is 1 + 1 - 4 = -2, without them -8. A
    // comparison used as an operand of another stays enclosed, since comparisons cannot be
    // chained.
    const struct {
        const char* text;
        const char* printed;
        const char* value;
    } cases[] = {
        {"(1 + 2) * 3 * 4", "(1 + 2) * 3 * 4", "36"},
        {"((1 - 2) - 3) - 4", "1 - 2 - 3 - 4", "-8"},
        {"1 - (2 - 3) - 4", "1 - (2 - 3) - 4", "-2"},
        {"((1 OR 0) AND 1 OR 0) AND 0", "((1 OR 0) AND 1 OR 0) AND 0", "0"},
        {"('a' & 'b' = 'ab') = 1", "('a' & 'b' = 'ab') = 1", "1"},
    };
    for (const auto& k : cases) {
        const ExprNode t = parseExpression(k.text);
        EXPECT_EQ(print(t), k.printed) << k.text;
        EXPECT_TRUE(parseExpression(print(t)).sameAs(t)) << k.text;
        EXPECT_EQ(evaluate(t, s).toText(), k.value) << k.text;
    }
}

TEST(ExprPrecedence, NotBindsTighterThanAndThanOr) {
    // NOT covers a whole comparison, so NOT a = 1 means NOT (a = 1), not (NOT a) = 1.
    const ExprNode t = parseExpression("NOT a = 1 OR b = 1 AND c = 1");
    EXPECT_TRUE(t.sameAs(parseExpression("(NOT (a = 1)) OR ((b = 1) AND (c = 1))")));
    EXPECT_FALSE(t.sameAs(parseExpression("((NOT a = 1) OR b = 1) AND c = 1")));
    EXPECT_EQ(print(t), "NOT a = 1 OR b = 1 AND c = 1");
    // a = b = c = 0: true OR false is true; a left-to-right reading would give false.
    BindScopes s;
    s.bind("a", 0);
    s.bind("b", 0);
    s.bind("c", 0);
    EXPECT_TRUE(evaluateFilter(t, s));
    EXPECT_FALSE(evaluateFilter(parseExpression("NOT (a = 0 OR b = 1)"), s));
    // Arithmetic before & before comparison.
    EXPECT_TRUE(parseExpression("1 + 2 * 3 & 'x' = '7x'")
                    .sameAs(parseExpression("((1 + (2 * 3)) & 'x') = '7x'")));
    EXPECT_TRUE(evaluateFilter(parseExpression("1 + 2 * 3 & 'x' = '7x'"), s));
    // Grouping from the right would give 10 - (4 - 3) = 9.
    EXPECT_TRUE(evaluateFilter(parseExpression("10 - 4 - 3 = 3"), s));  // left-associative
}

TEST(ExprSyntax, KeywordsFunctionsAndNamesInAnyLetterCase) {
    BindScopes s;
    s.bind("Form1098E:FilerID", 7);
    s.bind("GLO:FilterFilerID", 7);
    s.bind("Form1098E:FormStatus", 102);
    // Keywords may touch a parenthesis: "aNd(" is still the operator and not a function call, and
    // ")oR" needs no blank either.
    for (const char* f : {"form1098e:filerid = glo:filterfilerid and not (FORM1098E:FORMSTATUS = 1)",
                          "Form1098E:FilerID = GLO:FilterFilerID And InRange(Form1098E:FormStatus,100,104)",
                          "Form1098E:FilerID=GLO:FilterFilerID aNd(Form1098E:FormStatus=<104)oR 1=0",
                          "(( Form1098E:FormStatus =>100 ))and ( 1 = 1 )"})
        EXPECT_TRUE(evaluateFilter(parseExpression(f), s)) << f;
    // Both spellings of <= and >= are one operator and print in the usual spelling.
    EXPECT_EQ(print(parseExpression("a=>1 AND b=<2")), "a >= 1 AND b <= 2");
    EXPECT_EQ(print(parseExpression(kMode2)),
              "Form1098E:FilerID = GLO:FilterFilerID AND Form1098E:FormStatus = 0");
    // Function names are normalised to upper case, while the name x keeps the case it was written
    // in.
    EXPECT_EQ(print(parseExpression("inrange(x,100,104)")), "INRANGE(x, 100, 104)");
}

TEST(ExprSyntax, TreeCarriesKindsTextsAndPositions) {
    const ExprNode t = parseExpression("Form1098E:FormStatus <> 'it''s' AND inrange(GLO:X, 1.50, 2)");
    // A binary node carries the position of its operator, so AND is at 33, while texts and calls
    // carry that of their first character: the opening quote at 25, inrange at 37.
    ASSERT_EQ(t.kind, NodeKind::Binary);
    EXPECT_EQ(t.binaryOp, BinaryOp::And);
    EXPECT_EQ(t.position, 33u);
    const ExprNode& cmp = t.children[0];
    EXPECT_EQ(cmp.binaryOp, BinaryOp::Ne);
    EXPECT_EQ(cmp.children[0].kind, NodeKind::Name);
    EXPECT_EQ(cmp.children[0].prefix(), "Form1098E");
    EXPECT_EQ(cmp.children[0].field(), "FormStatus");
    EXPECT_EQ(cmp.children[1].kind, NodeKind::Text);
    // The doubled quote stands for one quote in the tree, and print doubles it again.
    EXPECT_EQ(cmp.children[1].text, "it's");
    EXPECT_EQ(cmp.children[1].position, 25u);
    const ExprNode& call = t.children[1];
    EXPECT_EQ(call.kind, NodeKind::Call);
    EXPECT_EQ(call.text, "INRANGE");
    EXPECT_EQ(call.position, 37u);
    ASSERT_EQ(call.children.size(), 3u);
    EXPECT_EQ(call.children[1].kind, NodeKind::Number);
    EXPECT_EQ(call.children[1].text, "1.50");
    EXPECT_EQ(print(t), "Form1098E:FormStatus <> 'it''s' AND INRANGE(GLO:X, 1.50, 2)");
}

TEST(ExprSyntax, SqlPassThroughKeepsItsTextVerbatim) {
    const ExprNode ids = parseExpression("SQL(A.TaxRecID IN(7,12,30))");
    ASSERT_EQ(ids.kind, NodeKind::Sql);
    EXPECT_EQ(ids.text, "A.TaxRecID IN(7,12,30)");
    // The parenthesis inside the quotes belongs to the text and does not end the clause; in the
    // case above, the inner pair of IN(...) has to be matched before the clause can close.
    const ExprNode st = parseExpression("SQL(FilerID = 7 AND State = 'a)b')");
    EXPECT_EQ(st.text, "FilerID = 7 AND State = 'a)b'");
    EXPECT_EQ(print(st), "SQL(FilerID = 7 AND State = 'a)b')");
    BindScopes s;
    try {
        evaluate(ids, s, "SQL(A.TaxRecID IN(7,12,30))");
        FAIL() << "an SQL clause was evaluated in memory";
    } catch (const ExprError& e) {
        EXPECT_EQ(e.position(), 1u);
    }
}

TEST(ExprOrder, TermsWithDirection) {
    const auto o = parseOrder("Form1098E:FilerID,Form1098E:RcpLName,Form1098E:RcpFName");
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[1].key.text, "Form1098E:RcpLName");
    EXPECT_FALSE(o[2].descending);
    // Terms carry their position in the full text: the first two with their commas take 18 + 19 =
    // 37 characters, so the third starts at 38.
    EXPECT_EQ(o[2].position, 38u);
    // A leading minus means descending; a plus or no sign means ascending. The sign is not part of
    // the key, and printing leaves out both the plus and the blank after the comma.
    const auto d = parseOrder("MagLog:FormType, -FLR:TIN,+FLR:FilerID");
    ASSERT_EQ(d.size(), 3u);
    EXPECT_FALSE(d[0].descending);
    EXPECT_TRUE(d[1].descending);
    EXPECT_EQ(d[1].key.text, "FLR:TIN");
    EXPECT_FALSE(d[2].descending);
    EXPECT_EQ(printOrder(d), "MagLog:FormType,-FLR:TIN,FLR:FilerID");
    EXPECT_TRUE(parseOrder("  ").empty());
    // An empty term is reported where its name should begin, which for "a," is one past the end;
    // in "a,b c" the stray c at 5 is refused.
    for (auto [text, pos] : {std::pair{"a,,b", 3}, std::pair{"a,", 3}, std::pair{"a,b c", 5}}) {
        try {
            parseOrder(text);
            FAIL() << text;
        } catch (const ExprError& e) {
            EXPECT_EQ(e.position(), static_cast<std::size_t>(pos)) << e.what();
        }
    }
}

TEST(ExprValues, RuntimeComparisonRules) {
    struct Case {
        ExprValue a, b;
        int expected;
    };
    // A number and a text compare by value when the text is numeric, blanks around it ignored, and
    // otherwise as texts: 10 is above "9" by value though below it as text. For "" and 0 the texts
    // "" and "0" are compared, giving -1.
    const Case cases[] = {
        {"O", "O    ", 0},       // trailing blanks do not count
        {"abc", "abd", -1},      {"a", "A", 1},  // letter case counts
        {"10", "9", -1},         // two texts compare as texts
        {10, "9", 1},            // a number and a numeric text compare by value
        {" 7 ", 7, 0},           {Decimal::parse("1.5"), Decimal::parse("1.50"), 0},
        {1, "a", -1},            // "1" < "a" as texts
        {"", 0, -1},             // a blank text is not the number 0
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareValues(c.a, c.b), c.expected) << c.a.toText() << " vs " << c.b.toText();
}

// Text positions count from 1. SUB with a negative start counts from the end, and a length past
// the end is cut. INSTRING takes a step and a start after the two texts, a step of -1 searching
// backwards, and gives 0 when nothing is found. INLIST gives the place in the list, or 0. The '|'
// makes trailing blanks visible: LEFT moves leading blanks to the end and keeps the length.
TEST(ExprFunctions, Table) {
    BindScopes s;
    // The 3 trailing blanks count for LEN, giving 8, and are removed by CLIP.
    s.bind("FLR:Name", "Smith   ");
    const std::pair<const char*, const char*> cases[] = {
        {"UPPER('abc')", "ABC"},
        {"LOWER('AbC')", "abc"},
        {"CLIP(FLR:Name) & '|'", "Smith|"},
        {"LEFT('  ab') & '|'", "ab  |"},
        {"SUB('Form1099',5,4)", "1099"},
        {"SUB('abc',-1,1)", "c"},
        {"SUB('abc',2,10)", "bc"},
        {"SUB('abc',4,1)", ""},
        {"INSTRING('99','Form1099',1,1)", "7"},
        {"INSTRING('9','Form1099',1,8)", "8"},
        {"INSTRING('9','Form1099',-1)", "8"},
        {"INSTRING('x','Form1099')", "0"},
        {"INLIST('b','a','b','c')", "2"},
        {"INLIST(5,1,2)", "0"},
        {"LEN(FLR:Name)", "8"},
        {"INRANGE('B','A','C')", "1"},
        {"ABS(-2.5)", "2.5"},
        {"INT(-2.75)", "-2"},
        {"7 % 3", "1"},
        {"1 / 4", "0.250000000"},
    };
    for (const auto& [expr, expected] : cases)
        EXPECT_EQ(evaluate(parseExpression(expr), s).toText(), expected) << expr;
}

TEST(ExprEvaluate, ErrorsNameThePlace) {
    BindScopes s;
    s.bind("A", 1);
    s.bind("T", "abc");
    // A text that is not a number is reported at the operand, T at 1 and 2, and division by zero
    // at its operator, 3. An unknown name fails the filter even when A = 0 already makes the AND
    // false, so a misspelt name cannot stay hidden behind the data.
    const std::pair<const char*, std::size_t> cases[] = {
        {"A = 1 AND Missing:Name = 2", 11},  // reported even though the left side decides nothing
        {"A = 0 AND Missing:Name = 2", 11},  // ... and when it already decides
        {"T + 1 = 2", 1},
        {"A / 0 = 1", 3},
        {"-T = 1", 2},
    };
    for (const auto& [expr, pos] : cases) {
        try {
            evaluate(parseExpression(expr), s, expr);
            FAIL() << expr;
        } catch (const ExprError& e) {
            EXPECT_EQ(e.position(), pos) << e.what();
        }
    }
}

TEST(BindScopes, PushPopBindUnbindCaseInsensitive) {
    BindScopes s;
    int64_t filer = 5;
    s.bindRef("GLO:FilterFilerID", filer);
    {
        BindScope run(s);
        // The scopes start at depth 1, and the BindScope object adds a level until its block ends.
        EXPECT_EQ(s.depth(), 2u);
        s.bind("FilterSessionID", 42);
        s.bind("glo:filterfilerid", 99);  // shadows the outer binding for this run
        EXPECT_EQ(s.resolve("GLO:FILTERFILERID")->toText(), "99");
        EXPECT_EQ(s.resolve("filtersessionid")->toText(), "42");
        EXPECT_TRUE(s.unbind("GLO:FilterFilerID"));  // the run's own binding
        filer = 6;                                     // bound by reference: read at lookup
        EXPECT_EQ(s.resolve("GLO:FilterFilerID")->toText(), "6");
    }
    EXPECT_EQ(s.depth(), 1u);
    EXPECT_FALSE(s.isBound("FilterSessionID"));  // dropped with its scope
    EXPECT_TRUE(s.isBound("GLO:FilterFilerID"));
    EXPECT_FALSE(s.unbind("Nothing"));
    EXPECT_THROW(s.pop(), kel::Error);
    // A run that fails still restores the bind state.
    try {
        // Stack unwinding destroys run before the handler is entered, which drops Temp without an
        // explicit call.
        BindScope run(s);
        s.bind("Temp", 1);
        throw kel::Error("run failed");
    } catch (const kel::Error&) {
    }
    EXPECT_FALSE(s.isBound("Temp"));
    Decimal amount = Decimal::parse("12.50");
    std::string name = "X";
    s.bindRef("Amt", amount);
    s.bindRef("Name", name);
    // A String<4> is padded with blanks, so LEN gives 4 for "NY" while the comparison ignores the
    // padding. The text "045" equals 45 because a number and a numeric text compare by value.
    String<4> state = "NY";
    CString<26> stateId = "045";
    s.bindRef("StateQ:StateAbbrev", state);
    s.bindRef("StateQ:StateID", stateId);
    double rate = 2.75;
    s.bindRef("Rate", rate);
    EXPECT_EQ(evaluate(parseExpression("Rate * 2"), s).number(), Decimal::parse("5.5"));
    EXPECT_TRUE(evaluateFilter(parseExpression("Amt = 12.5 AND Name = 'X  '"), s));
    EXPECT_TRUE(evaluateFilter(
        parseExpression("StateQ:StateAbbrev = 'NY' AND LEN(StateQ:StateAbbrev) = 4 AND StateQ:StateID = 45"), s));
}

}  // namespace
}  // namespace kel::rt
