// What a reader of the main job's PDFs gets back as text: for every control the band log lists,
// pdftotext of its page holds the control's text. Run on the demo database and on a copy whose
// filers and recipients hold what payroll imports carry: 40-character upper-case company names,
// 35-character street lines, 20-character account numbers, accented and other Latin letters and
// a few CJK names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/run_kelrpt.h"

namespace kel::test {
namespace {

namespace fs = std::filesystem;

// Runs of blanks, tabs and line ends become one blank; none at either end.
std::string folded(const std::string& s) {
    std::string out;
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// pdftotext reads a gap of two blanks or more inside one text as a break between columns and may
// put the parts on other lines: each part of a control's text is looked for by itself.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::string piece;
    const auto keep = [&] {
        if (!folded(piece).empty()) out.push_back(folded(piece));
        piece.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            keep();
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        } else {
            piece += text[i];
        }
    }
    keep();
    return out;
}

// The long values, cut by characters to their lengths by the SQL itself (substr counts letters).
// Each row takes one of the lists' entries by its row number, so every report shows several.
const char* const kLongData = R"SQL(
UPDATE Filers SET
  Name = substr(CASE FilerID % 4
    WHEN 0 THEN 'ŁUKASZ DVOŘÁK-WIŚNIEWSKI HOLDINGS CORPORATION'
    WHEN 1 THEN 'NÚÑEZ Y GÜNTHER MÜLLER FINANCIAL SERVICES LLC'
    WHEN 2 THEN 'ŞAHİNOĞLU ÉCOLE SUPÉRIEURE PENSION TRUST FUND'
    ELSE '東京海上日動火災保険株式会社' END, 1, 40),
  Name2 = substr('ATTN: ACCOUNTS PAYABLE DEPARTMENT ÉÑÜ ŁŞ FLOOR 12', 1, 40),
  Add1 = substr('4500 NORTH MARTIN LUTHER KING JR BLVD', 1, 35),
  Add2 = substr('SUITE 2100, CORPORATE CENTER TOWER B', 1, 35),
  City = 'SAN JOSÉ DEL MONTE';
)SQL";

// Per recipient column, the SQL expression of its new value (ROWID picks the entry).
struct RecipientColumn {
    const char* name;
    const char* value;
};
const RecipientColumn kRecipient[] = {
    {"RcpLName", "substr(CASE ROWID % 5 WHEN 0 THEN 'MÜLLER-LÜDENSCHEIDT VON HOHENZOLLERN' WHEN 1 THEN 'NÚÑEZ DE BALBOA Y OÑATE'"
                 " WHEN 2 THEN 'ŞAHİNOĞLU' WHEN 3 THEN 'DVOŘÁK-WIŚNIEWSKI' ELSE '王' END, 1, 40)"},
    {"RcpFName", "CASE ROWID % 5 WHEN 0 THEN 'RENÉE' WHEN 1 THEN 'JOSÉ MARÍA' WHEN 2 THEN 'ÇAĞLA' WHEN 3 THEN 'ŁUKASZ'"
                 " ELSE '小明' END"},
    {"RcpName2", "CASE WHEN ROWID % 3 = 0 THEN substr('C/O BANCO ESPAÑOL DE CRÉDITO Y AHORRO SA', 1, 40) ELSE RcpName2 END"},
    {"RcpAdd1", "substr(CASE ROWID % 2 WHEN 0 THEN '4500 NORTH MARTIN LUTHER KING JR BLVD'"
                " ELSE '1234 AVENIDA DE LA PEÑA Y GÓMEZ NÚMERO 12' END, 1, 35)"},
    {"RcpAdd2", "CASE WHEN ROWID % 2 = 0 THEN substr('APARTMENT 12B, BUILDING Ü, NORTHSIDE', 1, 35) ELSE RcpAdd2 END"},
    {"RcpCity", "CASE ROWID % 3 WHEN 0 THEN 'SÃO PAULO' WHEN 1 THEN 'ŁÓDŹ' ELSE 'KÖLN-MÜLHEIM' END"},
    {"RcpAccount", "printf('ACCT-%015d', ROWID * 7919 + 104729)"},
};

