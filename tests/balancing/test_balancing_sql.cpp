// The generated statements of the 941 and 945 reports held against the texts they are made of.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/balancing/balancing_sql.h"

namespace kel::reports::balancing {
namespace {

std::size_t count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size())) ++n;
    return n;
}

const QueryMember& member(const std::vector<QueryMember>& members, const std::string& routine) {
    for (const auto& m : members)
        if (m.routine == routine) return m;
    throw std::runtime_error("no member " + routine);
}

QueryOptions options(int filedOriginals, std::string filers = "") {
    QueryOptions o;
    o.filerList = std::move(filers);
    o.cutoff = 80000;
    o.filedOriginals = static_cast<rt::BYTE>(filedOriginals);
    o.taxYear = 2019;
    return o;
}

TEST(BalancingSql, MembersRunInTheirOrder) {
    std::vector<std::string> r941;
    for (const auto& m : Members941()) r941.push_back(m.routine);
    EXPECT_EQ(r941, (std::vector<std::string>{"Query941FederalOriginals", "Query941FederalCorrections",
                                              "Query941StateOriginals", "Query941StateCorrections"}));
    std::vector<std::string> r945;
    for (const auto& m : Members945(4)) r945.push_back(m.routine);
    EXPECT_EQ(r945, (std::vector<std::string>{
                        "Query1099RFederalOriginals", "Query1099RFederalCorrections", "Query1099IntFederalOriginals",
                        "Query1099IntFederalCorrections", "Query1099MiscFederalOriginals", "Query1099MiscFederalCorrections",
                        "QueryW2GFederalOriginals", "QueryW2GFederalCorrections", "Query1099RStateOriginals",
                        "Query1099RStateCorrections", "Query1099MiscStateOriginals", "Query1099MiscStateCorrections",
                        "QueryW2GStateOriginals", "QueryW2GStateCorrections"}));
    std::vector<std::string> r1042;
    for (const auto& m : Members945(6)) r1042.push_back(m.routine);
    EXPECT_EQ(r1042, (std::vector<std::string>{"Query1042SFederalOriginals", "Query1042SFederalCorrections",
                                               "Query1042SStateOriginals", "Query1042SStateCorrections"}));
    EXPECT_TRUE(Members945(5).empty());
    EXPECT_TRUE(Members945(0).empty());
}

