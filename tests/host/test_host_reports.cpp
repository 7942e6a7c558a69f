// What a user sees of the control-totals and transaction reports through the real kelrpt on the
// demo database: the tagged W-2s, the selection texts that name the host's form, the current
// filer's heading, the tag sets' tables, the settings' filer, the 1042-S upload log, the page
// barcode, the 1099-MISC extra column and the state log and error modes of the transaction
// reports. What each run must print comes from the database (the sqlite3 shell).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// One printed band: its page and its visible controls' texts by label.
struct Band {
    int page = 0;
    std::string name;
    std::map<std::string, std::string> text;
};

class HostReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("kel_host_reports_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        demo_ = (dir_ / "demo.db").string();
        kel::test::Run r = runKelrpt({"db", "demo", demo_});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Every test works on its own copy of the demo database.
    void SetUp() override {
        db_ = (dir_ / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".db")).string();
        fs::copy_file(demo_, db_, fs::copy_options::overwrite_existing);
    }

    static std::string write(const std::string& name, const std::string& text) {
        std::string p = (dir_ / name).string();
        std::ofstream(p) << text;
        return p;
    }
    // One line per row, the columns joined by '|'.
    std::vector<std::string> query(const std::string& sql) const {
        std::string cmd = "sqlite3 '" + db_ + "' \"" + sql + "\" 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
        std::vector<std::string> rows;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        return rows;
    }
    long count(const std::string& sql) const { return std::stol(query(sql).at(0)); }

    static std::vector<Band> bands(const std::string& bandLog, const std::string& name = {}) {
        std::vector<Band> out;
        std::ifstream in(bandLog);
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json e = nlohmann::json::parse(line);
            Band b;
            b.page = e.value("page", 0);
            b.name = e.value("band", "");
            if (!name.empty() && b.name != name) continue;
            for (const auto& c : e["controls"]) b.text[c.value("label", "")] = c.value("text", "");
            out.push_back(b);
        }
        return out;
    }
    static std::string textOf(const Band& b, const std::string& label) {
        auto it = b.text.find(label);
        return it == b.text.end() ? std::string("<not shown>") : it->second;
    }

    // Runs a job record with the options before the command (headless: the previewer closes).
    kel::test::Run runJob(const std::string& job, const std::vector<std::string>& options, const std::string& bandLog) const {
        const std::string path = write("job.json", job);
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), options.begin(), options.end());
        for (const std::string& a : {std::string("run"), path, std::string("--db"), db_, std::string("--bandlog"), bandLog})
            args.push_back(a);
        fs::remove(bandLog);
        return runKelrpt(args);
    }
    std::string log(const std::string& name) const { return (dir_ / (name + ".jsonl")).string(); }

    static inline fs::path dir_;
    static inline std::string demo_;
    std::string db_;
};

std::string jobOf(int mode, int formType, long session = 0, const std::string& more = "") {
    return R"({"ReportMode":)" + std::to_string(mode) + R"(,"FormType":)" + std::to_string(formType) +
           R"(,"SessionID":)" + std::to_string(session) + R"(,"UseExtended":1,"ReportOrder":24,"PreviewMode":1)" + more + "}";
}

