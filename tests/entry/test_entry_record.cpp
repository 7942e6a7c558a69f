// The job record and its JSON form, the display texts, the numbered warnings and start-up.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "reports/base/display_strings.h"
#include "entry/job_json.h"
#include "entry/text_number.h"
#include "reports/base/warnings.h"
#include "entry_fixture.h"
#include "platform/dict/keldct.h"
#include "platform/dict/managers.h"
#include "platform/glo/glo.h"
#include "platform/runtime/halt.h"

namespace kel::test {
namespace {

// Pins down the data a host hands over and the state that start-up sets. The record tests check
// the job's bytes and take it from JSON to hex and back, and the number tests cover the runtime's
// lenient reading of text. The display strings, error objects, trace flag and started modules are
// process-wide, so those tests depend on call order: load before reading a string, INIT before
// KILL, and each module a test starts is stopped again.
TEST(JobRecord, AClearedRecordHasBlankStringsAnEmptyFileNameAndZeros) {
    TypeRptJobParms j = kel::base::clearedJob();
    const auto* b = reinterpret_cast<const unsigned char*>(&j);
    for (std::size_t i = 0; i < sizeof j; ++i) {
        // Bytes 29 to 60 hold text filled with spaces: two for FilterState at 29 and thirty for
        // Barcode at 31. The file name at 68 ends at its first NUL, so zeros make it empty.
        const bool blank = (i >= 29 && i < 61);
        EXPECT_EQ(b[i], blank ? ' ' : 0) << "offset " << i;
    }
    EXPECT_EQ(kel::base::pdfFileName(j), "");
}

TEST(JobRecord, JsonFieldsLandAtTheirOffsets) {
    TypeRptJobParms j = kel::entry::JobFromJson(
        R"({"ReportMode":46,"SessionID":16909060,"FilterState":"CA","Barcode":"X","PDFFileName":"a.pdf","OutputMode":2,"LogID":-1})");
    const std::string hex = kel::entry::JobToHex(j);
    // Two hex digits per byte, so 650 digits are a record of 325 bytes. LogID at the odd offset 21
    // shows that the fields are packed without padding; a field added or resized would move those
    // behind it.
    ASSERT_EQ(hex.size(), 650u);
    EXPECT_EQ(hex.substr(0, 2), "2e");
    // 16909060 is 0x01020304, whose four bytes all differ, so a wrong byte order would show.
    EXPECT_EQ(hex.substr(2 * 2, 8), "04030201");        // SessionID little-endian at 2
    EXPECT_EQ(hex.substr(2 * 21, 8), "ffffffff");       // LogID at 21
    EXPECT_EQ(hex.substr(2 * 29, 6), "434158");         // "CA" then Barcode's "X" at 31
    EXPECT_EQ(hex.substr(2 * 68, 12), "612e70646600");  // "a.pdf" NUL at 68
    // Without a length this takes everything from byte 324 on, so "02" also proves that OutputMode
    // is the last byte. The file name before it spans 324 - 68 = 256 bytes.
    EXPECT_EQ(hex.substr(2 * 324), "02");
    // Back as JSON, every field by name.
    TypeRptJobParms again = kel::entry::JobFromJson(kel::entry::JobToJson(j));
    EXPECT_EQ(std::memcmp(&again, &j, sizeof j), 0);
}

TEST(JobRecord, BadJobTextsAreRefusedNamingTheField) {
    // Values are refused here, never wrapped or cut: 256 and -1 do not fit a byte, 2147483648 is
    // one past the largest signed 32-bit number, "CAL" is longer than the two bytes of
    // FilterState, and the Barcode text has 31 characters for 30 bytes. A wrong type, an unknown
    // name, a fraction, an array and broken JSON fail too.
    for (const char* text : {R"({"ReportMode":256})", R"({"ReportMode":-1})", R"({"ReportMode":"2"})",
                             R"({"SessionID":2147483648})", R"({"NoSuchField":1})", R"({"FilterState":"CAL"})",
                             R"({"FilterState":2})", R"([1,2])", R"({"ReportMode":1.5})", "{", R"({"Barcode":"0123456789012345678901234567890"})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(kel::entry::JobFromJson(text), kel::Error);
    }
    // The file name has 256 bytes and one is needed for the closing NUL, so 255 characters are the
    // most that fit.
    EXPECT_NO_THROW(kel::entry::JobFromJson(R"({"PDFFileName":")" + std::string(255, 'p') + "\"}"));
    EXPECT_THROW(kel::entry::JobFromJson(R"({"PDFFileName":")" + std::string(256, 'p') + "\"}"), kel::Error);
}

TEST(TextNumber, ReadsWhatTheRuntimeReads) {
    // Unlike the JSON reader this never fails: text that is not a plain number gives 0, even when
    // it starts with a digit as "1x" does. A fraction is dropped (12.9 gives 12) and a large value
    // wraps at 32 bits, so 4294967297, which is 2^32 + 1, gives 1.
    const std::vector<std::pair<const char*, long>> cases = {
        {"15", 15}, {" 15 ", 15}, {"-3", -3}, {"+7", 7}, {"12.9", 12}, {"", 0}, {"  ", 0}, {"x", 0}, {"1x", 0},
        {"--1", 0}, {"000000001234", 1234}, {"4294967297", 1}, {".5", 0}, {"1.2.3", 0}};
    for (auto [text, value] : cases) EXPECT_EQ(kel::entry::TextToNumber(text), value) << '"' << text << '"';
    // A byte keeps the value modulo 256: 258 - 256 = 2, and -1 becomes 255.
    EXPECT_EQ(kel::entry::TextToByte("258"), 2);
    EXPECT_EQ(kel::entry::TextToByte("-1"), 255);
}

// Needs no entry fixture, just a scratch folder. The process id in its name keeps test programs
// running at the same time apart, and TearDown removes it before the next test of this process
// makes it again.
class DisplayStrings : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kel_entry_ds_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(DisplayStrings, DefaultsWithoutTheFileAndCutValuesWithIt) {
    using namespace kel::base;
    // The last three arguments are the caller's defaults for ProgWinUsrText and the title and text
    // of the preview question. The other strings fall back to built-in defaults when the file is
    // missing.
    LoadDisplayStrings((dir_ / "missing.ini").string(), "", "Preview", "Do you wish to PREVIEW this Report?");
    EXPECT_EQ(ProgWinUsrText.str(), "");
    EXPECT_EQ(AskPrvwDialogTitle.str(), "Preview");
    EXPECT_EQ(AskPrvwDialogText.str(), "Do you wish to PREVIEW this Report?");
    EXPECT_EQ(ProgWinTitlePrvw.str(), "Generating Report");
    EXPECT_EQ(CancelPrvwPartialText.str(), "Report Cancellation Requested!||Preview Report generated so far?");
    EXPECT_EQ(ButtonYesNoIgnore.str(), "&Yes|&No|&Ignore");
    EXPECT_EQ(ButtonOk.str(), "&Ok");
    EXPECT_EQ(NothingToPrntText.str(), "Nothing to Print.");