// One printed control: the report's run, its page (counted over the run's PDFs), band and text.
struct Printed {
    int page = 0;
    std::string band;
    std::string label;
    std::string text;
};

class PdfText : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kel_pdf_text_" + std::to_string(::getpid()) + (GetParam() ? "_long" : "_demo"));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = (dir_ / "demo.db").string();
        const kel::test::Run r = runKelrpt({"db", "demo", db_});
        ASSERT_EQ(r.status, 0) << r.err;
        ini_ = write("demo.ini", "[Preferences]\nShowDebug=1\nProgramTaxYear=2023\nProgramVersion=1.0\nUserName=Demo User\n");
        if (GetParam()) makeLongData();
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = (dir_ / name).string();
        std::ofstream(p) << text;
        return p;
    }
    std::string sqlite(const std::string& sql) const {
        const std::string file = write("step.sql", sql);
        return readPipe("sqlite3 -bail " + quoted(db_) + " < " + quoted(file) + " 2>&1");
    }

    // Only text columns of rows already there change: every table that has a recipient column.
    void makeLongData() const {
        std::string sql = std::string("BEGIN;\n") + kLongData;
        for (const RecipientColumn& c : kRecipient) {
            std::istringstream tables(sqlite(std::string("SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND EXISTS"
                                                         " (SELECT 1 FROM pragma_table_info(m.name) p WHERE p.name = '") +
                                             c.name + "');"));
            for (std::string t; std::getline(tables, t);) {
                if (!t.empty()) sql += "UPDATE " + t + " SET " + c.name + " = " + c.value + ";\n";
            }
        }
        sql += "COMMIT;\n";
        ASSERT_EQ(sqlite(sql), "");
        // The values took: a CJK filer and a 40-letter upper-case name are in the database.
        ASSERT_EQ(sqlite("SELECT COUNT(*) > 0 FROM Filers WHERE Name = '東京海上日動火災保険株式会社';"), "1\n");
        ASSERT_EQ(sqlite("SELECT MAX(length(Name)) FROM Filers;"), "40\n");
    }

    // The band log's controls with pages counted over all the run's reports: a report's pages
    // start again at 1, so a page number lower than the last, or the report's first band again on
    // the same first page, starts the next report.
    // The first `unfiled` reports were only previewed: their controls are left out.
    static std::vector<Printed> printed(const std::string& bandLog, int unfiled) {
        std::vector<Printed> out;
        std::ifstream in(bandLog);
        int offset = 0, last = 0, report = 0;
        std::string first;
        for (std::string line; std::getline(in, line);) {
            const nlohmann::json e = nlohmann::json::parse(line);
            const int page = e.value("page", 0);
            const std::string band = e.value("band", "");
            if (first.empty()) {
                first = band;
            } else if (page < last || (page == 1 && last == 1 && band == first)) {
                if (++report > unfiled) offset += last;
                first = band;
            }
            last = page;
            if (report < unfiled) continue;
            for (const auto& c : e["controls"]) out.push_back({offset + page, band, c.value("label", ""), c.value("text", "")});
        }
        return out;
    }

    // The pages' texts of the PDF `only` in `folder`, or of every PDF there in the order they
    // were written.
    static std::vector<std::string> pages(const fs::path& folder, const std::string& only, std::vector<std::string>& names) {
        std::vector<fs::path> pdfs;
        for (const auto& f : fs::directory_iterator(folder)) {
            std::string ext = f.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
            if (ext == ".pdf" && (only.empty() || f.path().filename() == only)) pdfs.push_back(f.path());
        }
        std::sort(pdfs.begin(), pdfs.end(),
                  [](const fs::path& a, const fs::path& b) { return fs::last_write_time(a) < fs::last_write_time(b); });
        std::vector<std::string> out;
        for (const fs::path& p : pdfs) {
            const std::string text = readPipe("pdftotext -enc UTF-8 " + quoted(p.string()) + " - 2>/dev/null");
            std::size_t from = 0;
            for (std::size_t ff; (ff = text.find('\f', from)) != std::string::npos; from = ff + 1) {
                out.push_back(folded(text.substr(from, ff - from)));
                names.push_back(p.filename().string() + " page " + std::to_string(out.size()));
            }
        }
        return out;
    }

    struct Request {
        const char* name;
        std::vector<std::string> args;  // before --db
        std::string pdf;                // the one PDF to read back (empty: all the run writes)
        int unfiled = 0;                // reports shown before the first one written to a file
    };

    static inline fs::path dir_;
    std::string db_, ini_;
};

