#pragma once
// RecipClass: the recipient block of a form (name and address) as print lines.
//
// A report gives the object references to its form record's name and address fields once (Init,
// then the field references), then calls InitRcp for each form; the lines are rebuilt from the
// fields' current contents. PrintLine1..PrintLine7 hold at most 90 characters each (CSTRING(91));
// the lines past the last one built are blank.
//
// How the lines are composed:
//   1  the name: first name, middle initial, last name, suffix (NameOrder 1: "Last, First MI Suffix");
//      a record with only a last name (a business) prints it alone
//   .. the further name lines RcpName2, RcpName3, RcpName4 that are not blank
//   .. the address lines RcpAdd1, RcpAdd2 (JoinAddress 1: both on one line, joined by ", ")
//   .. "City, ST Zip" (a part that is blank is left out with its separator)
//   .. the country, for a foreign address (a country code other than blank or "US", or address
//      type "F"): the name that CountryName answers for the code, or the code itself
// Blank parts never leave a blank line between lines (PackLines 0 keeps a blank line for each
// missing address part, for layouts that print the block in fixed positions).
// When there are more lines than SetMaxPrintLines allows, the further name lines go first (Name4,
// then Name3, then Name2), then the two address lines are joined, then the country line and the
// address line are left out: the name line and the city/state/zip line are kept whenever the
// maximum is 2 or more.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::dict {

// A reference to a record field: answers the field's current text.
using FieldRef = std::function<std::string()>;

// References to the runtime's text fields and to std::string; the referenced field must outlive the
// object that holds the reference.
template <std::size_t N>
FieldRef Ref(const kel::rt::String<N>& field) {
    return [&field] { return field.str(); };
}
template <std::size_t N>
FieldRef Ref(const kel::rt::CString<N>& field) {
    return [&field] { return field.str(); };
}
inline FieldRef Ref(const std::string& field) {
    return [&field] { return field; };
}
class Record;
// A field of a record buffer by name ("Form1099Misc:RcpLName" or "RcpLName"); a name the record
// does not have is a DictError now, not a blank line later.
FieldRef Ref(const Record& record, std::string_view fieldName);

class RecipClass {
public:
    static constexpr int kMaxLines = 7;
    static constexpr std::size_t kLineWidth = 90;

    // The option bytes that the reports set. First: name order (0 "First MI Last", 1 "Last, First
    // MI"); second: pack lines (1 no blank line for a missing part); third: join the two address
    // lines into one (the four-line layouts set it, the larger ones clear it).
    std::uint8_t NameOrder = 0;
    std::uint8_t PackLines = 1;
    std::uint8_t JoinAddress = 0;

    // The field references; an empty reference counts as a blank field.
    FieldRef RcpLName, RcpFName, RcpMidInit, RcpSuffix;
    FieldRef RcpName2, RcpName3, RcpName4;
    FieldRef RcpAdd1, RcpAdd2;
    FieldRef RcpCity, RcpState, RcpZip;
    FieldRef RcpCountryCode, RcpAddressType;
    // Looks a country code up; when empty, or when it answers a blank name, the code is printed.
    std::function<std::string(const std::string& code)> CountryName;

    std::string PrintLine1, PrintLine2, PrintLine3, PrintLine4, PrintLine5, PrintLine6, PrintLine7;

    // Clears the references, the options (0, 1, 0), the lines, and sets four lines at most.
    void Init();
    // Sets how many lines InitRcp may build, kept within 1..7; answers the number in force.
    std::uint8_t SetMaxPrintLines(int lines);
    std::uint8_t MaxPrintLines() const { return maxLines_; }
    // Rebuilds the print lines from the referenced fields.
    void InitRcp();
    // Line n (1..7); throws kel::Error for another number.
    const std::string& PrintLine(int n) const;
    void Kill() { Init(); }

private:
    std::string* line(int n);
    std::uint8_t maxLines_ = 4;
};

}  // namespace kel::dict