// Each statement: its head, its parts with their codes in order, and texts it must hold.
TEST(BalancingSql, StatementsAreMadeOfTheirFragments) {
    const std::string fed941 =
        "SELECT Level1,Level2,Sum(C1) as C1,Sum(C2) as C2,Sum(C3) as C3,Sum(C4) as C4,Sum(C5) as C5,Sum(C6) as C6,"
        "Sum(C7) as C7,Sum(C8) as C8,Level3 FROM (";
    const std::string state = "SELECT Level1,Level2,Level3,Sum(C1) as C1 ,Level4 FROM (";
    const std::string fed945 = "SELECT Level1,Level2,Sum(C1) as C1 ,Level3 FROM (";
    const std::string list20 =
        "Select TaxRecID From Quorvel.MagLogSt inner join Quorvel.MagLog on Quorvel.MagLog.MaglogID = "
        "Quorvel.MagLogST.MaglogID where ";
    struct Case {
        ReportKind report;
        std::string routine;
        int filedOriginals;
        std::string head;
        std::vector<std::string> codes;       // "8 as Level3", in part order
        std::vector<std::string> fragments;   // each must stand in the statement
        std::vector<std::string> absent;      // none of these may
    };
    const std::vector<Case> cases = {
        {ReportKind::R941, "Query941FederalOriginals", 0, fed941,
         {"0 as Level3", "0 as Level3", "8 as Level3", "8 as Level3"},
         {"Quorvel.FormW2.FilerID,IsNull(Quorvel.FormW2.FilerDept,'') as Level2,IsNull(Quorvel.Filers.Tin,'') as Level1,"
          "IsNull(Quorvel.FormW2.Box2Amt,0) as C2,0 as Level3,IsNull(Quorvel.FormW2.Box1Amt,0) as C1,"
          "IsNull(Quorvel.FormW2.Box3Amt,0) as C3,IsNull(Quorvel.FormW2.Box4Amt,0) as C4,"
          "IsNull(Quorvel.FormW2.Box5Amt,0) as C5,IsNull(Quorvel.FormW2.Box6Amt,0) as C6,"
          "IsNull(Quorvel.FormW2.Box12cAmt,0) as C7,IsNull(Quorvel.FormW2.Box12dAmt,0) as C8",
          "From Quorvel.FormW2 Inner Join Quorvel.Filers on Quorvel.Filers.FilerID =  Quorvel.FormW2.FilerID",
          "IsNull(Quorvel.FormW2.CorrectionParentID,0) = 0", "IsNull(Quorvel.FormW2.Void,0) = 0",
          "TaxYear = 2019", "IsNull(Quorvel.FormW2.FormStatus,0) < 100",
          "IsNull(DateMagMedia,0) = 0  and IsNull(DateFiled,0) = 0 and IsNull(DateUploaded,0) = 0",
          "IsNull(Quorvel.FormW2.DateCreated,0) < 80000", "IsNull(Quorvel.FormW2.DateCreated,0) >= 80000",
          "((IsNull(DateMagMedia,0) > 0  and IsNull(DateMagMedia,0) < 80000) OR (IsNull(DateFiled,0) > 0 and "
          "IsNull(DateFiled,0) < 80000) OR (IsNull(DateUploaded,0) > 0 and IsNull(DateUploaded,0) < 80000))",
          "(IsNull(DateMagMedia,0) >= 80000 OR IsNull(DateFiled,0) >= 80000 OR IsNull(DateUploaded,0) >= 80000) ",
          ") AS T1 GROUP BY Level1,Level2,Level3"},
         {"<> 0", "MagLog"}},
        {ReportKind::R941, "Query941FederalOriginals", 1, fed941, {"0 as Level3", "8 as Level3"}, {}, {"DateCreated"}},
        {ReportKind::R941, "Query941FederalCorrections", 0, fed941,
         {"32 as Level3", "32 as Level3", "24 as Level3", "24 as Level3"},
         {"IsNull(Quorvel.FormW2.CorrectionParentID,0) > 0", "IsNull(Quorvel.FormW2.TypeOfCorrection,0) > 0",
          "IsNull(Quorvel.FormW2.DateCorrected,0) > 0", "TypeOfCorrection not in ( 2,0,1,7) ",
          "TypeOfCorrection not in ( 2,0,1,7,6) ", "IsNull(WebStatus,0) = 0",
          "IsNull(Quorvel.FormW2.TypeOfCorrection,0) <> 6",
          "(IsNull(DateMagMedia,0) > 0  or IsNull(DateFiled,0) > 0 or IsNull(DateUploaded,0) > 0 )",
          "TaxRecID in (Select CorrectionOrigID From Quorvel.FormW2 Inner Join Quorvel.Filers on "
          "Quorvel.Filers.FilerID =  Quorvel.FormW2.FilerID Where IsNull(Quorvel.FormW2.CorrectionParentID,0) > 0"},
         {"2,3,0"}},
        {ReportKind::R941, "Query941FederalCorrections", 1, fed941,
         {"48 as Level3", "40 as Level3", "32 as Level3", "24 as Level3"}, {"IsNull(WebStatus,0) = 0"},
         {"not in ("}},
        {ReportKind::R941, "Query941StateOriginals", 0, state, {"1 as Level4", "1 as Level4", "9 as Level4", "9 as Level4"},
         {"Quorvel.FormW2.FilerID,IsNull(Quorvel.FormW2.FilerDept,'') as Level3,IsNull(Quorvel.Filers.Tin,'') as Level1,"
          "IsNull(Quorvel.FormW2.Box15Str1_1,'') as Level2,IsNull(Quorvel.FormW2.Box17Amt1,0) as C1,1 as Level4",
          "IsNull(Quorvel.FormW2.Box17Amt1,0) <> 0", "IsNull(MagGenAsCFS,0) = 0",
          list20 + "Quorvel.MagLogST.FormType = 20 and  Quorvel.MagLogST.AcctgPeriod = 0",
          list20 + "SessionDate < 80000 and Quorvel.MagLogST.FormType = 20",
          list20 + "SessionDate >= 80000 and Quorvel.MagLogST.FormType = 20", "IsNull(MagGenAsCFS,0) = 1",
          ") AS T1 GROUP BY Level1,Level2,Level3,Level4"},
         {}},
        {ReportKind::R941, "Query941StateOriginals", 2, state, {"1 as Level4", "1 as Level4", "9 as Level4", "9 as Level4"},
         {"IsNull(DateMagMedia,0) = 0  and IsNull(DateFiled,0) = 0"}, {"MagGenAsCFS", "MagLog"}},
        {ReportKind::R941, "Query941StateOriginals", 1, state, {"1 as Level4", "9 as Level4"}, {"SessionDate < 80000"}, {}},
        {ReportKind::R941, "Query941StateCorrections", 0, state, {"33 as Level4", "33 as Level4", "25 as Level4", "25 as Level4"},
         {"((CorrImpactState <> '-' AND  CorrImpactState <> '' AND CorrImpactState is not null) or  "
          "IsNull(Quorvel.FormW2.TypeOfCorrection,0) > 3) ",
          "TypeOfCorrection not in ( 0,1,7) ", "TypeOfCorrection not in ( 0,1,7,6) "},
         {"IsNull(Quorvel.FormW2.TypeOfCorrection,0) > 0", "WebStatus", "CorrImpactFed"}},
        {ReportKind::R941, "Query941StateCorrections", 1, state, {"49 as Level4", "41 as Level4", "33 as Level4", "25 as Level4"},
         {}, {"CorrImpactState"}},
        {ReportKind::R945, "Query1099RFederalOriginals", 0, fed945, {"2 as Level3", "2 as Level3", "6 as Level3", "6 as Level3"},
         {"Quorvel.Form1099R.FilerID,IsNull(Quorvel.Form1099R.FilerDept,'') as Level2,IsNull(Quorvel.Filers.Tin,'') as Level1,"
          "IsNull(Quorvel.Form1099R.Box4Amt,0) as C1,2 as Level3",
          "IsNull(Quorvel.Form1099R.Box4Amt,0) <> 0", " Union All  SELECT "},
         {}},
        {ReportKind::R945, "Query1099MiscFederalCorrections", 0, fed945,
         {"31 as Level3", "31 as Level3", "27 as Level3", "27 as Level3"},
         {"TypeOfCorrection not in ( 2,3,0,1,7) ", "TypeOfCorrection not in ( 2,3,0,1,7,6) "}, {}},
        {ReportKind::R945, "QueryW2GFederalCorrections", 1, fed945,
         {"42 as Level3", "38 as Level3", "33 as Level3", "29 as Level3"}, {}, {}},
        {ReportKind::R945, "Query1099IntFederalCorrections", 1, fed945,
         {"39 as Level3", "35 as Level3", "30 as Level3", "26 as Level3"}, {}, {}},
        {ReportKind::R945, "Query1099MiscStateOriginals", 0, state, {"3 as Level4", "3 as Level4", "7 as Level4", "7 as Level4"},
         {"IsNull(Quorvel.Form1099Misc.Box17Str1,'') as Level2,IsNull(Quorvel.Form1099Misc.Box16Amt,0) as C1",
          "IsNull(Quorvel.Form1099Misc.Box16Amt,0) <> 0", "Quorvel.MagLogST.FormType = 10 and"},
         {}},
        {ReportKind::R945, "QueryW2GStateCorrections", 0, state, {"33 as Level4", "33 as Level4", "29 as Level4", "29 as Level4"},
         {"((CorrImpactState <> '-' AND  CorrImpactState <> '' AND CorrImpactState is not null)",
          "or (CorrImpactFed <> '-' AND  CorrImpactFed <> '' AND CorrImpactFed is not null))",
          "IsNull(Quorvel.FormW2G.TypeOfCorrection,0) > 0", "Quorvel.MagLogST.FormType = 19 and"},
         {"> 3"}},
        {ReportKind::R945, "Query1042SStateOriginals", 0, state, {"4 as Level4", "4 as Level4", "8 as Level4", "8 as Level4"},
         {"IsNull(Quorvel.Form1042S.Box24Str,'') as Level2,IsNull(Quorvel.Form1042S.Box22Amt,0) as C1", "FormType = 22 and"}, {}},
        {ReportKind::R945, "Query1042SFederalCorrections", 1, fed945,
         {"42 as Level3", "38 as Level3", "33 as Level3", "29 as Level3"}, {"IsNull(Quorvel.Form1042S.Box7Amt,0) as C1"}, {}},
    };
    for (const Case& c : cases) {
        const auto all = c.report == ReportKind::R941 ? Members941()
                         : c.routine.find("1042S") != std::string::npos ? Members945(6) : Members945(4);
        const std::string sql = CategoryStatement(c.report, member(all, c.routine), options(c.filedOriginals));
        SCOPED_TRACE(c.routine + " with FILEDORIGINALS " + std::to_string(c.filedOriginals) + ": " + sql);
        EXPECT_EQ(sql.rfind(c.head, 0), 0u);
        std::size_t at = 0;
        for (const auto& code : c.codes) {
            std::size_t p = sql.find("," + code, at);
            ASSERT_NE(p, std::string::npos) << code;
            at = p + 1;
        }
        const std::string partSep = c.report == ReportKind::R941 ? " Union All SELECT " : " Union All  SELECT ";
        EXPECT_EQ(count(sql, partSep), c.codes.size() - 1);
        for (const auto& f : c.fragments) EXPECT_NE(sql.find(f), std::string::npos) << f;
        for (const auto& f : c.absent) EXPECT_EQ(sql.find(f), std::string::npos) << f;
    }
}