    const std::string hundred(100, 'h');
    const auto ini = dir_ / "system.ini";
    // The same 100 characters go into two strings of different capacity: ProgWinTitlePrvw keeps 63
    // of them, CancelPrvwPartialText all 100.
    std::ofstream(ini) << "[DISPLAY STRINGS 2.0]\nProgWinTitlePrvw=" << hundred << "\nCancelPrvwPartialText=" << hundred
                       << "\nButtonOk=&Fine\n";
    LoadDisplayStrings(ini.string(), "user", "T", "Q?");
    EXPECT_EQ(ProgWinTitlePrvw.str(), hundred.substr(0, 63));
    EXPECT_EQ(CancelPrvwPartialText.str(), hundred);
    EXPECT_EQ(ButtonOk.str(), "&Fine");
    EXPECT_EQ(ProgWinUsrText.str(), "user");  // the latest caller's default
    EXPECT_EQ(AskPrvwDialogTitle.str(), "T");
}

TEST_F(DisplayStrings, ABlankFileNameReadsWinIni) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    std::ofstream("WIN.INI") << "[DISPLAY STRINGS 2.0]\nNothingToPrvwText=From win.ini\n";
    kel::base::LoadDisplayStrings("   ", "", "Preview", "?");
    // Restored before the check and before TearDown, which removes the folder that was current.
    std::filesystem::current_path(cwd);
    EXPECT_EQ(kel::base::NothingToPrvwText.str(), "From win.ini");
}

class Warnings : public EntryTest {};

TEST_F(Warnings, RecordAndViewWarningsShowTheErrorAndGoOn) {
    kel::dict::File& f = kel::dict::file("Form1099A");
    f.next();  // no position: "Record Not Available" (33)
    // The trailing blanks of the file name are dropped, as the expected "Form1099A file" below
    // shows. The 1 returned means that the caller goes on.
    EXPECT_EQ(kel::base::ShowWarning(35, "Form1099A  "), 1);
    const std::string err = kel::base::WarningErrorText();
    EXPECT_EQ(err, kel::dict::lastError().message + " (33)");
    // Quotes the same error text as the first warning, so showing a warning must leave the last
    // error as it was.
    kel::base::ShowWarning(36);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "Error: (" + err + ") attempting to access a record from the Form1099A file.  Returning to previous window.");
    EXPECT_EQ(messages()[1], "Error: (" + err + ") attempting to open the current VIEW. Filter and Range Limits ignored.");
}

