// The import filer listing: the TIN labels, the filers a session touched, and the bands of a
// filer the session created (DETAIL2) and of one it only added to (DETAIL3).
#include <gtest/gtest.h>

#include "filing_fixture.h"
#include "reports/filing/imp_filer_report.h"

namespace kel::reports::filing {
namespace {

using dict::DataBuilder;

// The label follows the shape of the text: 12-3456789 is an EIN, 123-45-6789 an SSN, and nine
// digits without dashes or an empty text just a TIN, while "Applied for" counts as an EIN. The EIN
// type is named only for a created filer with a formatted EIN: 1 and 2 have their own names, 0 and
// 3 give "Standard", and the rest is "n/a".
TEST(ImpFilerTexts, TinLabelsAndEinTypes) {
    struct Case {
        const char* tin;
        bool created;
        rt::BYTE einType;
        const char* desc;
        const char* type;
    };
    const Case cases[] = {
        {"12-3456789", true, 1, "EIN:", "QI/WP/WT"}, {"12-3456789", true, 2, "EIN:", "NQI"},
        {"12-3456789", true, 0, "EIN:", "Standard"}, {"12-3456789", true, 3, "EIN:", "Standard"},
        {"12-3456789", false, 1, "EIN:", "n/a"},      {"123-45-6789", true, 1, "SSN:", "n/a"},
        {"Applied for", true, 1, "EIN:", "n/a"},      {"123456789", true, 1, "TIN:", "n/a"},
        {"", true, 1, "TIN:", "n/a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TinDescOf(c.tin), c.desc) << c.tin;
        // The cast to int makes the failure text show a number, since a byte would be written to
        // the stream as a character.
        EXPECT_EQ(TypeOfEINOf(c.created, c.tin, c.einType), c.type) << c.tin << " " << int(c.einType);
    }
}

// Holds four filers whose rows carry different import sessions, so that one listing shows both
// kinds of filer and also proves what must stay out of it.
class ImpFilerTest : public test::FilingDb {
protected:
    void SetUp() override {
        FilingDb::SetUp();
        DataBuilder b;
        b.begin();
        // Filer 1 existed before session 5 and got a department and a state ID from it; filer 2
        // was created by session 5; filer 3 was created by session 6; filer 4 has no session.
        b.add("Filers", {{"FilerID", std::int64_t{1}}, {"PCode", std::string("Z9")}, {"TIN", std::string("123456789")}, {"TinType", std::int64_t{2}},
                         {"Name", std::string("Old Filer")}});
        // EINType 2 is what makes this filer print as NQI. Allow941 is set and no other such flag
        // is, so the listing shows one ticked box beside an empty one.
        b.add("Filers", {{"FilerID", std::int64_t{2}}, {"PCode", std::string("A1")}, {"TIN", std::string("987654321")}, {"TinType", std::int64_t{1}},
                         {"EINType", std::int64_t{2}}, {"Name", std::string("New Filer")}, {"Email", std::string("tax@example.com")},
                         {"Allow941", std::int64_t{1}}, {"ImpSessionID", std::int64_t{5}}});
        // The stored TIN "A" is printed as "Applied for".
        b.add("Filers", {{"FilerID", std::int64_t{3}}, {"PCode", std::string("B1")}, {"TIN", std::string("A")}, {"ImpSessionID", std::int64_t{6}}});
        b.add("Filers", {{"FilerID", std::int64_t{4}}, {"PCode", std::string("C1")}, {"TIN", std::string("111223333")}});
        // This department has session 0 and must stay out of the session 5 listing, although its
        // filer is listed there.
        b.add("FilerDpt", {{"FilerID", std::int64_t{1}}, {"Dept", std::int64_t{0}}, {"DeptFull", std::string("Main")}, {"ImpSessionID", std::int64_t{0}}});
        b.add("FilerDpt", {{"FilerID", std::int64_t{1}}, {"Dept", std::int64_t{4}}, {"DeptFull", std::string("Branch 4")},
                           {"Contact", std::string("Kim")}, {"ImpSessionID", std::int64_t{5}}});
        b.add("FilerDpt", {{"FilerID", std::int64_t{2}}, {"Dept", std::int64_t{0}}, {"DeptFull", std::string("HQ")}, {"IsDefault", std::int64_t{1}},
                           {"ImpSessionID", std::int64_t{5}}});
        b.add("StFlrTbl", {{"FilerID", std::int64_t{1}}, {"StateAbbr", std::string("NV")}, {"StateID", std::string("NV-1")},
                           {"PercentSUTA", std::string("2.7000")}, {"ImpSessionID", std::int64_t{5}}});
        // This state ID belongs to session 6 while its filer was created by session 5. Filer 2 is
        // thus listed in full for session 5, without a state, and as merely touched for session 6.
        b.add("StFlrTbl", {{"FilerID", std::int64_t{2}}, {"StateAbbr", std::string("CA")}, {"StateID", std::string("CA-2")}, {"ImpSessionID", std::int64_t{6}}});
        b.commit();
    }

    // Prints the listing for one session: it collects the filer numbers, walks Filers in payer
    // code order and prints those in the set. PrintFilerLines takes no filer, so it must be called
    // while the file stands on the filer's record. The report is ended before it is returned, and
    // its band log is what the tests read.
    std::unique_ptr<re::Report> list(rt::LONG session) {
        std::set<rt::LONG> filers = LoadSessionFilers(session);
        auto report = re::Report::open("KelRpt$KelRpt037", "P18$REPORT");
        ImpFilerPrinter printer(*report, session);
        dict::File& f = dict::file("Filers");
        f.open();
        EXPECT_EQ(f.setStart("BY_PCODE"), 0);
        while (f.next() == 0)
            if (filers.count(static_cast<rt::LONG>(f.record().getLong("FilerID")))) printer.PrintFilerLines();
        f.close();
        report->endReport();
        return report;
    }
};

TEST_F(ImpFilerTest, SessionFilersComeFromAllThreeTables) {
    // Filer 2 comes in through its own row, filer 1 through its department and its state ID. Being
    // a set, the result holds filer 1 once.
    EXPECT_EQ(LoadSessionFilers(5), (std::set<rt::LONG>{1, 2}));
    EXPECT_EQ(LoadSessionFilers(6), (std::set<rt::LONG>{2, 3}));
    // Session 0 also picks up rows without any session: filer 4, which was added without one, and
    // filer 1.
    EXPECT_EQ(LoadSessionFilers(0), (std::set<rt::LONG>{1, 4}));
    EXPECT_TRUE(LoadSessionFilers(77).empty());
}

TEST_F(ImpFilerTest, CreatedAndTouchedFilersInPayerCodeOrder) {
    auto report = list(5);
    std::vector<std::string> seen;
    for (const std::string& b : bands(*report)) seen.push_back(b);
    // Filer 2 gives three bands (detail, contacts header, contact) and filer 1 five (the same
    // three plus state header and state ID). The assert stops the test here if the count is off,
    // because the lines below index into the list.
    ASSERT_EQ(seen.size(), 8u) << ::testing::PrintToString(seen);
    // rfind with position 0 tests for a prefix, so the rest of the band may change without
    // breaking this line. Filer 2 comes first because its payer code A1 sorts before Z9, although
    // its number is higher.
    EXPECT_EQ(seen[0].rfind("?DETAIL2 ?TINDESC=EIN: ?FLR:TIN=98-7654321 ?FLR:ESTABNO= ?TYPEOFEIN=NQI ", 0), 0u) << seen[0];
    EXPECT_NE(seen[0].find("?FLR:NAME=New Filer"), std::string::npos);
    EXPECT_NE(seen[0].find("?FLR:EMAIL=tax@example.com"), std::string::npos);
    EXPECT_NE(seen[0].find("?FLR:ALLOW941=[X] ?FLR:ALLOWCT1=[ ]"), std::string::npos) << seen[0];
    EXPECT_EQ(seen[1].substr(0, 12), "?CONTACTSHDR");
    EXPECT_EQ(seen[2].substr(0, 29), "?CONTACTS ?FDP:DEPTFULL=HQ ?F");
    EXPECT_EQ(seen[3], "?DETAIL3 ?FLR:PCODE:2=Z9 ?TINDESC:2=SSN: ?FLR:TIN:2=123-45-6789 ?FLR:NAME:2=Old Filer");
    EXPECT_EQ(seen[4].substr(0, 12), "?CONTACTSHDR");
    EXPECT_NE(seen[5].find("?FDP:DEPTFULL=Branch 4"), std::string::npos);  // not the department of no session
    EXPECT_EQ(seen[6].substr(0, 12), "?STATEFLRHDR");
    EXPECT_EQ(report->bandLog().entries().back().band, "?STATEFILERID");
    EXPECT_EQ(headerTexts(*report, "?REPORTTITLE"), std::vector<std::string>{"Import Session Log: 5"});
}

TEST_F(ImpFilerTest, AppliedForTinAndNoRowsOfOtherSessions) {
    auto report = list(6);
    std::vector<std::string> seen = bands(*report);
    // Filer 2 gives a detail and two state bands, and filer 3 a single detail. Neither has a
    // department row from session 6, so no contact bands appear.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].rfind("?DETAIL3 ?FLR:PCODE:2=A1 ?TINDESC:2=EIN: ?FLR:TIN:2=98-7654321", 0), 0u) << seen[0];
    EXPECT_EQ(seen[1].substr(0, 12), "?STATEFLRHDR");
    EXPECT_EQ(seen[2].substr(0, 13), "?STATEFILERID");
    EXPECT_EQ(seen[3].substr(0, 56), "?DETAIL2 ?TINDESC=EIN: ?FLR:TIN=Applied for ?FLR:ESTABNO");
    EXPECT_NE(seen[3].find("?TYPEOFEIN=n/a"), std::string::npos);
}

}  // namespace
}  // namespace kel::reports::filing
