/*
 * Checks how a recipient's name and address parts are laid out as at most seven print lines. The
 * fixture binds the parts to a plain struct; a test changes the struct or the layout settings,
 * calls InitRcp to rebuild the lines and compares them. Nothing is recomputed until InitRcp runs
 * again.
 */
#include <gtest/gtest.h>

#include "platform/dict/recip.h"
#include "platform/runtime/error.h"

using kel::dict::RecipClass;
using kel::dict::Ref;

namespace {

// A recipient record with the form record's field sizes.
struct Recipient {
    kel::rt::String<41> lname, fname, name2, name3, name4, add1, add2, city;
    kel::rt::String<1> mid;
    kel::rt::String<5> suffix;
    kel::rt::String<24> state;
    kel::rt::String<16> zip;
    kel::rt::String<2> country;
    kel::rt::String<1> addressType;
};

class Recip : public ::testing::Test {
protected:
    void SetUp() override {
        rcp.Init();
        // The Refs point at the fields of r rather than copying them, so values assigned below and
        // in the tests are seen by the next InitRcp.
        rcp.RcpLName = Ref(r.lname);
        rcp.RcpFName = Ref(r.fname);
        rcp.RcpMidInit = Ref(r.mid);
        rcp.RcpSuffix = Ref(r.suffix);
        rcp.RcpName2 = Ref(r.name2);
        rcp.RcpName3 = Ref(r.name3);
        rcp.RcpName4 = Ref(r.name4);
        rcp.RcpAdd1 = Ref(r.add1);
        rcp.RcpAdd2 = Ref(r.add2);
        rcp.RcpCity = Ref(r.city);
        rcp.RcpState = Ref(r.state);
        rcp.RcpZip = Ref(r.zip);
        rcp.RcpCountryCode = Ref(r.country);
        rcp.RcpAddressType = Ref(r.addressType);
        rcp.PackLines = 1;
        rcp.SetMaxPrintLines(4);
        rcp.JoinAddress = 1;
        r.fname = "Mary";
        r.mid = "J";
        r.lname = "Smith";
        r.add1 = "12 Oak St";
        r.city = "Springfield";
        r.state = "IL";
        r.zip = "62701";
    }
    // Asks for all seven lines, so text left over behind the expected ones fails the comparison
    // too.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (int n = 1; n <= 7; ++n) out.push_back(rcp.PrintLine(n));
        return out;
    }
    // Declared before rcp and so destroyed after it, as the Refs in rcp point here.
    Recipient r;
    RecipClass rcp;
};

}  // namespace

TEST_F(Recip, FullAddressInFourLines) {
    r.add2 = "Apt 4";
    r.suffix = "Jr";
    rcp.InitRcp();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Mary J Smith Jr", "12 Oak St, Apt 4", "Springfield, IL 62701", "",
                                                 "", "", ""}));
}

TEST_F(Recip, MissingPartsLeaveNoGaps) {
    r.add1 = "";
    r.zip = "";
    r.mid = "";
    rcp.InitRcp();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Mary Smith", "Springfield, IL", "", "", "", "", ""}));

    r.city = "";
    r.state = "";
    rcp.InitRcp();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Mary Smith", "", "", "", "", "", ""}));
}

TEST_F(Recip, FixedPositionsWhenNotPacked) {
    rcp.PackLines = 0;
    r.add1 = "";
    rcp.InitRcp();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Mary J Smith", "", "Springfield, IL 62701", "", "", "", ""}));
}

TEST_F(Recip, BusinessNameAndLastFirstOrder) {
    // With only the last name filled, as for a business, it stands alone without a blank or comma.
    r.fname = "";
    r.mid = "";
    r.lname = "Acme Supply Co";
    r.name2 = "Attn: Payables";
    rcp.InitRcp();
    EXPECT_EQ(rcp.PrintLine1, "Acme Supply Co");
    EXPECT_EQ(rcp.PrintLine2, "Attn: Payables");

    r.fname = "Mary";
    r.lname = "Smith";
    r.name2 = "";
    rcp.NameOrder = 1;
    rcp.InitRcp();
    EXPECT_EQ(rcp.PrintLine1, "Smith, Mary");
}

// All parts together need 7 lines: four names, two address lines and the city. A limit of 4 drops
// the three extra names; a limit of 6 drops just the last, name4. With 3, dropping the names still
// leaves 4 lines, so the address lines are joined even though JoinAddress is 0.
TEST_F(Recip, TooManyLinesGiveUpExtraNamesFirst) {
    r.name2 = "Trustee";
    r.name3 = "FBO John Smith";
    r.name4 = "IRA Account";
    rcp.JoinAddress = 0;
    r.add2 = "Suite 9";
    rcp.InitRcp();  // 4 lines: name, 2 address lines would need 7 with the extra names
    EXPECT_EQ(lines(), (std::vector<std::string>{"Mary J Smith", "12 Oak St", "Suite 9", "Springfield, IL 62701", "",
                                                 "", ""}));
    rcp.SetMaxPrintLines(6);
    rcp.InitRcp();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Mary J Smith", "Trustee", "FBO John Smith", "12 Oak St", "Suite 9",
                                                 "Springfield, IL 62701", ""}));
    rcp.SetMaxPrintLines(3);
    rcp.InitRcp();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Mary J Smith", "12 Oak St, Suite 9", "Springfield, IL 62701", "",
                                                 "", "", ""}));
}

TEST_F(Recip, ForeignAddressAddsTheCountry) {
    r.country = "CA";
    r.city = "Toronto";
    r.state = "ON";
    r.zip = "M5V 2T6";
    // The callback turns the country code into the name printed on a line of its own after the
    // city.
    rcp.CountryName = [](const std::string& code) { return code == "CA" ? std::string("Canada") : std::string(); };
    rcp.InitRcp();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Mary J Smith", "12 Oak St", "Toronto, ON M5V 2T6", "Canada", "",
                                                 "", ""}));
}

TEST_F(Recip, LimitsAndLineNumbers) {
    EXPECT_EQ(rcp.SetMaxPrintLines(9), 7);
    EXPECT_EQ(rcp.SetMaxPrintLines(0), 1);
    r.lname = std::string(41, 'L');
    r.fname = std::string(41, 'F');
    rcp.InitRcp();
    EXPECT_EQ(rcp.PrintLine1.size(), 85u);  // 41 + " J " + 41
    EXPECT_EQ(rcp.PrintLine2, "");
    EXPECT_THROW(rcp.PrintLine(8), kel::Error);
}