TEST(BalancingSql, FilerClauseStandsInEveryPartAndOldValueSubSelectAsThePartsSay) {
    const auto& m941 = Members941();
    const std::string clause = " And Quorvel.FormW2.FilerID in (3,12) ";
    struct Case {
        std::string routine;
        int filedOriginals;
        std::size_t clauses;  // parts + the sub-selects that carry it
    };
    const Case cases[] = {
        {"Query941FederalOriginals", 0, 4},   {"Query941FederalOriginals", 1, 2},
        {"Query941FederalCorrections", 0, 6}, {"Query941FederalCorrections", 1, 6},
        {"Query941StateOriginals", 0, 4},     {"Query941StateCorrections", 0, 6},
        {"Query941StateCorrections", 1, 4},
    };
    for (const auto& c : cases) {
        const std::string sql = CategoryStatement(ReportKind::R941, member(m941, c.routine), options(c.filedOriginals, "3,12"));
        EXPECT_EQ(count(sql, clause), c.clauses) << c.routine << " " << c.filedOriginals;
    }
    EXPECT_EQ(count(CategoryStatement(ReportKind::R945, member(Members945(4), "QueryW2GStateCorrections"), options(1, "7")),
                    " And Quorvel.FormW2G.FilerID in (7) "),
              4u);
    // No list, no clause; no limit on the list's length.
    EXPECT_EQ(CategoryStatement(ReportKind::R941, m941[0], options(0)).find("FilerID in"), std::string::npos);
    std::string longList;
    for (int i = 1; i <= 1200; ++i) longList += (i > 1 ? "," : "") + std::to_string(i);
    EXPECT_NE(CategoryStatement(ReportKind::R941, m941[0], options(0, longList)).find(longList + ") "), std::string::npos);
}