TEST_P(PdfText, EveryControlsTextIsOnItsPage) {
    const std::string demo = std::string(KEL_SOURCE_DIR) + "/demo/";
    const std::string wizardIni = write("wizard.ini", "[Preferences]\n945ReportPath=" + (dir_ / "TOTALS945").string() + "\n");
    const std::vector<Request> requests = {
        {"MAGALL", {"--ini", ini_, "--answers", demo + "answers.json", "dispatch", "MAGALL", "6,1"}, "", 0},
        {"upload-log", {"--ini", ini_, "--headless", "run", demo + "upload-log-job.json"}, "", 0},
        {"SBRPT", {"--ini", ini_, "--headless", "dispatch", "SBRPT", "2"}, "", 0},
        // The wizard shows the summary sheet, then the loop writes it again as the first page of
        // ABC.PDF with every upload log's report behind it (the single reports' files stay beside).
        {"UPLOOP",
         {"--ini", ini_, "--headless", "upload", "summary", "2", "--then-dispatch", "UPLOOP", "000000000002 Upload Reports.pdf"},
         "ABC.PDF",
         1},
        {"TOTALS", {"--ini", wizardIni, "--answers", demo + "balancing-answers.json", "dispatch", "TOTALS"}, "", 0},
        {"TOTALS945", {"--ini", wizardIni, "--answers", demo + "balancing945-answers.json", "dispatch", "TOTALS945"}, "", 0},
    };
    int checked = 0, withPdf = 0;
    for (const Request& q : requests) {
        const fs::path out = dir_ / q.name;
        fs::create_directories(out);
        const std::string bandLog = (dir_ / (std::string(q.name) + ".bandlog.jsonl")).string();
        std::vector<std::string> args = q.args;
        for (const std::string& a : {std::string("--db"), db_, std::string("--bandlog"), bandLog, std::string("--pdf-dir"), out.string()})
            args.push_back(a);
        const kel::test::Run r = runKelrpt(args);
        ASSERT_EQ(r.status, 0) << q.name << ": " << r.err;
        std::vector<std::string> names;
        const std::vector<std::string> text = pages(out, q.pdf, names);
        const std::vector<Printed> controls = printed(bandLog, q.unfiled);
        // A request previewed without a file (SBRPT) has nothing to read back.
        if (text.empty()) continue;
        ++withPdf;
        ASSERT_FALSE(controls.empty()) << q.name;
        ASSERT_EQ(controls.back().page, static_cast<int>(text.size())) << q.name << ": the band log's pages against the PDFs'";
        for (const Printed& c : controls) {
            // A bar code is drawn as bars and a check box as a frame with or without its cross:
            // their band-log texts ("[X]", "[ ]") say what is drawn, not letters on the page.
            const std::string all = folded(c.text);
            if (all.empty() || all == "[X]" || all == "[ ]" || c.label.find("BARCODE") != std::string::npos) continue;
            ++checked;
            const std::string& page = text.at(static_cast<std::size_t>(c.page - 1));
            for (std::string want : pieces(c.text)) {
                // pdftotext joins a line ending in a hyphen to the next one and drops the hyphen.
                const bool found = page.find(want) != std::string::npos ||
                                   (want.size() > 1 && want.back() == '-' && page.find(want.substr(0, want.size() - 1)) != std::string::npos);
                EXPECT_TRUE(found) << q.name << ", " << names.at(static_cast<std::size_t>(c.page - 1)) << ", band " << c.band
                                   << ", control " << c.label << ": \"" << want << "\" of \"" << c.text << "\" not in the page's text";
            }
        }
    }
    EXPECT_GE(withPdf, 5);
    EXPECT_GT(checked, 1000);
}

INSTANTIATE_TEST_SUITE_P(Databases, PdfText, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "LongData" : "Demo"; });

}  // namespace
}  // namespace kel::test