TEST_F(HostReports, TaggedW2sPrintInTheTaggedMode) {
    // The W-2 report asks for the payer type first; unanswered, it takes the first one, 1.
    const std::string filer = query("SELECT FilerID FROM FormW2 WHERE PayerType = 1 AND COALESCE(Void, 0) = 0 AND FormStatus < 100"
                                    " GROUP BY FilerID HAVING COUNT(*) >= 2 ORDER BY FilerID LIMIT 1")
                                  .at(0);
    const std::vector<std::string> forms = query("SELECT TaxRecID FROM FormW2 WHERE FilerID = " + filer);
    std::vector<std::string> tag = {"tags", "set", "20", "FormW2"};
    tag.insert(tag.end(), forms.begin(), forms.end());
    tag.insert(tag.end(), {"--db", db_});
    ASSERT_EQ(runKelrpt(tag).status, 0);

    const std::string bandLog = log("w2tagged");
    kel::test::Run r = runJob(jobOf(7, 20), {"--filer", filer}, bandLog);
    ASSERT_EQ(r.status, 0) << r.err;
    std::multiset<std::string> printed;  // the TINs' digits
    for (const Band& b : bands(bandLog, "?DETAILBAND")) {
        std::string digits;
        for (char ch : textOf(b, "?FORMW2:RCPTIN"))
            if (ch != '-') digits += ch;
        printed.insert(digits);
    }
    const std::vector<std::string> tins = query("SELECT RcpTIN FROM FormW2 WHERE FilerID = " + filer +
                                                " AND PayerType = 1 AND COALESCE(Void, 0) = 0 AND FormStatus < 100");
    EXPECT_EQ(printed, std::multiset<std::string>(tins.begin(), tins.end()));
}

