/*
 * Builds the SQL text of the 941 and 945 balancing reports; nothing here runs a statement.
 * Members941 and Members945 describe the statements, and CategoryStatement turns one such
 * description and the run's options into text. It first picks the parts, each a category with its
 * filing conditions, then has Fragments write those conditions for the member's table. The parts
 * are joined by Union All and summed per TIN, department, category code and, for state members,
 * state. SplitFormsStatement stands apart and lists single corrections of type 6 without summing
 * them.
 */
#include "reports/balancing/balancing_sql.h"

#include <functional>

namespace kel::reports::balancing {
namespace {

using C = Category;

// The fragments of one statement: the form table, its amount, the cutoff and the state log's
// form type are filled in once; each fragment answers its text.
struct Fragments {
    std::string W;  // "Quorvel.FormW2"
    // Day number in decimal, compared unquoted with the date columns, in which 0 or NULL means
    // that there is no date.
    std::string cutoff;
    std::string taxYear;
    std::string amount;      // the member's first amount column
    // Stays 0 for federal members, whose parts never ask the state filing log.
    int logFormType = 0;

    // A NULL compared with anything is unknown in SQL and would drop the row, so numeric columns
    // are read as 0 when NULL: a form whose Void is NULL passes notVoid just like one holding 0.
    std::string isNull(std::string_view column) const { return "IsNull(" + W + "." + std::string(column) + ",0)"; }
    std::string isNullText(std::string_view column) const { return "IsNull(" + W + "." + std::string(column) + ",'')"; }
    std::string original() const { return isNull("CorrectionParentID") + " = 0"; }
    std::string correction() const { return isNull("CorrectionParentID") + " > 0"; }
    std::string notVoid() const { return isNull("Void") + " = 0"; }
    std::string statusBelow100() const { return isNull("FormStatus") + " < 100"; }
    // Written without a table name, like several columns below, so the name must exist in only one
    // of the two joined tables, the form table or Filers.
    std::string taxYearIs() const { return "TaxYear = " + taxYear; }
    std::string amountNotZero() const { return isNull(amount) + " <> 0"; }
    std::string corrected() const { return isNull("DateCorrected") + " > 0"; }
    std::string hasCorrectionType() const { return isNull("TypeOfCorrection") + " > 0"; }
    // Type 6 is the one SplitFormsStatement lists. Old-value parts leave it out, while the
    // matching new-value parts for filed corrections keep it.
    std::string notSplit() const { return isNull("TypeOfCorrection") + " <> 6"; }
    // The list {2, 0, 1, 7} gives "TypeOfCorrection not in ( 2,0,1,7) ". The column is not wrapped
    // in IsNull, so a NULL type makes the test unknown and drops the row; as every list used here
    // contains 0, NULL and 0 end the same way.
    static std::string typeOutside(std::initializer_list<int> list) {
        std::string s = "TypeOfCorrection not in ( ";
        bool first = true;
        for (int n : list) {
            if (!first) s += ",";
            s += std::to_string(n);
            first = false;
        }
        return s + ") ";
    }
    static std::string webStatus0() { return "IsNull(WebStatus,0) = 0"; }
    // The outer parentheses are needed because joinAnd puts And around the text. A type above 3
    // passes without any state impact; types 2 and 3 pass only with a CorrImpactState that is
    // neither NULL, empty nor "-".
    std::string stateImpact941() const {
        return "((CorrImpactState <> '-' AND  CorrImpactState <> '' AND CorrImpactState is not null) or  " +
               isNull("TypeOfCorrection") + " > 3) ";
    }
    // Here no type passes by itself: an impact has to be recorded for the state or the federal
    // side.
    static std::string impact945() {
        return "((CorrImpactState <> '-' AND  CorrImpactState <> '' AND CorrImpactState is not null) "
               "or (CorrImpactFed <> '-' AND  CorrImpactFed <> '' AND CorrImpactFed is not null))";
    }
    // A form counts as unfiled only when all three dates are missing; filedFederally is the exact
    // opposite, so one date is enough there.
    static std::string notFiledFederally() {
        return "IsNull(DateMagMedia,0) = 0  and IsNull(DateFiled,0) = 0 and IsNull(DateUploaded,0) = 0";
    }
    static std::string filedFederally() {
        return "(IsNull(DateMagMedia,0) > 0  or IsNull(DateFiled,0) > 0 or IsNull(DateUploaded,0) > 0 )";
    }
    // The "> 0" tests keep a missing date, read as 0, from passing as a date before the cutoff.
    // The opposite fragment needs no such test as long as the cutoff is above 0.
    std::string filedFederallyBefore() const {
        return "((IsNull(DateMagMedia,0) > 0  and IsNull(DateMagMedia,0) < " + cutoff +
               ") OR (IsNull(DateFiled,0) > 0 and IsNull(DateFiled,0) < " + cutoff +
               ") OR (IsNull(DateUploaded,0) > 0 and IsNull(DateUploaded,0) < " + cutoff + "))";
    }
    // The cutoff day itself belongs to this side: with cutoff 76339, a DateFiled of 76338 is
    // before and 76339 is on or after.
    std::string filedFederallyOnOrAfter() const {
        return "(IsNull(DateMagMedia,0) >= " + cutoff + " OR IsNull(DateFiled,0) >= " + cutoff +
               " OR IsNull(DateUploaded,0) >= " + cutoff + ") ";
    }
    std::string enteredBefore() const { return isNull("DateCreated") + " < " + cutoff; }
    std::string enteredOnOrAfter() const { return isNull("DateCreated") + " >= " + cutoff; }
    // The forms in a state filing log of the member's form type with accounting period 0;
    // `session` limits the log's session date ("SessionDate < 76339 and ").
    std::string stateLogList(const std::string& session = {}) const {
        return "Select TaxRecID From Quorvel.MagLogSt inner join Quorvel.MagLog on "
               "Quorvel.MagLog.MaglogID = Quorvel.MagLogST.MaglogID where " +
               session + "Quorvel.MagLogST.FormType = " + std::to_string(logFormType) +
               " and  Quorvel.MagLogST.AcctgPeriod = 0";
    }
    // A form can be filed for the state in two ways: by MagGenAsCFS being 1 or by an entry in the
    // state log. This asks that neither holds.
    std::string notFiledForState() const {
        return "IsNull(MagGenAsCFS,0) = 0 And TaxRecID not in (" + stateLogList() + ")";
    }
    std::string filedForState() const { return "(IsNull(MagGenAsCFS,0) = 1 or TaxRecID in (" + stateLogList() + "))"; }
    // Each way of filing has its own date: a form with MagGenAsCFS 1 is dated by its federal
    // filing, a logged one by the session of the log.
    std::string filedForStateBefore() const {
        return "((" + filedFederallyBefore() + " and IsNull(MagGenAsCFS,0) = 1) or TaxRecID in (" +
               stateLogList("SessionDate < " + cutoff + " and ") + "))";
    }
    std::string filedForStateOnOrAfter() const {
        return "((" + filedFederallyOnOrAfter() + " and IsNull(MagGenAsCFS,0) = 1) or TaxRecID in (" +
               stateLogList("SessionDate >= " + cutoff + " and ") + "))";
    }
};

using Fragment = std::function<std::string(const Fragments&)>;

// One part of a statement: its category, whether it selects the old values of corrected originals,
// its further conditions, and whether an old-value sub-select carries the filer clause.
struct Part {
    Category category;
    bool oldValue;
    // Joined with And after the conditions common to the statement's kind; on an old-value part
    // they apply to the correction in the sub-select, not to the original.
    std::vector<Fragment> further;
    bool subSelectFilerClause = true;
};

// Defers the call, so a parts list can be put together before the table, cutoff and form type are
// known. It works for static and non-static members that need no argument.
#define FRAG(name) Fragment([](const Fragments& f) { return f.name(); })

// Chooses the parts for original forms. A category may appear in two parts: both carry the same
// code, so the outer Sum adds them into one row.
std::vector<Part> originalsParts(Scope scope, int filedOriginals) {
    // With filedOriginals 2 a state statement is also split by the federal filing dates instead of
    // the state ones.
    const bool federalDates = scope == Scope::Federal || filedOriginals == 2;
    // With filedOriginals 1 only filed forms are selected, so an unfiled original appears in
    // neither category.
    if (filedOriginals == 1 && scope == Scope::Federal)
        return {{C::Original, false, {FRAG(filedFederallyBefore)}},
                {C::LateOriginal, false, {FRAG(filedFederallyOnOrAfter)}}};
    if (filedOriginals == 1)
        return {{C::Original, false, {FRAG(filedForStateBefore)}},
                {C::LateOriginal, false, {FRAG(filedForStateOnOrAfter)}}};
    // An unfiled form is placed by the day it was entered, a filed one by its filing date. With
    // cutoff 76339, an unfiled form created on 76340 is a LateOriginal, while one without a
    // DateCreated reads as 0 and is an Original.
    if (federalDates)
        return {{C::Original, false, {FRAG(notFiledFederally), FRAG(enteredBefore)}},
                {C::Original, false, {FRAG(filedFederallyBefore)}},
                {C::LateOriginal, false, {FRAG(notFiledFederally), FRAG(enteredOnOrAfter)}},
                {C::LateOriginal, false, {FRAG(filedFederallyOnOrAfter)}}};
    return {{C::Original, false, {FRAG(notFiledForState), FRAG(enteredBefore)}},
            {C::Original, false, {FRAG(filedForStateBefore)}},
            {C::LateOriginal, false, {FRAG(notFiledForState), FRAG(enteredOnOrAfter)}},
            {C::LateOriginal, false, {FRAG(filedForStateOnOrAfter)}}};
}

// Pairs each new-value part with an old-value part under matching filing conditions; a condition
// changed on one side only would count a correction's new amount without its old one, or the
// reverse.
std::vector<Part> federalCorrectionParts(ReportKind report, int filedOriginals) {
    if (filedOriginals == 1)
        return {{C::NewAfter, false, {FRAG(webStatus0), FRAG(filedFederallyOnOrAfter)}},
                {C::OldAfter, true, {FRAG(webStatus0), FRAG(notSplit), FRAG(filedFederallyOnOrAfter)}},
                {C::NewBefore, false, {FRAG(webStatus0), FRAG(filedFederallyBefore)}},
                {C::OldBefore, true, {FRAG(webStatus0), FRAG(notSplit), FRAG(filedFederallyBefore)}}};
    // Corrections of these types that were never filed count nothing (945: type 3 neither).
    Fragment newTypes = report == ReportKind::R941 ? Fragment([](const Fragments&) { return Fragments::typeOutside({2, 0, 1, 7}); })
                                                   : Fragment([](const Fragments&) { return Fragments::typeOutside({2, 3, 0, 1, 7}); });
    // The same lists as for the new values plus type 6, which does the work of notSplit for
    // unfiled corrections.
    Fragment oldTypes = report == ReportKind::R941
                            ? Fragment([](const Fragments&) { return Fragments::typeOutside({2, 0, 1, 7, 6}); })
                            : Fragment([](const Fragments&) { return Fragments::typeOutside({2, 3, 0, 1, 7, 6}); });
    // Without filedOriginals 1 the cutoff plays no role for corrections: filed and unfiled ones
    // alike go to the two Before categories.
    return {{C::NewBefore, false, {newTypes, FRAG(notFiledFederally)}},
            {C::NewBefore, false, {FRAG(webStatus0), FRAG(filedFederally)}},
            {C::OldBefore, true, {oldTypes, FRAG(notFiledFederally)}},
            {C::OldBefore, true, {FRAG(webStatus0), FRAG(notSplit), FRAG(filedFederally)}}};
}

std::vector<Part> stateCorrectionParts(ReportKind report, int filedOriginals) {
    // These old-value sub-selects carry no filer clause; the filers are still limited, because
    // CategoryStatement puts the clause on the outer select of the originals.
    if (filedOriginals == 1)
        return {{C::NewAfter, false, {FRAG(filedForStateOnOrAfter)}},
                {C::OldAfter, true, {FRAG(notSplit), FRAG(filedForStateOnOrAfter)}, false},
                {C::NewBefore, false, {FRAG(filedForStateBefore)}},
                {C::OldBefore, true, {FRAG(notSplit), FRAG(filedForStateBefore)}, false}};
    // Only unfiled corrections have to show an impact. For 941, an unfiled type 5 counts without
    // one, type 2 needs a CorrImpactState, and type 7 is removed by the type list although it is
    // above 3.
    Fragment impact = report == ReportKind::R941 ? FRAG(stateImpact941)
                                                 : Fragment([](const Fragments&) { return Fragments::impact945(); });
    return {{C::NewBefore, false, {impact, [](const Fragments&) { return Fragments::typeOutside({0, 1, 7}); }, FRAG(notFiledForState)}},
            {C::NewBefore, false, {FRAG(filedForState)}},
            {C::OldBefore, true, {impact, [](const Fragments&) { return Fragments::typeOutside({0, 1, 7, 6}); }, FRAG(notFiledForState)}},
            {C::OldBefore, true, {FRAG(notSplit), FRAG(filedForState)}}};
}

#undef FRAG

// And binds tighter than Or, so a condition containing Or must bring its own parentheses.
std::string joinAnd(const std::vector<std::string>& conditions) {
    std::string s;
    for (const auto& c : conditions) {
        if (!s.empty()) s += " And ";
        s += c;
    }
    return s;
}

std::string source(const std::string& W) {
    return " From " + W + " Inner Join Quorvel.Filers on Quorvel.Filers.FilerID =  " + W + ".FilerID";
}

// Writes the columns of one part under the names the outer select sums and groups by. Level1 is
// the TIN for both scopes; then come department and code for federal, or state, department and
// code for state, so a change here must be matched in CategoryStatement.
std::string selectList(const QueryMember& m, const Fragments& f, int code) {
    const std::string& W = f.W;
    const std::string codeText = std::to_string(code);
    // A NULL and an empty TIN, department or state are one group: the report reads both as "".
    const std::string tin = "IsNull(Quorvel.Filers.Tin,'')";
    if (m.scope == Scope::State)
        return W + ".FilerID," + f.isNullText("FilerDept") + " as Level3," + tin + " as Level1," +
               f.isNullText(m.stateColumn) + " as Level2," + f.isNull(m.amounts[0]) + " as C1," + codeText + " as Level4";
    std::string s = W + ".FilerID," + f.isNullText("FilerDept") + " as Level2," + tin + " as Level1,";
    if (m.amounts.size() == 1) return s + f.isNull(m.amounts[0]) + " as C1," + codeText + " as Level3";
    // The eight W-2 amounts: C2 and the code first, then C1 and the rest (the union pairs the
    // columns by position, so every part keeps this order).
    s += f.isNull(m.amounts[1]) + " as C2," + codeText + " as Level3," + f.isNull(m.amounts[0]) + " as C1";
    // Index 2 becomes C3 and index 7 becomes C8, the numbering the outer Sum list uses.
    for (std::size_t i = 2; i < m.amounts.size(); ++i) s += "," + f.isNull(m.amounts[i]) + " as C" + std::to_string(i + 1);
    return s;
}

// The federal member sums eight W-2 amounts in one pass, the state member just one. Each state
// code is one above its federal counterpart, so the two scopes stay distinct.
QueryMember member941(const char* routine, Scope scope, Kind kind) {
    if (scope == Scope::Federal)
        return {routine, "FormW2", scope, kind,
                {"Box1Amt", "Box2Amt", "Box3Amt", "Box4Amt", "Box5Amt", "Box6Amt", "Box12cAmt", "Box12dAmt"}, "", 0,
                {0, 8, 24, 32, 40, 48}};
    return {routine, "FormW2", scope, kind, {"Box17Amt1"}, "Box15Str1_1", 20, {1, 9, 25, 33, 41, 49}};
}

// One 945 form: its table, federal and state amounts, state column, state log form type, and its
// index in the originals order and in the corrections order of the categories.
struct Form945 {
    const char* name;  // "1099R" in the routine names
    const char* table;
    const char* federalAmount;
    const char* stateAmount;  // nullptr: no state statements
    const char* stateColumn;
    int logFormType;
    int originalsIndex;
    int correctionsIndex;
};

std::vector<QueryMember> members945(const Form945& f) {
    // Each category has a block of four codes, with the form's index choosing the place in it. For
    // 1099R, with indexes 2 and 3, this gives 2, 6, 28, 32, 37 and 41.
    const std::array<int, 6> codes{f.originalsIndex, 4 + f.originalsIndex, 25 + f.correctionsIndex,
                                   29 + f.correctionsIndex, 34 + f.correctionsIndex, 38 + f.correctionsIndex};
    std::vector<QueryMember> out;
    for (Kind k : {Kind::Originals, Kind::Corrections})
        out.push_back({std::string("Query") + f.name + "Federal" + (k == Kind::Originals ? "Originals" : "Corrections"),
                       f.table, Scope::Federal, k, {f.federalAmount}, "", 0, codes});
    return out;
}

// Starts from the federal members and replaces what differs, so the category codes are the same
// for both scopes. The form must have a state amount and a state column.
std::vector<QueryMember> stateMembers945(const Form945& f) {
    std::vector<QueryMember> out = members945(f);
    for (auto& m : out) {
        m.scope = Scope::State;
        m.amounts = {f.stateAmount};
        m.stateColumn = f.stateColumn;
        m.logFormType = f.logFormType;
        // Turns "Query1099RFederalOriginals" into "Query1099RStateOriginals". It relies on
        // members945 writing "Federal" into the name; if the word were not found, replace would
        // throw.
        m.routine.replace(m.routine.find("Federal"), 7, "State");
    }
    return out;
}

const Form945 k1099R{"1099R", "Form1099R", "Box4Amt", "Box10Amt", "Box11Str1", 14, 2, 3};
const Form945 k1099Int{"1099Int", "Form1099Int", "Box4Amt", nullptr, nullptr, 0, 1, 1};
const Form945 k1099Misc{"1099Misc", "Form1099Misc", "Box4Amt", "Box16Amt", "Box17Str1", 10, 3, 2};
const Form945 kW2G{"W2G", "FormW2G", "Box2Amt", "Box14Amt", "Box13Str1", 19, 4, 4};
// Shares its indexes, and so its codes, with W2G. They do not clash because Members945 never
// returns both forms in one list.
const Form945 k1042S{"1042S", "Form1042S", "Box7Amt", "Box22Amt", "Box24Str", 22, 4, 4};

}  // namespace

const std::vector<QueryMember>& Members941() {
    static const std::vector<QueryMember> members{
        member941("Query941FederalOriginals", Scope::Federal, Kind::Originals),
        member941("Query941FederalCorrections", Scope::Federal, Kind::Corrections),
        member941("Query941StateOriginals", Scope::State, Kind::Originals),
        member941("Query941StateCorrections", Scope::State, Kind::Corrections),
    };
    return members;
}

// Each list is built on the first call and copied to the caller. Any program kind but 4 and 6 gets
// an empty list.
std::vector<QueryMember> Members945(int progId) {
    static const std::vector<QueryMember> forms1099 = [] {
        std::vector<QueryMember> v;
        for (const Form945* f : {&k1099R, &k1099Int, &k1099Misc, &kW2G})
            for (auto& m : members945(*f)) v.push_back(m);
        // 1099Int is left out because it has no state amount or column.
        for (const Form945* f : {&k1099R, &k1099Misc, &kW2G})
            for (auto& m : stateMembers945(*f)) v.push_back(m);
        return v;
    }();
    static const std::vector<QueryMember> forms1042S = [] {
        std::vector<QueryMember> v = members945(k1042S);
        for (auto& m : stateMembers945(k1042S)) v.push_back(m);
        return v;
    }();
    if (progId == 4) return forms1099;
    if (progId == 6) return forms1042S;
    return {};
}

// An empty list means no restriction, so all filers are selected. The list goes into the text as
// given: "12,15" on Quorvel.FormW2 gives " And Quorvel.FormW2.FilerID in (12,15) ". The leading
// And requires a condition before it.
std::string FilerClause(std::string_view qualifiedTable, std::string_view filerList) {
    if (filerList.empty()) return {};
    return " And " + std::string(qualifiedTable) + ".FilerID in (" + std::string(filerList) + ") ";
}

// Wraps the parts in an outer select that sums them. Filers are grouped by TIN and not by FilerID,
// so two filers with the same TIN and department come out as one row per category code.
std::string CategoryStatement(ReportKind report, const QueryMember& m, const QueryOptions& o) {
    Fragments f;
    f.W = std::string("Quorvel.") + m.table;
    f.cutoff = std::to_string(o.cutoff);
    f.taxYear = std::to_string(o.taxYear);
    f.amount = m.amounts[0];
    f.logFormType = m.logFormType;
    const std::string filerClause = FilerClause(f.W, o.filerList);

    std::vector<Part> parts;
    if (m.kind == Kind::Originals) parts = originalsParts(m.scope, o.filedOriginals);
    else if (m.scope == Scope::Federal) parts = federalCorrectionParts(report, o.filedOriginals);
    else parts = stateCorrectionParts(report, o.filedOriginals);

    // Amount tests: every 945 originals part, and the 941 state originals (the state amount).
    const bool amountTest = m.kind == Kind::Originals && (report == ReportKind::R945 || m.scope == Scope::State);
    // A correction's type: every 945 correction, and the 941 federal ones.
    const bool typeTest = report == ReportKind::R945 || m.scope == Scope::Federal;

    std::string sql;
    if (m.scope == Scope::State) sql = "SELECT Level1,Level2,Level3,Sum(C1) as C1 ,Level4 FROM (";
    else if (m.amounts.size() == 1) sql = "SELECT Level1,Level2,Sum(C1) as C1 ,Level3 FROM (";
    else {
        sql = "SELECT Level1,Level2,";
        for (std::size_t i = 1; i <= m.amounts.size(); ++i)
            sql += "Sum(C" + std::to_string(i) + ") as C" + std::to_string(i) + (i < m.amounts.size() ? "," : "");
        sql += ",Level3 FROM (";
    }
    const char* separator = report == ReportKind::R941 ? " Union All " : " Union All  ";
    bool first = true;
    // Union All keeps equal rows; a plain Union would merge two forms of one filer with the same
    // amounts and lose one of them from the sum.
    for (const Part& p : parts) {
        std::vector<std::string> further;
        for (const auto& frag : p.further) further.push_back(frag(f));
        std::vector<std::string> where;
        if (m.kind == Kind::Originals) {
            where = {f.original(), f.notVoid(), f.taxYearIs(), f.statusBelow100()};
            // The 941 federal originals have no such test, so a form whose Box1Amt is 0 still adds
            // its other seven amounts.
            if (amountTest) where.push_back(f.amountNotZero());
            for (auto& c : further) where.push_back(c);
        } else if (!p.oldValue) {
            where = {f.correction()};
            if (typeTest) where.push_back(f.hasCorrectionType());
            for (const auto& c : {f.notVoid(), f.corrected(), f.taxYearIs(), f.statusBelow100()}) where.push_back(c);
            for (auto& c : further) where.push_back(c);
        } else {
            // The old value is read from the original form, but the type, tax year and filing
            // conditions are tested on its correction. The outer select therefore has no tax year
            // test of its own.
            std::vector<std::string> inner{f.correction()};
            if (typeTest) inner.push_back(f.hasCorrectionType());
            for (const auto& c : {f.notVoid(), f.corrected(), f.taxYearIs(), f.statusBelow100()}) inner.push_back(c);
            for (auto& c : further) inner.push_back(c);
            // The sub-select reads the same form table again, and column names inside it refer to
            // that inner reading. Since IN only tests membership, an original with two matching
            // corrections is selected once by this part, not twice.
            std::string subSelect = "TaxRecID in (Select CorrectionOrigID" + source(f.W) + " Where " + joinAnd(inner) +
                                    (p.subSelectFilerClause ? filerClause : std::string()) + ")";
            where = {f.original(), f.notVoid(), f.corrected(), f.statusBelow100(), subSelect};
        }
        if (!first) sql += separator;
        first = false;
        sql += "SELECT " + selectList(m, f, m.code(p.category)) + source(f.W) + " Where " + joinAnd(where) + filerClause;
    }
    sql += ") AS T1 ";
    // The last level in either list is the category code, which keeps the categories in separate
    // rows.
    sql += m.scope == Scope::State ? "GROUP BY Level1,Level2,Level3,Level4" : "GROUP BY Level1,Level2,Level3";
    return sql;
}

// Gives one row per type 6 correction with its filer's Pcode, the recipient's TIN and account, and
// the withheld amount. The sql stays empty when neither pass is wanted or the program kind has no
// forms here.
SplitStatement SplitFormsStatement(ReportKind report, int progId, bool procFederal, bool procState,
                                   std::string_view filerList) {
    struct Listed {
        const char* table;
        const char* amount;
    };
    std::vector<Listed> forms;
    SplitStatement out;
    // The federal pass wins when both flags are set; the heading and the amount columns follow the
    // same choice.
    if (procFederal) out.heading = "FIT";
    else if (procState) out.heading = "SIT";
    else return out;
    if (report == ReportKind::R941) forms = {{"FormW2", procFederal ? "Box2Amt" : "Box17Amt1"}};
    else if (progId == 6) forms = {{"Form1042S", procFederal ? "Box7Amt" : "Box22Amt"}};
    else if (progId == 4 && procFederal)
        forms = {{"Form1099R", "Box4Amt"}, {"Form1099Misc", "Box4Amt"}, {"Form1099Int", "Box4Amt"}, {"FormW2G", "Box2Amt"}};
    else if (progId == 4) forms = {{"Form1099R", "Box10Amt"}, {"Form1099Misc", "Box16Amt"}, {"FormW2G", "Box14Amt"}};
    else return {};
    // The clause can name Filers instead of the form table because the inner join makes both
    // FilerIDs equal, so one text serves every form in the loop.
    const std::string filerClause = FilerClause("Quorvel.Filers", filerList);
    for (const Listed& l : forms) {
        const std::string W = std::string("Quorvel.") + l.table;
        if (!out.sql.empty()) out.sql += " Union All ";
        out.sql += std::string("SELECT '") + l.table + "' as Level1,Quorvel.Filers.Pcode as Level2," + W +
                   ".RcpTin as Level3," + W + ".RcpAccount as Level4,IsNull(" + W + "." + l.amount + ",0) as C1" +
                   source(W) + " Where IsNull(" + W + ".Void,0) = 0 and IsNull(" + W +
                   ".CorrectionParentID,0) > 0 and IsNull(" + W + ".FormStatus,0) < 100 and IsNull(" + W +
                   ".TypeofCorrection,0) = 6" + filerClause;
    }
    return out;
}

}  // namespace kel::reports::balancing
