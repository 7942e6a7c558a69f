// The names and texts of the system's codes.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/glo/glo.h"
#include "platform/runtime/error.h"

using namespace kel::glo;

// The FormType table of the job record: code and form.
TEST(GetFormName, AnswersTheFormOfEveryFormTypeCode) {
    // Kept in ascending order of code, because FormTypeCodes() is compared with it as a sequence.
    // The numbers have gaps, such as 21, 28 and 31.
    const std::vector<std::pair<int, std::string>> table = {
        {1, "1098"},      {2, "1099-A"},    {3, "1099-B"},    {4, "1099-C"},   {5, "1099-DIV"},
        {6, "1098-E"},    {7, "1099-G"},    {8, "1099-INT"},  {9, "1099-LTC"}, {10, "1099-MISC"},
        {11, "1099-SA"},  {12, "1099-OID"}, {13, "1099-PATR"}, {14, "1099-R"}, {15, "1099-S"},
        {16, "1098-T"},   {17, "5498"},     {18, "5498-SA"},  {19, "W-2G"},    {20, "W-2"},
        {22, "1042-S"},   {23, "1099-Q"},   {24, "1099-CAP"}, {25, "1099-H"},  {26, "5498-ESA"},
        {27, "1098-C"},   {29, "3921"},     {30, "3922"},     {32, "1099-K"},  {38, "8966"},
        {47, "1098-F"}};
    // Catches a row lost or added while editing the table.
    ASSERT_EQ(table.size(), 31u);
    std::vector<BYTE> codes;
    for (const auto& [code, name] : table) {
        EXPECT_EQ(GetFormName(static_cast<BYTE>(code)), name) << "form type " << code;
        codes.push_back(static_cast<BYTE>(code));
    }
    EXPECT_EQ(FormTypeCodes(), codes);
}

TEST(GetFormName, NamesTheCodeOfAFormTypeWithoutAForm) {
    // Codes from the gaps, from below the table and from above it. The text must hold the number
    // in brackets, such as "(21)", so that an unknown type can still be traced.
    for (int code : {0, 21, 28, 31, 33, 48, 200}) {
        std::string name = GetFormName(static_cast<BYTE>(code));
        EXPECT_NE(name.find("(" + std::to_string(code) + ")"), std::string::npos) << name;
    }
    // 75 has a name but is no form type: the exact comparison in the test above keeps it out of
    // FormTypeCodes().
    EXPECT_EQ(GetFormName(75), "Filer");
}

TEST(FormIsCFSFP, OnlyTheCombinedFederalStateForms) {
    const std::set<int> cfsfp = {3, 5, 7, 8, 10, 12, 13, 14, 17, 32};
    // Checks both directions: 3 (1099-B) must answer nonzero and 4 (1099-C) zero, so a form
    // wrongly added fails as surely as one left out.
    for (BYTE code : FormTypeCodes())
        EXPECT_EQ(FormIsCFSFP(code) != 0, cfsfp.count(code) == 1) << GetFormName(code);
    EXPECT_EQ(FormIsCFSFP(0), 0);
}

TEST(GetAgTableName, TheFormsWithTransactionTables) {
    EXPECT_EQ(GetAgTableName(8), "Ag1099Int");
    EXPECT_EQ(GetAgTableName(9), "Ag1099Ltc");
    EXPECT_EQ(GetAgTableName(10), "Ag1099Misc");
    EXPECT_EQ(GetAgTableName(14), "Ag1099R");
    EXPECT_EQ(GetAgTableName(17), "Ag5498");
    EXPECT_EQ(GetAgTableName(19), "AgW2G");
    EXPECT_EQ(GetAgTableName(20), "AgW2");
    // A form without such a table gives an empty name, not an error.
    EXPECT_EQ(GetAgTableName(1), "");
}

TEST(StatusString, TextsKeepToFifteenCharacters) {
    // Codes 10 and 20 share one text. 120 and 200 have no text of their own and show their number
    // instead.
    const std::vector<std::pair<int, std::string>> table = {
        {0, "Pending"}, {1, "Printed"}, {2, "Deleted"}, {5, "Ready to File"}, {10, "Corr Pending"},
        {20, "Corr Pending"}, {13, "Corr Filed"}, {100, "HOLD"}, {105, "HOLD Zero Drop"}, {120, "HOLD 120"},
        {200, "Status 200"}};
    for (const auto& [status, text] : table) EXPECT_EQ(StatusString(static_cast<BYTE>(status), 1, 6), text);
    // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would never end.
    for (int s = 0; s < 256; ++s) {
        EXPECT_LE(StatusString(static_cast<BYTE>(s), 1, 20).size(), 15u);
        // With 0 as second argument the code is added, as in "Pending (0)". "Ready to File (5)"
        // would take 17 characters, so such texts have to be shortened.
        EXPECT_LE(StatusString(static_cast<BYTE>(s), 0, 20).size(), 15u);
    }
    EXPECT_EQ(StatusString(0, 0, 6), "Pending (0)");
}