TEST(BalancingSql, SplitFormsStatementByReportProgramAndPass) {
    struct Case {
        ReportKind report;
        int progId;
        bool federal, state;
        std::string heading;
        std::vector<std::string> forms;  // "'Form1099R' as Level1 ... Box4Amt" pairs, in order
    };
    const Case cases[] = {
        {ReportKind::R941, 5, true, false, "FIT", {"'FormW2'|Quorvel.FormW2.Box2Amt"}},
        {ReportKind::R941, 5, false, true, "SIT", {"'FormW2'|Quorvel.FormW2.Box17Amt1"}},
        {ReportKind::R945, 6, true, false, "FIT", {"'Form1042S'|Quorvel.Form1042S.Box7Amt"}},
        {ReportKind::R945, 6, false, true, "SIT", {"'Form1042S'|Quorvel.Form1042S.Box22Amt"}},
        {ReportKind::R945, 4, true, false, "FIT",
         {"'Form1099R'|Quorvel.Form1099R.Box4Amt", "'Form1099Misc'|Quorvel.Form1099Misc.Box4Amt",
          "'Form1099Int'|Quorvel.Form1099Int.Box4Amt", "'FormW2G'|Quorvel.FormW2G.Box2Amt"}},
        {ReportKind::R945, 4, false, true, "SIT",
         {"'Form1099R'|Quorvel.Form1099R.Box10Amt", "'Form1099Misc'|Quorvel.Form1099Misc.Box16Amt",
          "'FormW2G'|Quorvel.FormW2G.Box14Amt"}},
        {ReportKind::R945, 5, true, false, "", {}},
        {ReportKind::R941, 5, false, false, "", {}},
    };
    for (const auto& c : cases) {
        SplitStatement s = SplitFormsStatement(c.report, c.progId, c.federal, c.state, "");
        SCOPED_TRACE(s.sql);
        EXPECT_EQ(s.heading, c.heading);
        EXPECT_EQ(count(s.sql, "SELECT "), c.forms.size());
        std::size_t at = 0;
        for (const auto& f : c.forms) {
            const std::string name = f.substr(0, f.find('|')), amount = f.substr(f.find('|') + 1);
            std::size_t p = s.sql.find("SELECT " + name + " as Level1,Quorvel.Filers.Pcode as Level2,", at);
            ASSERT_NE(p, std::string::npos) << name;
            EXPECT_EQ(s.sql.find("IsNull(" + amount + ",0) as C1 From ", p) > p, true) << amount;
            at = p + 1;
        }
    }
    SplitStatement w2 = SplitFormsStatement(ReportKind::R941, 5, true, false, "4,5");
    for (const char* f : {"Where IsNull(Quorvel.FormW2.Void,0) = 0", "and IsNull(Quorvel.FormW2.CorrectionParentID,0) > 0",
                          "and IsNull(Quorvel.FormW2.FormStatus,0) < 100",
                          "and IsNull(Quorvel.FormW2.TypeofCorrection,0) = 6 And Quorvel.Filers.FilerID in (4,5) ",
                          ",Quorvel.FormW2.RcpTin as Level3,Quorvel.FormW2.RcpAccount as Level4,"})
        EXPECT_NE(w2.sql.find(f), std::string::npos) << f;
    EXPECT_EQ(w2.sql.find("TaxYear"), std::string::npos);
}

}  // namespace
}  // namespace kel::reports::balancing