// The selection texts that name the host's current form: the job's form type, in `run` and in
// `dispatch` (FORMBRWS takes the form type of --form-type).
TEST_F(HostReports, SelectionTextsNameTheJobsForm) {
    const std::string w2Filer = query("SELECT MIN(FilerID) FROM FormW2 WHERE PayerType = 1").at(0);
    const std::string miscFiler = query("SELECT MIN(FilerID) FROM Form1099Misc").at(0);
    struct Case {
        std::vector<std::string> command;
        const char* want;  // a regex of the whole selection text
    } cases[] = {
        {{"--filer", w2Filer, "run", write("w2.json", jobOf(3, 20))}, "All \\S+ W-2 Forms for this Filer"},
        {{"--filer", miscFiler, "run", write("misc.json", jobOf(6, 10))}, "All 1099-MISC forms for current Filer"},
        {{"--filer", w2Filer, "dispatch", "FORMBRWS", "3", "--form-type", "20"}, "All \\S+ W-2 Forms for this Filer"},
    };
    for (const Case& c : cases) {
        const std::string bandLog = log("selection");
        fs::remove(bandLog);
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        args.insert(args.end(), {"--db", db_, "--bandlog", bandLog});
        kel::test::Run r = runKelrpt(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto headers = bands(bandLog, "?PAGEHEADER");
        ASSERT_FALSE(headers.empty()) << c.want;
        EXPECT_TRUE(std::regex_match(textOf(headers[0], "?REPORTQUERY"), std::regex(c.want)))
            << textOf(headers[0], "?REPORTQUERY") << " is not " << c.want;
    }
}

// The current filer's heading: its TIN formatted by its type, its sub-key and its payer code,
// as every other filer's heading shows them.
TEST_F(HostReports, CurrentFilersHeadingFormatsItsTinAndSubKey) {
    const std::vector<std::string> row =
        query("SELECT F.FilerID, F.TIN, F.TinSubKey, F.PCode FROM Filers F WHERE F.TinType = 1 AND TRIM(COALESCE(F.TinSubKey, '')) <> ''"
              " AND COALESCE(F.Name2, '') = '' AND EXISTS (SELECT 1 FROM Form1099Misc M WHERE M.FilerID = F.FilerID AND M.FormStatus = 0"
              " AND COALESCE(M.Void, 0) = 0) ORDER BY F.FilerID LIMIT 1");
    ASSERT_EQ(row.size(), 1u) << "the demo has an EIN filer with a sub-key and pending 1099-MISC forms";
    std::vector<std::string> f;
    std::stringstream s(row[0]);
    for (std::string part; std::getline(s, part, '|');) f.push_back(part);
    f.resize(4);
    std::string expected = f[1].substr(0, 2) + "-" + f[1].substr(2) + " " + f[2];
    if (!f[3].empty()) expected += " (" + f[3] + ")";

    const std::string bandLog = log("heading");
    kel::test::Run r = runJob(jobOf(2, 10), {"--filer", f[0]}, bandLog);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto headers = bands(bandLog, "?PAGEHEADER");
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(textOf(headers[0], "?FLRLINE2"), expected);
}

TEST_F(HostReports, ATagSetTakesTheRecordsOfItsOwnTable) {
    const std::string w2 = query("SELECT MIN(TaxRecID) FROM FormW2").at(0);
    const std::string misc = query("SELECT MIN(TaxRecID) FROM Form1099Misc").at(0);
    const std::string filer = query("SELECT MIN(FilerID) FROM Filers").at(0);
    const std::string form = query("SELECT MIN(FormID) FROM SysForms").at(0);
    const std::string session = query("SELECT MIN(SysID) FROM Form4804").at(0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;  // on stdout (0) or stderr
    } cases[] = {
        {{"set", "20", "Filers", filer}, 1, "tag set 20 holds records of FormW2, not of Filers"},
        {{"set", "75", "FormW2", w2}, 1, "tag set 75 holds records of Filers, not of FormW2"},
        {{"set", "10", "FormW2", w2}, 1, "tag set 10 holds records of Form1099Misc, not of FormW2"},
        {{"set", "999", "Filers", filer}, 1, "tag set 999 holds no table's records"},
        {{"clear", "20", "Filers"}, 1, "tag set 20 holds records of FormW2, not of Filers"},
        {{"set", "20", "FormW2", w2}, 0, "tag set 20: 1 record tagged"},
        {{"set", "10", "Form1099Misc", misc}, 0, "tag set 10: 1 record tagged"},
        {{"set", "75", "Filers", filer}, 0, "tag set 75: 1 record tagged"},
        {{"set", "78", "SysForms", form}, 0, "tag set 78: 1 record tagged"},
        {{"set", "82", "Form4804", session}, 0, "tag set 82: 1 record tagged"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"tags"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--db", db_});
        kel::test::Run r = runKelrpt(args);
        EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << r.out << r.err;
    }

    // A tagged form that is deleted afterwards is still untagged by its ID.
    ASSERT_EQ(query("DELETE FROM FormW2 WHERE TaxRecID = " + w2).size(), 0u);
    kel::test::Run gone = runKelrpt({"tags", "clear", "20", "FormW2", w2, "--db", db_});
    EXPECT_EQ(gone.status, 0) << gone.err;
    EXPECT_EQ(gone.out, "tag set 20: 0 records tagged\n");
    // ... but never tagged again.
    EXPECT_EQ(runKelrpt({"tags", "set", "20", "FormW2", w2, "--db", db_}).status, 1);
}

// [Host] FilerID= is read as --filer is: 0 is no filer number, blanks around a number do not count.
TEST_F(HostReports, TheSettingsFilerIsReadAsTheOption) {
    const std::string filer = query("SELECT MAX(FilerID) FROM Form1099Misc WHERE FormStatus = 0 AND COALESCE(Void, 0) = 0").at(0);
    const std::string name = query("SELECT Name FROM Filers WHERE FilerID = " + filer).at(0);
    struct Case {
        std::vector<std::string> options;
        int status;
        const char* message;  // of a refusal
    } cases[] = {
        {{"--ini", write("zero.ini", "[Host]\nFilerID=0\n")}, 1, "[Host] FilerID=0 is not a filer number"},
        {{"--ini", write("minus.ini", "[Host]\nFilerID=-2\n")}, 1, "[Host] FilerID=-2 is not a filer number"},
        {{"--filer", "0"}, 2, "--filer needs a filer number"},
        {{"--ini", write("blanks.ini", "[Host]\nFilerID=  " + filer + "  \n")}, 0, ""},
        {{"--filer", " " + filer + " "}, 0, ""},
    };
    for (const Case& c : cases) {
        const std::string bandLog = log("settings");
        kel::test::Run r = runJob(jobOf(2, 10), c.options, bandLog);
        EXPECT_EQ(r.status, c.status) << c.options.back() << ": " << r.err;
        if (c.status != 0) {
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
            continue;
        }
        const auto headers = bands(bandLog, "?PAGEHEADER");
        ASSERT_FALSE(headers.empty()) << c.options.back();
        EXPECT_EQ(textOf(headers[0], "?FLRLINE1"), name) << c.options.back();
    }
}

// The 1042-S report of an upload log counts the forms that were uploaded: a voided one is left
// out, as every other form's report leaves it out.
TEST_F(HostReports, AnUploadLogOf1042SFormsLeavesOutAVoidedForm) {
    const std::vector<std::string> logs = query("SELECT DISTINCT UpLogID FROM Form1042S WHERE UpLogID IS NOT NULL ORDER BY 1");
    ASSERT_FALSE(logs.empty());
    ASSERT_GT(count("SELECT COUNT(*) FROM Form1042S WHERE UpLogID IS NOT NULL AND Void = 1"), 0) << "the demo uploads a voided 1042-S";
    for (const std::string& upLog : logs) {
        for (int mode : {14, 15}) {
            const char* column = mode == 14 ? "PrintUpLogID" : "UpLogID";
            const long kept = count(std::string("SELECT COUNT(*) FROM Form1042S WHERE ") + column + " = " + upLog +
                                    " AND COALESCE(Void, 0) = 0 AND NOT (FormStatus BETWEEN 100 AND 149)");
            const std::string bandLog = log("upload");
            runJob(jobOf(mode, 22, std::stol(upLog)), {}, bandLog);
            EXPECT_EQ(static_cast<long>(bands(bandLog, "?DETAILBAND").size()), kept) << "mode " << mode << ", log " << upLog;
        }
    }
}

// Every page of a control-totals report carries the job's barcode in its footer, the last one too;
// Form 8966's footer included.
TEST_F(HostReports, EveryPageCarriesTheBarcode) {
    const std::string session = query("SELECT MIN(XmitFormID) FROM Form1099Misc WHERE XmitFormID IS NOT NULL").at(0);
    const std::string filer = query("SELECT MIN(FilerID) FROM Form8966").at(0);
    struct Case {
        std::string job;
        std::vector<std::string> options;
    } cases[] = {
        {jobOf(46, 10, std::stol(session), R"(,"Barcode":"KEL1099MISC")"), {}},
        {jobOf(3, 38, 0, R"(,"Barcode":"KEL8966")"), {"--filer", filer}},
    };
    for (const Case& c : cases) {
        const std::string want = c.job.substr(c.job.find("KEL"), c.job.find('"', c.job.find("KEL")) - c.job.find("KEL"));
        const std::string bandLog = log("barcode");
        ASSERT_EQ(runJob(c.job, c.options, bandLog).status, 0) << want;
        std::set<int> pages, withBarcode;
        for (const Band& b : bands(bandLog)) {
            pages.insert(b.page);
            if (b.name == "?PAGEFOOTER" && textOf(b, "?TBARCODE") == want) withBarcode.insert(b.page);
        }
        ASSERT_GE(pages.size(), 2u) << want << ": a report of several pages";
        EXPECT_EQ(withBarcode, pages) << want;
    }
}

// The 1099-MISC extra amount column follows the settings file, in the control-totals report and
// in the transaction report alike.
TEST_F(HostReports, TheExtraAmountColumnFollowsTheSettings) {
    const std::string filer = query("SELECT MIN(FilerID) FROM Form1099Misc WHERE FormStatus = 0 AND COALESCE(Void, 0) = 0").at(0);
    const std::string importLog = query("SELECT MIN(B.ImpSessionID) FROM Ag1099Misc B").at(0);
    const std::string on = write("extra.ini", "[Preferences]\nShowXtraAmt1=1\nTitleXtraAmt1=Tips\n");
    const std::string off = write("noextra.ini", "[Preferences]\nShowXtraAmt1=0\nTitleXtraAmt1=Tips\n");
    struct Case {
        std::string job;
        const char* band;
        const char* label;
        const char* text;
    } cases[] = {
        {jobOf(2, 10), "?PAGEHEADER", "?HEADERXTRAAMT1", "Tips"},
        {jobOf(2, 10), "?REPORTTOTALS", "?TOTALSXTRAAMT1", "Tips"},
        {jobOf(36, 10, std::stol(importLog), R"(,"PrintTransactions":1)"), "?GRANDTOTALS", "?GRANDTOTALXTRAAMT1", "Aux 1 Box: Tips"},
        {jobOf(36, 10, std::stol(importLog), R"(,"PrintTransactions":1)"), "?DETAILBAND", "?PROMPTXTRAAMT1", "A1:"},
    };
    for (const Case& c : cases) {
        for (const std::string& ini : {on, off}) {
            const std::string bandLog = log("extra");
            ASSERT_EQ(runJob(c.job, {"--ini", ini, "--filer", filer}, bandLog).status, 0) << c.label;
            const auto printed = bands(bandLog, c.band);
            ASSERT_FALSE(printed.empty()) << c.band;
            const std::string shown = textOf(printed[0], c.label);
            if (ini == on) {
                EXPECT_NE(shown.find(c.text), std::string::npos) << c.label << ": " << shown;
            } else {
                EXPECT_EQ(shown, "<not shown>") << c.label;
            }
        }
    }
}

// A state filing log lists the forms of its own form type: a 1099-MISC row of the session whose
// form number is that of a 1099-R form does not bring that 1099-R's transaction in; the rows
// without an accounting date are transaction rows, never a form without any.
TEST_F(HostReports, TransactionModesListTheirOwnRows) {
    const std::string session = query("SELECT MIN(SessionID) FROM MagLogSt WHERE FormType = 10 AND AgRecSeq > 0").at(0);
    const std::string miscLog =
        query("SELECT MIN(MagLogID) FROM MagLogSt WHERE FormType = 10 AND SessionID = " + session).at(0);
    // A 1099-R transaction the session does not list, whose form number a 1099-MISC row lists.
    const std::vector<std::string> row = query(
        "SELECT B.ParentTaxRecID, B.SeqID FROM Ag1099R B JOIN Form1099R A ON A.TaxRecID = B.ParentTaxRecID WHERE NOT EXISTS"
        " (SELECT 1 FROM MagLogSt L WHERE L.SessionID = " + session +
        " AND L.TaxRecID = B.ParentTaxRecID AND L.AgRecSeq = B.SeqID) ORDER BY 1, 2 LIMIT 1");
    ASSERT_EQ(row.size(), 1u);
    const std::string form = row[0].substr(0, row[0].find('|')), seq = row[0].substr(row[0].find('|') + 1);
    ASSERT_EQ(query("INSERT INTO MagLogSt (MagLogID, SessionID, TaxRecID, AgRecSeq, FormType, StateAbbr) VALUES (" + miscLog +
                    ", " + session + ", " + form + ", " + seq + ", 10, 'NY')")
                  .size(),
              0u);
    struct Case {
        int mode, formType;
        std::string session;
        std::string rows;  // the SQL that counts the rows to list
    } cases[] = {
        {33, 14, session,
         "SELECT COUNT(*) FROM Form1099R A JOIN Ag1099R B ON B.ParentTaxRecID = A.TaxRecID WHERE B.ParentTaxRecID IN"
         " (SELECT L.TaxRecID FROM MagLogSt L WHERE L.SessionID = " + session + " AND L.FormType = 14 AND B.SeqID = L.AgRecSeq)"},
        {38, 14, "0",
         "SELECT COUNT(*) FROM Form1099R A JOIN Ag1099R B ON B.ParentTaxRecID = A.TaxRecID WHERE B.AcctgDate = 0 OR B.AcctgDate IS NULL"},
        {38, 19, "0",
         "SELECT COUNT(*) FROM FormW2G A JOIN AgW2G B ON B.ParentTaxRecID = A.TaxRecID WHERE B.AcctgDate = 0 OR B.AcctgDate IS NULL"},
    };
    for (const Case& c : cases) {
        const std::string bandLog = log("transactions");
        ASSERT_EQ(runJob(jobOf(c.mode, c.formType, std::stol(c.session), R"(,"PrintTransactions":1)"), {}, bandLog).status, 0);
        const long rows = count(c.rows);
        ASSERT_GT(rows, 0) << c.mode;
        EXPECT_EQ(static_cast<long>(bands(bandLog, "?DETAILBAND").size()), rows) << "mode " << c.mode << ", form " << c.formType;
    }
}

// A form that is not a master lends its own values to the first transaction line under it: every
// field the two records share, Form 1099-R's state and local tax withheld and Form W-2's Box 9
// among them.
TEST_F(HostReports, ANonMasterFormsFirstLineShowsItsOwnSharedAmounts) {
    struct Case {
        int formType;
        const char* form;
        std::vector<std::pair<std::string, std::string>> amounts;  // field, value as stored and shown
    } cases[] = {
        {14, "Form1099R", {{"Box12Amt", "12.34"}, {"Box15Amt", "15.67"}}},
        {20, "FormW2", {{"Box9Amt", "9.87"}}},
    };
    for (const Case& c : cases) {
        const std::string type = std::to_string(c.formType), table = c.form;
        const std::string session = query("SELECT MIN(SessionID) FROM MagLogSt WHERE FormType = " + type + " AND AgRecSeq > 0").at(0);
        const std::vector<std::string> form =
            query("SELECT A.TaxRecID FROM " + table + " A WHERE A.AgMaster = 0 AND EXISTS (SELECT 1 FROM MagLogSt L WHERE L.SessionID = " +
                  session + " AND L.FormType = " + type + " AND L.TaxRecID = A.TaxRecID AND L.AgRecSeq > 0) ORDER BY 1 LIMIT 1");
        ASSERT_EQ(form.size(), 1u) << table;
        // A TIN of the form alone, to find its lines by.
        std::string set = "RcpTIN = '987650001'";
        for (const auto& [field, value] : c.amounts) set += ", " + field + " = " + std::to_string(std::lround(std::stod(value) * 100));
        const std::vector<std::string> updated = query("UPDATE " + table + " SET " + set + " WHERE TaxRecID = " + form[0]);
        ASSERT_TRUE(updated.empty()) << table << ": " << updated.at(0);

        const std::string bandLog = log("nonmaster");
        ASSERT_EQ(runJob(jobOf(33, c.formType, std::stol(session), R"(,"PrintTransactions":1)"), {}, bandLog).status, 0);
        const std::vector<Band> all = bands(bandLog);
        const std::string upper = [&] {
            std::string u = table;
            for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return u;
        }();
        const std::string ag = "?AG" + upper.substr(4) + ":";
        bool found = false;
        for (std::size_t i = 0; i < all.size() && !found; ++i) {
            if (all[i].name != "?TAXRECID:HDR" || textOf(all[i], "?" + upper + ":RCPTIN") != "987-65-0001") continue;
            for (std::size_t k = i + 1; k < all.size(); ++k) {
                if (all[k].name != "?DETAILBAND") continue;
                for (const auto& [field, value] : c.amounts) {
                    std::string label = ag + field;
                    for (char& ch : label) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                    EXPECT_EQ(textOf(all[k], label), value) << table << " " << field;
                }
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << table << ": the form's lines";
    }
}

}  // namespace
}  // namespace kel::test
