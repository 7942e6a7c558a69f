// The field-descriptor text: the Form 1098-E list and what a malformed text does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/os/os.h"
#include "platform/querywizard/querywizard.h"
#include "tests/querywizard/form1098e_descriptor.h"

namespace kel::qw {
namespace {

using test::descriptorRow;
using test::form1098eDescriptor;
using test::form1098eRows;

// Checks the reader of the field-descriptor text from three sides: the full Form 1098-E list comes
// back entry by entry as its source rows state it, choice lists split into texts and values, and
// faulty texts are refused at a numbered row. parseFieldDescriptor reports a fault by throwing
// DescriptorError, while QW_AddFieldsQueueData answers the row number through its error argument,
// keeps the rows read before the fault and leaves the message to QWLastErrorText. Each test that
// loads entries fills a queue of its own, so the tests need no order among themselves.
TEST(FieldDescriptor, Form1098eTextIs2785CharactersOf44Rows) {
    const std::string text = form1098eDescriptor();
    EXPECT_EQ(text.size(), 2785u);

    TCQW::FieldsQueue fields;
    LONG error = 0;
    QW_AddFieldsQueueData(fields, error, text);
    EXPECT_EQ(error, 0) << QWLastErrorText();
    // The loop below indexes form1098eRows() by position, so a wrong count has to stop the test
    // here.
    ASSERT_EQ(fields.records(), 44u);

    std::size_t row = 0;
    for (const TCQW::FieldsQueueEntry& e : fields) {
        // The increment makes row one-based from here on: the first entry is compared with source
        // row 0 and must carry pointer 1.
        const test::DescriptorRow& want = form1098eRows()[row++];
        SCOPED_TRACE(want.field);
        EXPECT_EQ(e.QWFLDQPOINTER, static_cast<SHORT>(row));
        EXPECT_EQ(e.QWFLDNAME.str(), std::string("Form1098E:") + want.field);
        // The queue holds 40 characters of a description, so a longer source text is compared by
        // its first 40.
        EXPECT_EQ(e.QWFLDDESC.str(), std::string(want.desc).substr(0, 40));
        EXPECT_EQ(e.QWFLDPICTURE.str(), want.picture);
        EXPECT_EQ(e.QWFLDLENGTH, std::stoi(want.length));
        EXPECT_EQ(e.QWFLDDATATYPE, std::stoi(want.type));
        EXPECT_EQ(e.QWFLDCONTROL, std::stoi(want.control));
        EXPECT_EQ(e.QWFLDFIELDTYPE, 0);
        EXPECT_TRUE(e.QWFLDLOOKUP.empty());
        // Only as many characters as the source options have are compared; whatever follows them
        // in the field, such as fill, is ignored.
        EXPECT_EQ(std::string(e.QWFLDOPTIONS.view().substr(0, std::string(want.options).size())), want.options);
    }
    // Rows 38 and 39 keep lengths wider than their pictures; row 26 its leading blank.
    EXPECT_EQ(fields.at(38)->QWFLDLENGTH, 23);
    EXPECT_EQ(fields.at(39)->QWFLDLENGTH, 15);
    EXPECT_EQ(fields.at(26)->QWFLDOPTIONS.clip(), " U.S.A.|Canada|Other");
}

TEST(FieldDescriptor, ChoicesWithAndWithoutValues) {
    // A part that starts with '#' is the value of the text before it, so six parts would make
    // three choices.
    const auto tin = parseChoices(test::kTinTypes);
    ASSERT_EQ(tin.size(), 3u);
    EXPECT_EQ(tin[1].text, "EIN (nn-nnnnnnn)");
    EXPECT_TRUE(tin[1].hasValue);
    EXPECT_EQ(tin[1].value, "1");
    EXPECT_EQ(tin[2].value, "2");

    const auto address = parseChoices(test::kAddressTypes);
    ASSERT_EQ(address.size(), 3u);
    // The leading blank belongs to the choice and must survive the parse: the wizard's filter for
    // this choice compares with ' '.
    EXPECT_EQ(address[0].text, " U.S.A.");
    EXPECT_FALSE(address[0].hasValue);

    // In order: a value with no text before it, two values for one text, an empty part in the
    // middle, a '#' without a value, blanks alone, and an empty part at the end.
    for (const char* bad : {"#0|Unformatted", "A|#1|#2", "A||B", "A|#", "   ", "A|"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parseChoices(bad), kel::Error);
    }
}

// A valid text of two rows, then one broken row; each case breaks the third row its own way.
TEST(FieldDescriptor, MalformedRowIsRefusedNamingTheRow) {
    const std::string good = descriptorRow(form1098eRows()[0]) + descriptorRow(form1098eRows()[1]);
    auto row = [](std::vector<std::string> f) { return descriptorRow(f); };
    const std::vector<std::string> ok = {"Box 1 Amount", "0", "Form1098E:Box1Amt", "@n16.2B", "12", "2", "1", "", ""};
    // Replaces one field of a valid row and leaves the other eight alone, so the refusal can be
    // laid to that field.
    auto with = [&](std::size_t i, const std::string& v) {
        std::vector<std::string> f = ok;
        f[i] = v;
        return row(f);
    };
    struct Case {
        std::string third;
        std::string says;
    };
    // \xA6 closes a field and \xAB a row. The literals are split after \xA6 where a digit or an F
    // follows, because a hex escape takes in all hex digits behind it and would swallow that
    // character.
    const std::vector<Case> cases = {
        {std::string(descriptorRow(ok)).substr(0, descriptorRow(ok).size() - 1), "not closed by the row separator"},
        {"\xAB", "empty"},
        {row({"A", "0", "Form1098E:A", "@s1", "1", "1", "1", ""}), "8 fields, 9 expected"},
        {row({"A", "0", "Form1098E:A", "@s1", "1", "1", "1", "", "", ""}), "10 fields, 9 expected"},
        {"A\xA6" "0\xA6" "Form1098E:A\xA6@s1\xA6" "1\xA6" "1\xA6" "1\xA6\xA6" "tail\xAB", "not closed by the field separator"},
        {with(0, "  "), "description is blank"},
        {with(1, "x"), "second field"},
        {with(2, "Form1098E:Box 1"), "field name"},
        {with(2, "Form1098E:FilerDept"), "already in the text"},
        {with(3, "n16.2B"), "lacks its '@'"},
        {with(3, "@q9"), "picture"},
        {with(4, "0"), "length \"0\""},
        {with(4, "12a"), "length"},
        {with(5, "3"), "data type"},
        {with(6, "4"), "control"},
        {with(8, "Has Notes"), "an entry field has options"},
        {row({"T", "0", "Form1098E:T", "@n1B", "1", "2", "3", "", "Unformatted|EIN"}), "no numeric value"},
        {row({"T", "0", "Form1098E:T", "@s1", "1", "1", "3", "", ""}), "choices"},
        {with(0, "Box\n1"), "control byte"},
    };
    const std::string debugLog = os::makeTempFile("qw-debug-", ".log");
    os::setDebugOutputFile(debugLog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        try {
            (void)parseFieldDescriptor(good + c.third);
            ADD_FAILURE() << "accepted";
        } catch (const DescriptorError& e) {
            EXPECT_EQ(e.row(), 3u);
            EXPECT_NE(std::string(e.what()).find("row 3"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }

        // The wizard call keeps the rows before the faulty one and answers its number.
        TCQW::FieldsQueue fields;
        LONG error = 0;
        QW_AddFieldsQueueData(fields, error, good + c.third);
        EXPECT_EQ(error, 3);
        EXPECT_EQ(fields.records(), 2u);
        EXPECT_NE(QWLastErrorText().find("row 3"), std::string::npos);
    }
    os::setDebugOutputFile("");
    std::stringstream log;
    log << std::ifstream(debugLog).rdbuf();
    std::filesystem::remove(debugLog);
    // The line expected here comes from the case with(4, "0"): the row keeps the name
    // Form1098E:Box1Amt, so the log can give the field besides row and fault.
    EXPECT_NE(log.str().find("query wizard field list: row 3 (Form1098E:Box1Amt): length \"0\""), std::string::npos)
        << "each fault reaches the debug output";
}

TEST(FieldDescriptor, SecondLoadOfAKnownFieldFailsAtItsRow) {
    TCQW::FieldsQueue fields;
    LONG error = 0;
    QW_AddFieldsQueueData(fields, error, form1098eDescriptor());
    ASSERT_EQ(error, 0);
    QW_AddFieldsQueueData(fields, error,
                          descriptorRow({"New", "0", "Form1098E:Extra", "@s1", "1", "1", "1", "", ""}) +
                              descriptorRow(form1098eRows()[3]));
    // The number counts rows within the text of this call, not entries in the queue: the new field
    // is row 1 and goes in as entry 45, the repeated one is row 2.
    EXPECT_EQ(error, 2);
    EXPECT_EQ(fields.records(), 45u);
    EXPECT_NE(QWLastErrorText().find("Form1098E:FormSource"), std::string::npos) << QWLastErrorText();
}

TEST(FieldDescriptor, EmptyTextYieldsNoEntriesAndNoError) {
    TCQW::FieldsQueue fields;
    LONG error = 0;
    QW_AddFieldsQueueData(fields, error, "");
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(fields.empty());
    // A label of blanks is refused, while the next call shows that a queue without entries can
    // still be prepared for a label.
    EXPECT_THROW(QW_InitFieldsQueue(fields, "  "), kel::Error);
    QW_InitFieldsQueue(fields, "FORM1098E");
    EXPECT_EQ(fields.preparedFor, "FORM1098E");
}

}  // namespace
}  // namespace kel::qw