TEST_F(Warnings, FatalWarningsHaltWithTheirMessage) {
    try {
        kel::base::ShowWarning(4, "Form1099A");
        FAIL() << "no halt";
    } catch (const kel::rt::Halted& h) {
        EXPECT_EQ(h.message(), "File Creation Error!");
    }
    kel::dict::File& f = kel::dict::file("Form1099A");
    EXPECT_EQ(kel::base::OpenFileChecked(f, 0, 0, 0x22, 0), 0);
    // The file is already open from the line above; this comes back as code 52 and does not halt.
    EXPECT_EQ(kel::base::OpenFileChecked(f, 0, 0, 0x22, 0), 52);
    f.close();
    f.close();
}

class StartUp : public EntryTest {};

TEST_F(StartUp, InitActsOnceAndHandsItsErrorObjectToTheFileManagers) {
    kel::dict::ErrorClass hostErrors, other;
    kel::base::KELRPT::INIT(&hostErrors, nullptr);
    EXPECT_EQ(&kel::base::ErrorsInUse(), &hostErrors);
    EXPECT_EQ(kel::dict::ErrorsOf("FORM1099A"), &hostErrors);
    EXPECT_EQ(kel::dict::ErrorsOf("TAGSET_"), &hostErrors);
    EXPECT_TRUE(kel::glo::KELGLO::Started());
    // A second INIT is ignored, so the first caller's error object stays in use.
    kel::base::KELRPT::INIT(&other, nullptr);
    EXPECT_EQ(&kel::base::ErrorsInUse(), &hostErrors);
    kel::base::KELRPT::KILL();
    EXPECT_FALSE(kel::glo::KELGLO::Started());
    // Started on its own so that the second KILL has something to stop: KELGLO still running
    // afterwards proves that this KILL did nothing. The test then stops it itself.
    kel::glo::KELGLO::INIT(nullptr, nullptr);
    kel::base::KELRPT::KILL();  // once only
    EXPECT_TRUE(kel::glo::KELGLO::Started());
    kel::glo::KELGLO::KILL();
}

TEST_F(StartUp, InitWithoutObjectsKeepsTheOwnErrorObjectAndStillStartsTheSiblings) {
    kel::dict::ErrorClass* own = &kel::base::ErrorsInUse();
    kel::base::KELRPT::INIT(nullptr, nullptr);
    EXPECT_EQ(&kel::base::ErrorsInUse(), own);
    EXPECT_EQ(kel::dict::ErrorsOf("CFORM1099INT"), own);
    EXPECT_EQ(kel::dict::SetErrorsLog().size() % 95, 0u);
    EXPECT_TRUE(kel::dict::KELDCT::Started());
    EXPECT_TRUE(kel::glo::KELGLO::Started());
    kel::base::KELRPT::KILL();
    EXPECT_FALSE(kel::dict::KELDCT::Started());
    // The dictionary's shut-down forgot the connection's system record; the fixture's next test
    // sets it up again.
}

TEST_F(StartUp, EachTraceLineCarriesTheShowDebugFlagOfItsMoment) {
    const std::string log = (dir_ / "debug.log").string();
    kel::os::Debuger::setLogFile(log);
    kel::dict::GLO::ShowDebug = 0;
    kel::base::Trace("hidden line");
    // The flag is read at each Trace call, so the earlier line stays out of the log although the
    // flag is on by the end.
    kel::dict::GLO::ShowDebug = 1;
    kel::base::Trace("shown line");
    kel::dict::GLO::ShowDebug = 0;
    kel::os::Debuger::setLogFile("");
    std::ifstream in(log);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("hidden line"), std::string::npos);
    EXPECT_NE(all.find(" KelRpt ["), std::string::npos);
    EXPECT_NE(all.find("shown line"), std::string::npos);
}

TEST_F(StartUp, InitDllNeedsBothObjectsAndKeepsTheLastFiler) {
    kel::dict::FilerClass a, b;
    kel::dict::ProductClass p;
    try {
        kel::base::KELRPT::INITDLL(&a, nullptr);
        FAIL() << "no halt";
    } catch (const kel::rt::Halted& h) {
        EXPECT_EQ(h.message(), "DaxRpt:InitDLL failed");
    }
    // The refused call stored nothing, although its filer was valid.
    EXPECT_EQ(kel::base::Filer(), nullptr);
    kel::base::KELRPT::INITDLL(&a, &p);
    // Unlike INIT, a repeated INITDLL takes effect, and the later filer replaces the earlier one.
    kel::base::KELRPT::INITDLL(&b, &p);
    EXPECT_EQ(kel::base::Filer(), &b);
}

}  // namespace
}  // namespace kel::test
