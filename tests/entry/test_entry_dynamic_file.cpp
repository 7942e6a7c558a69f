// The dynamic file class: structure, declaration text, and copying between real files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "entry/dynamic_file.h"
#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/ui/ui.h"
#include "tests/fixtures/fixtures.h"

namespace kel::test {
namespace {

using kel::entry::DynamicFileClass;
using kel::entry::DynFieldRow;
using kel::entry::DynKeyGroup;
using kel::entry::RtFile;

// Declarations come padded with blanks to a fixed 4096 characters. Dropping the trailing blanks
// lets a test compare the whole text with a short literal.
std::string clipped(const std::string& s) { return std::string(kel::rt::clipText(s)); }

// Builds a field row from the values most tests need. Members not named here, such as OVER, DIM
// and NAME, keep the defaults of DynFieldRow, and a caller sets them on the returned row before
// adding it.
DynFieldRow field(int nbr, const char* label, const char* type, unsigned size = 0, unsigned places = 0,
                  const char* picture = "") {
    DynFieldRow r;
    r.FIELDNBR = nbr;
    r.LABEL = label;
    r.TYPE = type;
    r.SIZE = size;
    r.PLACES = places;
    r.PICTURE = picture;
    return r;
}

// Gives each test an empty directory and a scripted user interface, and takes both away
// afterwards. Tests must build their file names with path() so that what they write is removed
// with the directory.
class DynamicFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep tests that run at the same time in
        // separate processes out of each other's files.
        dir_ = std::filesystem::temp_directory_path() / ("kel_entry_dyn_" + std::to_string(::getpid()) + "_" +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed never reached TearDown, and its directory may come up again with a
        // reused process id. Removing it first ensures that no old file is read.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        kel::ui::setCurrent(kel::ui::Scripted::empty(kel::ui::Scripted::Mode::Strict));
    }
    void TearDown() override {
        kel::ui::setCurrent(nullptr);
        std::filesystem::remove_all(dir_);
    }
    std::string path(const char* name) { return (dir_ / name).string(); }
    // Binary mode keeps the CR LF pairs and the true length, which the byte counts and text
    // comparisons rely on. A file that does not exist gives an empty string, not an error.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A delimited file of ID (LONG), NAME (STRING 10) and AMOUNT (DECIMAL 9,2).
    void people(RtFile& f, const std::string& p) {
        f.driver = "BASIC";
        f.name = p;
        f.fields = {{"ID", "", "LONG", "", 0, 0, 0, 4, 0}, {"NAME", "", "STRING", "", 0, 0, 0, 10, 0},
                    {"AMOUNT", "", "DECIMAL", "", 0, 0, 0, 9, 2}};
    }
    std::filesystem::path dir_;
};

// Labels fill a column of 25 characters, which is why the unlabelled FILE line starts with 25
// blanks.
TEST_F(DynamicFile, DeclarationOfAFreshObjectAndOfAKey) {
    DynamicFileClass d;
    d.SetDriver("ASCII");
    EXPECT_EQ(d.GetDeclaration().size(), 4096u);
    EXPECT_EQ(clipped(d.GetDeclaration()),
              std::string(25, ' ') + "FILE,DRIVER('ASCII'),PRE(),LOCALE(-1,-1)\r\n"
                                     "Record                   RECORD,PRE()\r\n"
                                     "    END\r\n");

    d.AddField(field(1, "DATE", "LONG"));
    d.AddField(field(2, "ID", "LONG"));
    DynKeyGroup k;
    k.LABEL = "BYDATE";
    k.TYPE = "K";
    k.NOCASE = 1;
    d.AddKey(k);
    // ID is added first but has position 2 and direction 0; DATE follows with position 1 and
    // direction 1. The key text is therefore +DATE,-ID: the position decides the order and the
    // direction gives the sign.
    d.AddKeyField("BYDATE", "ID", 0, 2);
    d.AddKeyField("BYDATE", "DATE", 1, 1);
    const std::string text = d.GetDeclaration();
    EXPECT_NE(text.find("\r\nBYDATE                   KEY(+DATE,-ID),NOCASE\r\n"), std::string::npos) << text;
}

// Sets nearly every attribute at once to fix the order in which they are written. Memos and blobs
// stand before the record, and a ULOCALE of 0 leaves its place empty, as in LOCALE(,1252).
TEST_F(DynamicFile, DeclarationOfFieldsMemosAndEverythingSet) {
    DynamicFileClass d;
    d.SetDriver("BASIC");
    d.SDRIVERSTRING = "/COMMA=44";
    d.SPREFIX = "PEO";
    d.BCREATE = 1;
    d.BOEM = 1;
    d.ULOCALE = 0;
    d.UCODEPAGE = 1252;
    d.SetName("people.csv");
    d.SetOwner("me");
    // When a picture is given it takes the place of the size, so the text says STRING(@s20) and
    // not STRING(20).
    d.AddField(field(1, "NAME", "STRING", 20, 0, "@s20"));
    d.AddField(field(2, "AMOUNT", "DECIMAL", 9, 2));
    d.AddField(field(3, "COUNT", "LONG"));
    // The label has 26 characters and is cut to the 25 of its column, so the type follows with no
    // blank between. OVER holds a field number: 3 is written as the label of the third field,
    // COUNT.
    DynFieldRow over = field(4, "ACLONGLABELOFTWENTYSIXCHRS", "STRING", 4);
    over.OVER = 3;
    over.DIM = 2;
    over.NAME = "Ext";
    d.AddField(over);
    kel::entry::DynMemoRow memo;
    memo.LABEL = "NOTES";
    memo.TYPE = "M";
    memo.SIZE = 500;
    memo.BINARY = 1;
    memo.NAME = "N";
    d.AddMemo(memo);
    // The same row is changed and added again. The expected text still has the first memo with its
    // own values, so AddMemo must copy the row. For the blob the SIZE of 500 left in the row is
    // not written.
    memo.TYPE = "B";
    memo.LABEL = "PIC";
    memo.BINARY = 0;
    memo.NAME = "";
    d.AddMemo(memo);
    EXPECT_EQ(clipped(d.GetDeclaration()),
              std::string(25, ' ') +
                  "FILE,DRIVER('BASIC', '/COMMA=44'),PRE(PEO),CREATE,OEM,LOCALE(,1252),NAME('people.csv'),OWNER('me')\r\n"
                  "NOTES                    MEMO(500) ,BINARY ,NAME(N)\r\n"
                  "PIC                      BLOB\r\n"
                  "Record                   RECORD,PRE()\r\n"
                  "NAME                     STRING(@s20)\r\n"
                  "AMOUNT                   DECIMAL(9,2)\r\n"
                  "COUNT                    LONG\r\n"
                  "ACLONGLABELOFTWENTYSIXCHRSTRING(4),NAME(Ext),OVER(COUNT),DIM(2)\r\n"
                  "    END\r\n");
}

TEST_F(DynamicFile, ALongDeclarationIsCutAt4096) {
    DynamicFileClass d;
    d.SetDriver("DOS");
    // Each field line takes 25 + 4 + 2 = 31 characters, and the two lines before them take 65 + 39
    // = 104. F120 thus ends at 3824, well inside the limit, while 200 fields would need 6200
    // characters. The closing END line is lost without any error.
    for (int i = 1; i <= 200; ++i) d.AddField(field(i, ("F" + std::to_string(i)).c_str(), "LONG"));
    const std::string text = d.GetDeclaration();
    ASSERT_EQ(text.size(), 4096u);
    EXPECT_EQ(text.find("    END"), std::string::npos);
    EXPECT_NE(text.find("F120                     LONG\r\n"), std::string::npos);
}

// The field numbers 5, 2 and 9 only give an order: building sorts the rows to A, B, C and numbers
// them 1, 2, 3 in FIELDQ itself. Code that keeps a field number from before BuildFile may then
// point at another field.
TEST_F(DynamicFile, BuildingRenumbersFieldsAndTakesTheDriversRules) {
    DynamicFileClass d;
    d.AddField(field(5, "B", "LONG"));
    d.AddField(field(2, "A", "LONG"));
    d.AddField(field(9, "C", "LONG"));
    d.SetDriver("memory");
    d.BENCRYPT = 1;
    EXPECT_EQ(d.ULOCALE, -1);
    // A return value of 0 does not prove that a file is open. Before a build there is already a
    // file object to ask, so isOpen() is the check to use.
    EXPECT_EQ(d.Open(), 0);  // before any build: nothing opened
    EXPECT_EQ(d.GetFile()->isOpen(), false);
    d.BuildFile();
    const RtFile& f = *d.GetFile();
    ASSERT_EQ(f.fields.size(), 3u);
    EXPECT_EQ(f.fields[0].label, "A");
    EXPECT_EQ(f.fields[2].label, "C");
    EXPECT_EQ(d.FIELDQ[0].FIELDNBR, 1);
    EXPECT_EQ(d.FIELDQ[2].FIELDNBR, 3);
    EXPECT_EQ(f.create, 1);   // a memory file whatever BCREATE holds
    EXPECT_EQ(f.encrypt, 0);  // no owner, no encryption

    DynamicFileClass viaFile;
    RtFile mem;
    mem.driver = "memory";
    viaFile.SFILEDRIVER = &mem;
    viaFile.BuildFile();
    EXPECT_EQ(viaFile.GetFile()->create, 0);  // through a driver file only "MEMORY" counts
}

// Each missing setting has its own result code, and the driver is checked first: with both missing
// the answer is 75, and once a driver is set the missing owner gives 2.
TEST_F(DynamicFile, CreateFromSqlChecksDriverThenOwner) {
    DynamicFileClass d;
    EXPECT_EQ(d.CreateFromSQL("SELECT 1"), 75);
    d.SetDriver("SQLITE");
    EXPECT_EQ(d.CreateFromSQL("SELECT 1"), 2);
    EXPECT_EQ(d.CREATEDFROMSQL, 0);
}

TEST_F(DynamicFile, FieldsAreFoundWhateverTheirCase) {
    DynamicFileClass d;
    d.SetDriver("MEMORY");
    d.AddField(field(1, "Amount", "DECIMAL", 9, 2));
    d.AddField(field(2, "Name", "STRING", 5));
    d.BuildFile();
    d.FixFormat();
    // Labels match without regard to case or trailing blanks. The value is fitted to the field on
    // the way in: 12.345 becomes 12.35 with two places, and the eight letters are cut to the five
    // of the string.
    d.SetField("AMOUNT  ", "12.345");
    d.SetField("name", "abcdefgh");
    std::string amount = "unchanged", name, none = "unchanged";
    d.GetField("amount", amount);
    d.GetField("NAME ", name);
    // An unknown label leaves the caller's variable as it was, so a caller who must notice a
    // missing field has to put a known value there first.
    d.GetField("missing", none);
    EXPECT_EQ(amount, "12.35");
    EXPECT_EQ(name, "abcde");
    EXPECT_EQ(none, "unchanged");
}

TEST_F(DynamicFile, SaveAndLoadCopyRecordsThroughAnotherFile) {
    RtFile src;
    people(src, path("people.csv"));
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the file is opened. The doubled quotes stand for one quote in the name.
    std::ofstream(path("people.csv")) << "1,\"Baker\",100.50\r\n2,\"O\"\"Brien\",7\r\n";
    ASSERT_EQ(src.open(), 0);

    // SaveToFile: the records go byte for byte into a fixed-record copy.
    DynamicFileClass d;
    d.SaveToFile(src, 0, 0, "DOS", path("people.dat"), "");
    // A record takes 4 bytes for the LONG, 10 for the string and 5 for the packed DECIMAL(9,2),
    // whose nine digits and sign fill ten half bytes. Two records make 38 bytes, with no line ends
    // between them.
    EXPECT_EQ(read(path("people.dat")).size(), 2 * (4 + 10 + 5));
    EXPECT_TRUE(src.isOpen());

    // LoadFromFile: src is emptied and gets the copy's records back; it stays open.
    std::ofstream(path("people.csv")) << "9,\"Other\",1\r\n";
    DynamicFileClass back;
    back.LoadFromFile(src, 0, 0, "DOS", path("people.dat"), "");
    EXPECT_TRUE(src.isOpen());
    ASSERT_EQ(src.records(), 2u);
    src.setStart();
    ASSERT_EQ(src.next(), 0);
    EXPECT_EQ(src.record()[1], "Baker");
    EXPECT_EQ(src.record()[2], "100.50");
    ASSERT_EQ(src.next(), 0);
    EXPECT_EQ(src.record()[1], "O\"Brien");
    src.close();
    // The amount 7 comes back as 7.00, because the text is written anew from the field with its
    // two places. The record "Other" is gone, so loading replaces the contents and does not
    // append.
    EXPECT_EQ(read(path("people.csv")), "1,\"Baker\",100.50\r\n2,\"O\"\"Brien\",7.00\r\n");
}

TEST_F(DynamicFile, CopyingAFileOntoItselfIsRefusedBeforeAnythingIsEmptied) {
    RtFile f;
    people(f, path("same.csv"));
    std::ofstream(path("same.csv")) << "1,\"Kept\",1\r\n";
    DynamicFileClass d;
    EXPECT_THROW(d.LoadFromFile(f, 1, 1, "BASIC", "", ""), kel::entry::DynamicFileError);
    DynamicFileClass e;
    // The path has an extra "." part and the driver is in lower case, so comparing the plain texts
    // would miss the match. The check has to see that both name one file, and it must come before
    // the target is emptied, or the only copy of the records would be lost.
    EXPECT_THROW(e.SaveToFile(f, 0, 0, "basic", (dir_ / "." / "same.csv").string(), ""), kel::entry::DynamicFileError);
    EXPECT_EQ(read(path("same.csv")), "1,\"Kept\",1\r\n");
}

TEST_F(DynamicFile, CacheInMemoryHoldsTheFilesRecordsInMemory) {
    RtFile f;
    people(f, path("cache.csv"));
    std::ofstream(path("cache.csv")) << "1,\"A\",1\r\n2,\"B\",2\r\n3,\"C\",3\r\n";
    DynamicFileClass d;
    // The call changes the caller's own RtFile: its driver becomes MEMORY, and later opens of f
    // read the cached records.
    d.CacheInMemory(f, 1, "", "", "");
    EXPECT_EQ(f.driver, "MEMORY");
    ASSERT_EQ(f.open(), 0);
    EXPECT_EQ(f.records(), 3u);
    f.close();
    // The file on disk is untouched, and a second call on the memory file does nothing.
    std::filesystem::remove(path("cache.csv"));
    DynamicFileClass again;
    again.CacheInMemory(f, 1, "", "", "");
    ASSERT_EQ(f.open(), 0);
    EXPECT_EQ(f.records(), 3u);
}

TEST_F(DynamicFile, FillToEdgeCases) {
    // An object that was never built has nothing to copy. FillTo then returns 0 as it does after a
    // copy, but must leave the target's old record in place.
    DynamicFileClass never;
    RtFile target;
    people(target, path("target.csv"));
    std::ofstream(path("target.csv")) << "5,\"Old\",1\r\n";
    EXPECT_EQ(never.FillTo(target, 0), 0);
    EXPECT_EQ(read(path("target.csv")), "5,\"Old\",1\r\n");

    // The target is emptied first and takes the records field by field.
    DynamicFileClass d;
    d.SetDriver("MEMORY");
    d.AddField(field(1, "ID", "LONG"));
    d.AddField(field(2, "NAME", "STRING", 10));
    d.AddField(field(3, "AMOUNT", "DECIMAL", 9, 2));
    d.BuildFile();
    ASSERT_EQ(d.Open(), 0);
    d.SetField("ID", "7");
    d.SetField("NAME", "Seven");
    d.SetField("AMOUNT", "70");
    // SetField fills only the record buffer; add() is what stores the record in the file. Without
    // it FillTo would find no record to copy.
    ASSERT_EQ(d.GetFile()->add(), 0);
    EXPECT_EQ(d.FillTo(target, 0), 0);
    EXPECT_EQ(read(path("target.csv")), "7,\"Seven\",70.00\r\n");

    RtFile fresh;
    people(fresh, path("new.csv"));
    // new.csv does not exist yet, so FillTo has to create it. The text is read without closing the
    // target here, so the records must be on disk when the call returns.
    EXPECT_EQ(d.FillTo(fresh, 0), 0);
    EXPECT_EQ(read(path("new.csv")), "7,\"Seven\",70.00\r\n");
}

// The two files share ID and AMOUNT at different positions, so copying by position would put
// values into the wrong fields. NAME has no partner and is dropped. EXTRA has no source and keeps
// what the buffer held before the clone, giving keep, 100.50, 1.
TEST_F(DynamicFile, CloneFileMatchesFieldsByNameAndLeavesTheOthersAsTheyWere) {
    RtFile src;
    people(src, path("src.csv"));
    std::ofstream(path("src.csv")) << "1,\"Baker\",100.50\r\n";
    DynamicFileClass d;
    d.SetDriver("MEMORY");
    d.AddField(field(1, "EXTRA", "STRING", 5));
    d.AddField(field(2, "AMOUNT", "DECIMAL", 9, 2));
    d.AddField(field(3, "ID", "LONG"));
    d.BuildFile();
    d.FixFormat();
    d.SetField("EXTRA", "keep");
    EXPECT_EQ(d.CloneFile(src, 0), 0);
    RtFile& f = *d.GetFile();
    f.setStart();
    ASSERT_EQ(f.next(), 0);
    EXPECT_EQ(f.record(), (std::vector<std::string>{"keep", "100.50", "1"}));
    EXPECT_FALSE(src.isOpen());
}

// Runs a query against a real database, takes the fields from its result columns, and then copies
// structure and records in one call to a delimited file.
TEST_F(DynamicFile, AnSqlResultGivesTheStructureAndTheRecordsOfACopy) {
    const std::string db = path("data.db");
    kel::fixtures::openFreshDatabase(db);
    kel::dict::DataBuilder b;
    b.addFiler("Acme Lending", "123456789");
    b.addFiler("Birchwood", "987654321");

    DynamicFileClass result;
    result.SetDriver("SQLITE");
    result.SetOwner(kel::fixtures::connectTextOf(db));
    // SetDriver and SetOwner must come first, since the query is refused without them. The owner
    // text holds the connection to the database. ORDER BY fixes the record order that the file
    // comparison at the end needs.
    ASSERT_EQ(result.CreateFromSQL("SELECT FilerID, Name FROM Filers ORDER BY FilerID"), 0);
    EXPECT_EQ(result.CREATEDFROMSQL, 1);
    ASSERT_EQ(result.FIELDQ.size(), 2u);
    EXPECT_EQ(result.FIELDQ[1].LABEL, "Name");
    EXPECT_EQ(result.FIELDQ[1].FIELDNBR, 2);

    DynamicFileClass copy;
    copy.SetDriver("BASIC");
    copy.SetName(path("filers.csv"));
    ASSERT_EQ(copy.CopyStructureFrom(result), 0);
    copy.CloseFile();
    EXPECT_EQ(read(path("filers.csv")), "1,\"Acme Lending\"\r\n2,\"Birchwood\"\r\n");

    DynamicFileClass failing;
    failing.SetDriver("SQLITE");
    failing.SetOwner(kel::fixtures::connectTextOf(db));
    // A query the database rejects must give a nonzero code and leave CREATEDFROMSQL at 0, so the
    // flag can be relied on after a failed call.
    EXPECT_NE(failing.CreateFromSQL("SELECT NoSuchColumn FROM Filers"), 0);
    EXPECT_EQ(failing.CREATEDFROMSQL, 0);
    // Comes before TearDown removes the directory that holds the database these files were used
    // with.
    kel::dict::resetThreadFiles();
}

}  // namespace
}  // namespace kel::test