TEST(GetCorrType, FitsAfterThePrefixInTwentyFiveCharacters) {
    // Blank arguments add nothing; a letter that is set follows in brackets, as the "(I)" on the
    // next line.
    EXPECT_EQ(GetCorrType(1, ' ', ' ', ' ', 0), "Type 1 Amounts");
    EXPECT_EQ(GetCorrType(2, ' ', 'I', ' ', 0), "Type 2 Name/TIN (I)");
    EXPECT_EQ(GetCorrType(9, ' ', ' ', ' ', 0), "Type 9");
    // The overload for texts treats an empty string like a blank.
    EXPECT_EQ(GetCorrType(1, std::string_view("3"), "", " ", 0), "Type 1 Amounts (3)");
    // All three letters are set here to make the text as long as it gets. The prefix takes 4 of
    // the 25 characters, which leaves 21 for the type.
    for (int t = 0; t < 256; ++t)
        EXPECT_LE(("C - " + GetCorrType(static_cast<BYTE>(t), '3', 'B', 'X', 0)).size(), 25u);
}

TEST(GetPayerType, ShortTextsFitTheFiveCharacterColumn) {
    // A second argument of 1 asks for the short text, 0 for the full one.
    EXPECT_EQ(GetPayerType(1, 1), "941");
    EXPECT_EQ(GetPayerType(6, 0), "Household");
    // Includes codes that stand for no payer type: whatever they answer must fit the column as
    // well.
    for (int c = 0; c < 256; ++c) EXPECT_LE(GetPayerType(static_cast<BYTE>(c), 1).size(), 5u) << c;
}

TEST(GetSessionType, CodesOneToSixHaveNames) {
    // A set keeps equal texts once, so a size of 6 proves that the six names differ.
    std::set<std::string> names;
    for (int c = 1; c <= 6; ++c) names.insert(GetSessionType(static_cast<BYTE>(c), 0));
    EXPECT_EQ(names.size(), 6u);
    EXPECT_EQ(GetSessionType(0, 0), "All");
}

TEST(TextToStrings, BreaksAtBlanksIntoTheCallersLines) {
    // The array has more lines than the text needs, which lets the test see that a line left over
    // is empty.
    std::array<kel::rt::String<30>, 5> lines;
    const std::string text = "Payments for services rendered in the second quarter of the year";
    BYTE n = TextToStrings(2, 30, text, lines, 0);
    EXPECT_EQ(n, 3);
    // Exactly 30 characters, the full width. The blank at the break is dropped and doesn't open
    // the next line.
    EXPECT_EQ(lines[0].str(), "Payments for services rendered");
    // 28 characters; " year" would make it 33, so the word moves down whole.
    EXPECT_EQ(lines[1].str(), "in the second quarter of the");
    EXPECT_EQ(lines[2].str(), "year");
    EXPECT_EQ(lines[3].str(), "");
}

TEST(TextToStrings, CutsAWordLongerThanTheLine) {
    auto lines = BreakText(2, 5, "abcdefghij kl");
    // Ten letters at width 5 fill two lines, and "kl" starts a third, since "fghij kl" would need
    // 8.
    EXPECT_EQ(lines, (std::vector<std::string>{"abcde", "fghij", "kl"}));
    EXPECT_EQ(BreakText(0, 4, "abcdefghij"), (std::vector<std::string>{"abcd", "efgh", "ij"}));
    // A text of blanks gives no lines at all, not one empty line.
    EXPECT_TRUE(BreakText(2, 30, "   ").empty());
    // At width 0 no line could take a character, so the call is refused with an error.
    EXPECT_THROW(BreakText(2, 0, "x"), kel::Error);
}

TEST(GenPassword, LengthCharsetAndFreshness) {
    std::string a = GenPassword(0), b = GenPassword(0);
    EXPECT_EQ(a.size(), kPasswordLength);
    for (char c : a) EXPECT_NE(kPasswordChars.find(c), std::string_view::npos) << c;
    // Two calls in a row with the same argument must differ, so the argument doesn't fix the
    // result.
    EXPECT_NE(a, b);
    // Over many draws every character of the set shows up: the draw covers the whole set.
    std::set<char> seen;
    // Gathers the characters of 200 passwords. Along with the membership check above, equal sizes
    // mean the passwords draw on the whole set.
    for (int i = 0; i < 200; ++i)
        for (char c : GenPassword(0)) seen.insert(c);
    EXPECT_EQ(seen.size(), kPasswordChars.size());
}
