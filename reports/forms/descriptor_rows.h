#pragma once
// The query wizard's field-descriptor text of a control-totals member, written as rows.
//
// Every member's list begins with the same 42 rows (the fields all form records share: filer
// department and contact, category, source, batch, the record dates, status, notes, void and
// correction flags, the recipient's TIN, name and address, e-mail, tax state and citizenship
// status); a member adds its own rows after them. DescriptorText joins rows into the text the
// query wizard reads: per row nine fields, each closed by 0xA6 (description, "0", prefix and
// field name, picture, length, data type, control, lookup (blank), check-box text or choices),
// the row closed by 0xAB.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kel::reports {

struct DescriptorRow {
    std::string description;
    std::string field;     // without the prefix: "FilerDept"; a field of another file with its own ("COU:CountryCode")
    std::string picture;   // with the leading '@'
    int length = 0;        // bytes
    int dataType = 1;      // 1 text, 2 number or date
    int control = 1;       // 1 entry, 2 check box, 3 drop list
    std::string options;   // check-box text or drop-list choices
};

// Rows 1 to 42 of every member's list.
const std::vector<DescriptorRow>& CommonDescriptorRows();
// The common row of `field` ("RcpAdd1"), for a list that orders the common rows its own way;
// kel::Error when no common row has that field.
const DescriptorRow& CommonRow(std::string_view field);

// The common rows of `fields`, in that order (for a list that orders the common rows its own
// way, with its own rows between them); kel::Error for a field no common row has.
std::vector<DescriptorRow> CommonRows(std::initializer_list<std::string_view> fields);
// The six rows of the Country record ("COU:CountryCode" ...) that the lists of the members whose
// wizard filters see that record (bindsCountry) begin with.
const std::vector<DescriptorRow>& CountryDescriptorRows();
// The parts one after the other.
std::vector<DescriptorRow> JoinRows(std::initializer_list<std::vector<DescriptorRow>> parts);

// A member's own rows: a text entry ("@s<width>", `length` bytes, the width when 0), a number or
// date entry with its picture, a check box ("@n3", one byte) with its text.
DescriptorRow TextRow(std::string description, std::string field, int width, int length = 0);
DescriptorRow NumberRow(std::string description, std::string field, std::string picture, int length);
DescriptorRow CheckRow(std::string description, std::string field, std::string box);

// The text of `rows` with the field prefix ("Form1099A").
std::string DescriptorText(std::string_view prefix, const std::vector<DescriptorRow>& rows);

// The common rows followed by `own`.
std::vector<DescriptorRow> WithCommonRows(const std::vector<DescriptorRow>& own);

}  // namespace kel::reports
