// The totals of the balancing reports on hand-made rows, and the export
// file byte for byte, its name, and the folders it cannot be written to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/runtime/dates.h"
#include "platform/runtime/picture.h"
#include "reports/balancing/balancing_export.h"
#include "reports/balancing/balancing_totals.h"

namespace kel::reports::balancing {
namespace {

namespace fs = std::filesystem;

// Builds one total row. The amounts fill COLUMN from index 1 on, and the columns not given count
// as zero in the totals. The row code goes into LEVEL4 for a state row and into LEVEL3 for a
// federal one, matching AddStateRow and AddFederalRow, so the flag has to agree with the method
// the row is passed to.
Entry941 row941(const char* code, std::initializer_list<const char*> amounts, bool state = false) {
    Entry941 e;
    e.LEVEL1 = "123456789";
    (state ? e.LEVEL4 : e.LEVEL3) = code;
    int c = 1;
    for (const char* a : amounts) e.COLUMN[static_cast<std::size_t>(c++)] = rt::Decimal::parse(a);
    return e;
}
// A 945 row has a single amount, in COLUMN[1]. Its form and row kind are both contained in the
// code, so there is no column offset as with 941.
Entry945 row945(const char* code, const char* amount, bool state = false) {
    Entry945 e;
    (state ? e.LEVEL4 : e.LEVEL3) = code;
    e.COLUMN[1] = rt::Decimal::parse(amount);
    return e;
}
// Compares as text, so the two decimals and the sign are checked along with the value.
std::string at(const auto& table, int slot) { return table[static_cast<std::size_t>(slot)].value().toString(); }

TEST(BalancingTotals, Level941CorrectionsWithoutOriginals) {
    Totals941 t;
    // A federal 941 code is an offset: an amount lands in slot code + column. Code 24 with columns
    // 1 and 2 fills slots 25 and 26, and code 32 below fills 33 and 34.
    t.AddFederalRow(row941("24", {"1000.00", "100.00"}));  // old values filed before
    t.AddFederalRow(row941("32", {"900.00", "80.00"}));    // new values
    t.AddFederalRow(row941("40", {"0.00", "10.00"}));
    t.AddFederalRow(row941("48", {"0.00", "15.00"}));
    // The differences exist only after this call. It subtracts old from new per column: slot 17 =
    // slot 33 - slot 25 = 900.00 - 1000.00, and slot 58 = slot 50 - slot 42 = 15.00 - 10.00.
    t.FinishLevelTotals(false);
    EXPECT_EQ(at(t.BoxTotal1, 1), "0.00");
    EXPECT_EQ(at(t.BoxTotal1, 17), "-100.00");  // Corr Difference filed Before, column 1
    EXPECT_EQ(at(t.BoxTotal1, 18), "-20.00");
    EXPECT_EQ(at(t.BoxTotal1, 58), "5.00");     // filed On or After, column 2
    EXPECT_EQ(at(t.BoxTotalT, 18), "-20.00");
    EXPECT_EQ(at(t.BoxTotalG, 58), "5.00");
    EXPECT_EQ(at(t.BoxTotal2, 2), "0.00");      // Default: originals only
    // A negative amount is shown in parentheses and padded on the left to the picture's 19
    // positions: 12 spaces and 7 characters.
    EXPECT_EQ(rt::formatPicture("N(19.2)", t.BoxTotal1[18].value()), "            (20.00)");
}

TEST(BalancingTotals, Totals941DefaultAndComprehensive) {
    for (bool comprehensive : {false, true}) {
        Totals941 t;
        t.AddFederalRow(row941("0", {"500.00", "50.00"}));
        t.AddFederalRow(row941("8", {"100.00", "10.00"}));
        t.AddFederalRow(row941("24", {"0", "30.00"}));
        t.AddFederalRow(row941("32", {"0", "20.00"}));
        t.FinishLevelTotals(comprehensive);
        // a second level block of the same EIN
        t.BoxTotal1 = {};
        // FinishLevelTotals leaves BoxTotal1 filled, so the caller clears it between level blocks.
        // BoxTotalT, BoxTotal2 and BoxTotalG are not cleared and run on: column 2 of the originals
        // becomes 50.00 + 2.00 = 52.00.
        t.AddFederalRow(row941("0", {"1.00", "2.00"}));
        t.FinishLevelTotals(comprehensive);
        EXPECT_EQ(at(t.BoxTotalT, 2), "52.00");
        // Comprehensive: originals + late originals + both differences (column 2: 52 + 10 - 10).
        EXPECT_EQ(at(t.BoxTotal2, 2), "52.00");
        // Only column 1 tells the two modes apart: 500.00 + 1.00 by default, and 100.00 of late
        // originals on top when comprehensive. In column 2 the late 10.00 and the difference of
        // -10.00 cancel out.
        EXPECT_EQ(at(t.BoxTotal2, 1), comprehensive ? "601.00" : "501.00");
        // The second block has no corrections, and finishing it must not add the first block's
        // difference again: 20.00 - 30.00 is counted once.
        EXPECT_EQ(at(t.BoxTotalT, 18), "-10.00");
        EXPECT_EQ(at(t.BoxTotalG, 18), "-10.00");
    }
}

TEST(BalancingTotals, State941RowsUseTheirCodeAsSlot) {
    Totals941 t;
    // A state code is the slot itself, with no column added: code 1 is slot 1, where a federal row
    // needs code 0 and column 1 to reach it. Codes 25 and 33 are therefore the old and new values
    // behind the difference in slot 17.
    t.AddStateRow(row941("1", {"11.00"}, true));
    t.AddStateRow(row941("25", {"50.00"}, true));
    t.AddStateRow(row941("33", {"40.00"}, true));
    t.FinishLevelTotals(true);
    EXPECT_EQ(at(t.BoxTotal1, 1), "11.00");
    EXPECT_EQ(at(t.BoxTotal1, 17), "-10.00");
    // Comprehensive net of column 1: 11.00 original plus the difference 40.00 - 50.00.
    EXPECT_EQ(at(t.BoxTotal2, 1), "1.00");
    // A state row carries one amount, so the neighbouring slots and the other columns of the same
    // row kinds stay at zero.
    for (int s : {2, 3, 10, 18, 26, 34}) EXPECT_EQ(at(t.BoxTotal1, s), "0.00") << s;
}

TEST(BalancingTotals, RowsOutsideTheTablesAreRefused) {
    Totals941 t;
    // Eight row kinds of eight columns take slots 1 to 64. Code 57 would put column 8 at 57 + 8 =
    // 65, one past the end, although its column 1 would still land inside at 58.
    EXPECT_THROW(t.AddFederalRow(row941("57", {"1.00"})), kel::Error);
    EXPECT_THROW(t.AddStateRow(row941("65", {"1.00"}, true)), kel::Error);
    // A code that is not a number is refused as well, not read as 0, which would be a valid
    // federal 941 code.
    EXPECT_THROW(t.AddFederalRow(row941("x", {"1.00"})), kel::Error);
    Totals945 u;
    EXPECT_THROW(u.AddFederalRow(row945("50", "1.00")), kel::Error);
    // Code 0 is valid for 941, where the column is added to it, but not for 945, where the code is
    // the slot and slots start at 1.
    EXPECT_THROW(u.AddFederalRow(row945("0", "1.00")), kel::Error);
    EXPECT_THROW(u.AddFederalRow(row945("", "1.00")), kel::Error);
}

TEST(BalancingTotals, Slot941OverflowIsRefusedNotWrapped) {
    Totals941 t;
    t.AddFederalRow(row941("0", {"99999999999.99"}));
    t.FinishLevelTotals(false);
    t.BoxTotal1 = {};
    // The cleared level table has room for 0.01, so the overflow comes from a running total:
    // 99999999999.99 + 0.01 needs one more digit. It is raised while the row is added, before
    // FinishLevelTotals.
    EXPECT_THROW(t.AddFederalRow(row941("0", {"0.01"})), rt::DecimalOverflow);
    // The refused addition leaves the EIN total at its previous value.
    EXPECT_EQ(at(t.BoxTotalT, 1), "99999999999.99");
}

// A 1099-R original of 100.00 and a 1099-MISC original of 50.00; a 1099-R correction filed
// before the cutoff from 100.00 to 80.00.
TEST(BalancingTotals, Forms945OriginalsAndACorrectionBeforeTheCutoff) {
    Totals945 t;
    t.AddFederalRow(row945("2", "100.00"));
    t.AddFederalRow(row945("3", "50.00"));
    // Adds the forms of the level into the row total: slot 13 = 100.00 + 50.00.
    t.FinishLevelTotals945();
    EXPECT_EQ(at(t.BoxTotal1, 2), "100.00");
    EXPECT_EQ(at(t.BoxTotal1, 3), "50.00");
    EXPECT_EQ(at(t.BoxTotal1, 13), "150.00");  // Orig.Total
    t.BoxTotal1 = {};
    // Codes 28 and 32 are the old and new value of the 1099-R, whose original has code 2.
    // RowTotalSlot945 sends them to totals 16 and 17, and the net correction 80.00 - 100.00
    // appears in slot 10 for the form and in slot 15 for the row.
    t.AddFederalRow(row945("28", "100.00"));
    t.AddFederalRow(row945("32", "80.00"));
    t.FinishLevelTotals945();
    EXPECT_EQ(at(t.BoxTotal1, 16), "100.00");
    EXPECT_EQ(at(t.BoxTotal1, 17), "80.00");
    EXPECT_EQ(at(t.BoxTotal1, 10), "-20.00");  // R Net Corr.
    EXPECT_EQ(at(t.BoxTotal1, 15), "-20.00");
    EXPECT_EQ(rt::formatPicture("N(26.2)", t.BoxTotal1[10].value()), std::string(19, ' ') + "(20.00)");
    for (bool comprehensive : {false, true}) {
        // Both modes start from a copy of the same level totals, so the EIN step runs once on each
        // copy and the second mode does not build on the first one's results.
        Totals945 e = t;
        e.FinishEinTotals945(comprehensive);
        EXPECT_EQ(at(e.BoxTotalT, 21), "150.00");
        EXPECT_EQ(at(e.BoxTotalT, 23), "-20.00");
        EXPECT_EQ(at(e.BoxTotalT, 24), "100.00");
        EXPECT_EQ(at(e.BoxTotalT, 25), "80.00");
        // The order of forms in BoxTotal2 differs from the row codes: 1099-MISC is slot 2 here but
        // code 3 above, and 1099-R is slot 3 here but code 2.
        EXPECT_EQ(at(e.BoxTotal2, 2), "50.00");                             // 1099-MISC
        // The correction counts only in comprehensive mode: 100.00 - 20.00 = 80.00, which lowers
        // the total in slot 5 from 150.00 to 130.00.
        EXPECT_EQ(at(e.BoxTotal2, 3), comprehensive ? "80.00" : "100.00");  // 1099-R
        EXPECT_EQ(at(e.BoxTotal2, 5), comprehensive ? "130.00" : "150.00");
        EXPECT_EQ(at(e.BoxTotalG, 21), "150.00");
        EXPECT_EQ(at(e.BoxTotalG, 10), "-20.00");
    }
}

TEST(BalancingTotals, RowTotalSlotsOf945) {
    struct Case {
        int code, slot;
    };
    // Tests both ends of the six runs of four codes, then codes next to or between the runs, which
    // return slot 0, meaning that they belong to no row total.
    const Case cases[] = {{1, 13}, {4, 13}, {5, 14}, {8, 14}, {26, 16}, {29, 16}, {30, 17}, {33, 17},
                          {35, 47}, {38, 47}, {39, 48}, {42, 48}, {9, 0}, {25, 0}, {34, 0}, {43, 0}};
    for (const auto& c : cases) EXPECT_EQ(RowTotalSlot945(c.code), c.slot) << c.code;
}

// ---- export ---------------------------------------------------------------------------------

struct TempFolder {
    fs::path path;
    TempFolder() {
        // The process id keeps parallel test processes apart, and the counter keeps apart the
        // folders within one process. Anything left under the same name is removed first, because
        // several tests require the folder to start empty.
        path = fs::temp_directory_path() / ("kel-balexport-" + std::to_string(getpid()) + "-" + std::to_string(++n));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // The tests declare the folder before the BalancingExport object. Locals are destroyed in
    // reverse order, so the export object still has its folder when its destructor runs.
    ~TempFolder() { fs::remove_all(path); }
    std::string folder() const { return path.string() + "/"; }
    static inline int n = 0;
};

// Binary mode keeps the bytes of the line ends as written. A file that cannot be opened gives an
// empty string, so a missing export fails the comparison instead of throwing.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BalancingExport, FileNameOfACutoffDayAndTheRunsDayAndTime) {
    const rt::LONG cutoff = rt::dayNumber(2009, 12, 31), today = rt::dayNumber(2010, 10, 15);
    const rt::LONG now = rt::clockNumber(14, 5, 33);
    EXPECT_EQ(ExportFileName("/exports/", 5, true, cutoff, today, now),
              "/exports/941 Federal Balancing Report CD 12-31-2009 10-15-2010 14-05-33.XLS");
    // A folder without a final slash gets one, and the parts of the time are padded to two digits.
    // Program 4 adds the 1099 text and program 6 the 1042-S text, both under 945.
    EXPECT_EQ(ExportFileName("/exports", 4, false, cutoff, today, rt::clockNumber(9, 5, 3)),
              "/exports/945 1099 State Balancing Report CD 12-31-2009 10-15-2010 09-05-03.XLS");
    EXPECT_EQ(ExportFileName("/e/", 6, true, cutoff, today, now), "/e/945 1042-S Federal Balancing Report CD 12-31-2009 10-15-2010 14-05-33.XLS");
    // A program number without a text of its own still gives a name, which then begins with the
    // space before "Federal".
    EXPECT_EQ(ExportFileName("/e/", 3, true, cutoff, today, now), "/e/ Federal Balancing Report CD 12-31-2009 10-15-2010 14-05-33.XLS");
}

// The two flags decide how many lines a detail block has: without comprehensive just "Original",
// with it five lines, and with FILEDORIGINALS as well eight, the corrections being split into
// those filed before and those filed on or after the cutoff.
BalRptJobParms exportParms(const std::string& folder, int comprehensive, int filed) {
    BalRptJobParms p;
    p.GENEXPORTFILE = 1;
    p.GENFILEPATH = folder;
    p.CUTOFFDATE = rt::dayNumber(2009, 12, 31);
    p.ISCOMPREHENSIVE = static_cast<rt::BYTE>(comprehensive);
    p.FILEDORIGINALS = static_cast<rt::BYTE>(filed);
    return p;
}

// The expected line is padded with empty cells to the full count, because the export writes short
// lines at full width too: one text in 12 columns is followed by 11 tabs. The line ends in CR LF.
// 941 uses 12 columns (4 texts, 8 amounts), 945 uses 9 (4 texts, 5 amounts).
std::string cells(std::initializer_list<std::string> f, std::size_t count) {
    std::vector<std::string> v(f);
    v.resize(count);
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "\t" : "") + v[i];
    return s + "\r\n";
}
std::string money(const char* a) { return rt::formatPicture("N$(19.2)", rt::Decimal::parse(a)); }

TEST(BalancingExport, Federal941FileByteForByte) {
    TempFolder dir;
    BalancingExport x(ReportKind::R941, 5, exportParms(dir.folder(), 1, 0));
    // Create returns an empty string on success and a message otherwise. It also writes the cutoff
    // date line, which is why that line heads the expected text without a call for it here.
    ASSERT_EQ(x.Create(true, rt::dayNumber(2010, 10, 15), rt::clockNumber(14, 5, 33)), "");
    Totals941 t;
    t.AddFederalRow(row941("0", {"1000.00", "100.00"}));
    t.AddFederalRow(row941("24", {"0", "100.00"}));
    t.AddFederalRow(row941("32", {"0", "80.00"}));
    t.FinishLevelTotals(true);
    // In the federal pass the second member is the department. It is printed in the third column,
    // and the second column, meant for the state, stays empty.
    ExportGroup g{"12-3456789", "7", ""};
    x.Heading("Acme Payroll 12-3456789");
    x.ColumnHeader();
    x.DetailLines(g, t);
    x.GroupTotals(g, t);
    x.NetTotals(g, t);
    x.GrandTotals(g, t);
    // The file is read only after Close has succeeded, as an export that is not closed leaves no
    // file.
    ASSERT_EQ(x.Close(), "");
    const std::string name = dir.folder() + "941 Federal Balancing Report CD 12-31-2009 10-15-2010 14-05-33.XLS";
    EXPECT_EQ(x.federalName(), name);
    const std::string z = money("0");
    auto amounts = [&](const char* a1, const char* a2) {
        return std::vector<std::string>{money(a1), money(a2), z, z, z, z, z, z};
    };
    auto line = [&](const std::string& c1, const std::string& c3, const std::string& c4, std::vector<std::string> a) {
        std::string s = c1 + "\t\t" + c3 + "\t" + c4;
        for (auto& v : a) s += "\t" + v;
        return s + "\r\n";
    };
    std::string want = cells({"Cutoff Date = 12-31-2009"}, 12) + cells({"Acme Payroll 12-3456789"}, 12) +
                       cells({"FEIN", "", "Department", "Type", "Amt 1", "Amt 2", "Amt 3", "Amt 4", "Amt 5", "Amt 6", "Amt 7", "Amt 8"}, 12);
    // One level block under one EIN makes the level, EIN and grand totals equal, so the same five
    // lines repeat under three captions. "TOTALS" only marks the place of the single net line and
    // is not a text of the file.
    for (const char* third : {"7", "EIN Totals ", "TOTALS", "Grand Totals "}) {
        if (std::string(third) == "TOTALS") {
            // Net of column 2: 100.00 original + 0 late + (80.00 - 100.00) = 80.00.
            want += line("12-3456789", "Totals", "", amounts("1000.00", "80.00"));
            continue;
        }
        want += line("12-3456789", third, "Original", amounts("1000.00", "100.00"));
        want += line("12-3456789", third, "Late Original", amounts("0", "0"));
        want += line("12-3456789", third, "Corr Old Val.", amounts("0", "100.00"));
        want += line("12-3456789", third, "Corr New Val.", amounts("0", "80.00"));
        want += line("12-3456789", third, "Corr Difference ", amounts("0", "-20.00"));
    }
    EXPECT_EQ(slurp(name), want);
    EXPECT_EQ(money("-20.00"), "           $(20.00)");
    EXPECT_EQ(money("0"), "              $0.00");
}

TEST(BalancingExport, State941AndFiledOnlyLabelsAnd945Columns) {
    TempFolder dir;
    {
        BalancingExport x(ReportKind::R941, 5, exportParms(dir.folder(), 1, 1));
        ASSERT_EQ(x.Create(false, 80000, 1), "");
        Totals941 t;
        t.AddStateRow(row941("1", {"12.00"}, true));
        t.FinishLevelTotals(true);
        // In the state pass the second member is the state and the third the department, so both
        // columns are filled.
        ExportGroup g{"12-3456789", "NY", "3"};
        x.StateLine("NY");
        x.ColumnHeader();
        x.DetailLines(g, t);
        x.NetTotals(g, t);
        ASSERT_EQ(x.Close(), "");
        const std::string text = slurp(x.stateName());
        const std::string z = money("0");
        // State rows have one amount, headed "W2". The seven amount columns after it stay blank
        // but keep their tabs, so the line is still 12 cells wide.
        std::string want = cells({"Cutoff Date = 12-31-2009"}, 12) + cells({"NY"}, 12) +
                           cells({"FEIN", "STATE", "Department", "Type", "W2"}, 12);
        const char* labels[] = {"Original", "Late Original", "Corr Old Val. filed Before", "Corr New Val. filed Before",
                                "Corr Difference filed Before", "Corr Old Val. filed On or After",
                                "Corr New Val. filed On or After", "Corr Difference filed On or After"};
        for (const char* l : labels) want += cells({"12-3456789", "NY", "3", l, std::string(l) == "Original" ? money("12.00") : z}, 12);
        want += cells({"12-3456789", "NY", "Totals", "", money("12.00")}, 12);
        EXPECT_EQ(text, want);
        EXPECT_NE(x.stateName().find("941 State Balancing Report CD 12-31-2009 "), std::string::npos);
    }
    for (int prog : {4, 6}) {
        BalancingExport x(ReportKind::R945, prog, exportParms(dir.folder(), 0, 0));
        ASSERT_EQ(x.Create(true, 80000, 100 * 3600 + 1), "");
        Totals945 t;
        t.AddFederalRow(row945("2", "100.00"));
        t.AddFederalRow(row945("3", "50.00"));
        t.FinishLevelTotals945();
        // Runs after the level totals and before the lines are written, since the EIN and net
        // lines need the EIN step's results.
        t.FinishEinTotals945(false);
        ExportGroup g{"12-3456789", "1", ""};
        x.ColumnHeader();
        x.DetailLines(g, t);
        x.GroupTotals(g, t);
        x.NetTotals(g, t);
        ASSERT_EQ(x.Close(), "");
        std::string want = cells({"Cutoff Date = 12-31-2009"}, 9);
        if (prog == 4) {
            want += cells({"FEIN", "", "Department", "Type", "1099 Int", "1099 Misc", "1099 R", "W-2G", "Totals"}, 9);
            // The amount columns follow the header, not the row codes: code 2 (100.00) is printed
            // third under 1099 R, and code 3 (50.00) second under 1099 Misc.
            want += cells({"12-3456789", "", "1", "Original", money("0"), money("50.00"), money("100.00"), money("0"), money("150.00")}, 9);
            want += cells({"12-3456789", "", "EIN Totals ", "Original", money("0"), money("50.00"), money("100.00"), money("0"), money("150.00")}, 9);
            want += cells({"12-3456789", "", "Totals ", "", money("0"), money("50.00"), money("100.00"), money("0"), money("150.00")}, 9);
        } else {
            want += cells({"FEIN", "", "Department", "Type", "", "", "", "1042-S", "Totals"}, 9);
            // Program 6 blanks the first three form columns but not the total, so "Totals" still
            // shows the 150.00 of the two rows whose own columns are empty.
            want += cells({"12-3456789", "", "1", "Original", "", "", "", money("0"), money("150.00")}, 9);
            want += cells({"12-3456789", "", "EIN Totals ", "Original", "", "", "", money("0"), money("150.00")}, 9);
            want += cells({"12-3456789", "", "Totals ", "", "", "", "", money("0"), money("150.00")}, 9);
        }
        EXPECT_EQ(slurp(x.federalName()), want) << prog;
    }
}

TEST(BalancingExport, TextsAreCutAtTheirWidthAndTabsCannotShiftColumns) {
    TempFolder dir;
    BalancingExport x(ReportKind::R941, 5, exportParms(dir.folder(), 0, 0));
    ASSERT_EQ(x.Create(true, 80000, 1), "");
    x.Heading(std::string(60, 'H'));
    Totals941 t;
    // The department is cut to 25 characters and its tab becomes a space; a tab left in would
    // start a new cell and move the amounts one column to the right. No rows were added, yet the
    // "Original" line is still written.
    x.DetailLines({"12-3456789", "Dept\tWith a tab and a long name", ""}, t);
    ASSERT_EQ(x.Close(), "");
    const std::string text = slurp(x.federalName());
    EXPECT_NE(text.find("\r\n" + std::string(50, 'H') + "\t\t"), std::string::npos);
    EXPECT_NE(text.find("\t\tDept With a tab and a lon\tOriginal\t"), std::string::npos) << text;
}

TEST(BalancingExport, TextsAreCutByCharactersNeverInsideOne) {
    TempFolder dir;
    BalancingExport x(ReportKind::R941, 5, exportParms(dir.folder(), 0, 0));
    ASSERT_EQ(x.Create(true, 80000, 1), "");
    // 26 x "\u00e9" (2 bytes each) is 52 bytes: 25 of them fill 50; "\u20ac" (3 bytes) would start at byte 24 of 25.
    std::string heading;
    for (int i = 0; i < 26; ++i) heading += "\xC3\xA9";
    x.Heading(heading);
    Totals941 t;
    // The limit counts bytes. The heading's cut at 50 falls between two characters anyway, so this
    // is the case that shows a split: the 3-byte character would take bytes 24 to 26, so it is
    // dropped whole, and the "x" after it does not move up.
    x.DetailLines({"12-3456789", std::string(23, 'D') + "\xE2\x82\xAC" + "x", ""}, t);
    ASSERT_EQ(x.Close(), "");
    const std::string text = slurp(x.federalName());
    EXPECT_NE(text.find("\r\n" + heading.substr(0, 50) + "\t\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t" + std::string(23, 'D') + "\tOriginal\t"), std::string::npos) << text;
}

TEST(BalancingExport, AnAmountWiderThanItsPictureEndsTheRunAndLeavesNoFile) {
    struct Case {
        const char* amount;
        bool fits;
    } cases[] = {
        {"-1234567890123.00", true},     // "$(1234567890123.00)": the 19 positions, without grouping
        {"-12345678901234.00", false},   // 20 positions
        {"-999999999999999.99", false},  // the widest the totals hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        TempFolder dir;
        {
            // The object lives in an inner block so that its destructor, which removes the
            // unfinished file, has run before the folder is checked below.
            BalancingExport x(ReportKind::R945, 4, exportParms(dir.folder(), 0, 0));
            ASSERT_EQ(x.Create(true, 80000, 1), "");
            Totals945 t;
            t.AddFederalRow(row945("2", c.amount));
            t.FinishLevelTotals945();
            ExportGroup g{"12-3456789", "1", ""};
            if (c.fits) {
                x.DetailLines(g, t);
                ASSERT_EQ(x.Close(), "");
                // The tabs on both sides show that the amount fills its cell exactly, with no
                // padding and nothing cut off.
                EXPECT_NE(slurp(x.federalName()).find("\t$(1234567890123.00)\t"), std::string::npos);
                continue;
            }
            // The totals accept these amounts; the picture is what cannot hold them, so the
            // exception comes only when the line is written.
            EXPECT_THROW(x.DetailLines(g, t), rt::DecimalOverflow);
        }
        EXPECT_TRUE(fs::is_empty(dir.path));
    }
}

TEST(BalancingExport, TextsASpreadsheetWouldComputeAreWrittenAsTexts) {
    TempFolder dir;
    BalancingExport x(ReportKind::R941, 5, exportParms(dir.folder(), 0, 0));
    ASSERT_EQ(x.Create(false, 80000, 1), "");
    x.Heading("=2+3");
    x.StateLine("@SUM(A1:A9)");
    Totals941 t;
    t.AddStateRow(row941("1", {"12.00"}, true));
    t.FinishLevelTotals(false);
    // An apostrophe is put before a text that begins with =, @, - or +, in the group columns as
    // well as in headings. An equals sign further in, as in the last heading, changes nothing, and
    // the amount cell is written as usual.
    x.DetailLines({"-12-3456789", "+NY", "=HYPERLINK(\"http://x\")"}, t);
    x.Heading("A=B stays");
    ASSERT_EQ(x.Close(), "");
    const std::string want = cells({"Cutoff Date = 12-31-2009"}, 12) + cells({"'=2+3"}, 12) + cells({"'@SUM(A1:A9)"}, 12) +
                             cells({"'-12-3456789", "'+NY", "'=HYPERLINK(\"http://x\")", "Original", money("12.00")}, 12) +
                             cells({"A=B stays"}, 12);
    EXPECT_EQ(slurp(x.stateName()), want);
}

TEST(BalancingExport, NoExportAskedWritesNothingAndAFileIsWrittenOncePerPass) {
    TempFolder dir;
    BalRptJobParms p = exportParms(dir.folder(), 0, 0);
    p.GENEXPORTFILE = 0;
    BalancingExport off(ReportKind::R941, 5, p);
    // An empty result does not prove that a file is open: it is also the answer when no export was
    // asked for. The later calls then do nothing, and the file name stays empty.
    EXPECT_EQ(off.Create(true, 80000, 1), "");
    off.Heading("x");
    EXPECT_EQ(off.Close(), "");
    EXPECT_TRUE(fs::is_empty(dir.path));
    EXPECT_EQ(off.federalName(), "");
}

TEST(BalancingExport, FoldersItCannotWriteToAreAMessageAndNoFile) {
    TempFolder dir;
    struct Case {
        std::string folder;
        std::string message;
    };
    const Case cases[] = {
        {dir.folder() + "missing/", "could not be written"},
    };
    for (const auto& c : cases) {
        BalancingExport x(ReportKind::R945, 4, exportParms(c.folder, 0, 0));
        const std::string m = x.Create(true, 80000, 1);
        EXPECT_NE(m.find(c.message), std::string::npos) << m;
        EXPECT_NE(m.find("File: " + c.folder), std::string::npos) << m;
        EXPECT_FALSE(x.writing());
        // After a failed Create the object ignores further lines, and Close returns an empty
        // string, so the failure is reported once, by Create.
        x.Heading("ignored");
        EXPECT_EQ(x.Close(), "");
        EXPECT_EQ(x.federalName(), "");
    }
    if (geteuid() != 0) {  // root writes into read-only folders
        fs::create_directories(dir.path / "ro");
        fs::permissions(dir.path / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        BalancingExport x(ReportKind::R941, 5, exportParms(dir.folder() + "ro/", 0, 0));
        EXPECT_NE(x.Create(true, 80000, 1).find("could not be written"), std::string::npos);
        // Gives the owner write permission back, so that the folder's cleanup can delete whatever
        // is in it.
        fs::permissions(dir.path / "ro", fs::perms::owner_all);
    }
    // The count includes the "ro" folder itself, which is made only when the test is not run as
    // root. The "missing" folder must not have been created by the export.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), geteuid() != 0 ? 1 : 0);
}

TEST(BalancingExport, BothPassesWriteTheirFilesAndAnUnfinishedRunLeavesNone) {
    TempFolder dir;
    {
        BalancingExport x(ReportKind::R941, 5, exportParms(dir.folder(), 0, 0));
        ASSERT_EQ(x.Create(true, 80000, 1), "");
        x.Heading("federal");
        // Starting the state pass does not drop the federal file: both stay pending in the same
        // object until one Close completes them, or its destructor removes them.
        ASSERT_EQ(x.Create(false, 80000, 1), "");
        x.Heading("state");
        // no Close: the run ended before it printed everything
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
    BalancingExport x(ReportKind::R941, 5, exportParms(dir.folder(), 0, 0));
    ASSERT_EQ(x.Create(true, 80000, 1), "");
    x.Heading("federal");
    ASSERT_EQ(x.Create(false, 80000, 1), "");
    x.Heading("state");
    ASSERT_EQ(x.Close(), "");
    // Both passes got the same day and time, so only the words Federal and State keep the second
    // file from replacing the first.
    EXPECT_NE(x.federalName(), x.stateName());
    EXPECT_NE(slurp(x.federalName()).find("\r\nfederal\t"), std::string::npos);
    EXPECT_NE(slurp(x.stateName()).find("\r\nstate\t"), std::string::npos);
}

}  // namespace
}  // namespace kel::reports::balancing
