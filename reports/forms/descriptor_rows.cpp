/*
 * Builds the text that describes a form's fields to the query wizard. Rows come from two shared
 * tables, for form fields and for the Country record, or from the small row makers for a member's
 * own fields. They are then picked, joined and finally flattened by DescriptorText, which also
 * puts the form's prefix on the field names. The shared tables are built once on first use and are
 * constant; the functions that combine rows return copies, so a caller can alter its list without
 * touching them.
 */
#include "reports/forms/descriptor_rows.h"

#include <utility>

#include "platform/runtime/error.h"

namespace kel::reports {

// Field names carry no prefix, so the same rows serve different forms. The first number is the
// length, and the second is 1 for text pictures and 2 for number and date pictures. The third is 1
// for a plain entry, 2 for a check box with its caption in the last column, and 3 for a list of
// choices parted by bars.
const std::vector<DescriptorRow>& CommonDescriptorRows() {
    static const std::vector<DescriptorRow> rows = {
        {"Filer Department code", "FilerDept", "@s15", 15, 1, 1, ""},
        {"Filer Contact Phone for Dept", "FlrPhone", "@s22", 22, 1, 1, ""},
        {"Filer Form Category", "FormCategory", "@s12", 12, 1, 1, ""},
        {"Filer Form Source", "FormSource", "@s12", 12, 1, 1, ""},
        {"Filer Form Batch ID", "FormBatchID", "@s12", 12, 1, 1, ""},
        {"Date form was created", "DateCreated", "@D17B", 4, 2, 1, ""},
        // A date field with a number picture: the wizard shows its stored day number.
        {"Date the form was deleted for keeping accurate record counts", "DateDeleted", "@n-14", 4, 2, 1, ""},
        {"Date of last user edit", "DateLastEdit", "@d17b", 4, 2, 1, ""},
        {"Form Status code", "FormStatus", "@n3", 1, 2, 1, ""},
        {"Error Status", "ErrorStatus", "@n3", 1, 2, 1, ""},
        {"Has Notes", "HasNotes", "@n3", 1, 2, 2, "Has Notes"},
        {"Date printed/finalized", "DatePrinted", "@D17B", 4, 2, 1, ""},
        {"Date filed/1096 generated", "DateFiled", "@D17B", 4, 2, 1, ""},
        {"Date upload file created", "DateUploaded", "@D17b", 4, 2, 1, ""},
        {"Date MagMedia file created", "DateMagMedia", "@d17b", 4, 2, 1, ""},
        {"Voided form", "Void", "@n3", 1, 2, 2, "Void"},
        {"Date the form was voided", "DateVoided", "@D17B", 4, 2, 1, ""},
        {"Form has been corrected (original copy)", "Corrected", "@n3", 1, 2, 2, "Corrected"},
        {"IRS Correction Type", "TypeOfCorrection", "@n3", 1, 2, 1, ""},
        {"Date of correction", "DateCorrected", "@D17B", 4, 2, 1, ""},
        {"Date correction was filed", "DateCorrectedFiled", "@D17B", 4, 2, 1, ""},
        {"Date Imported", "DateImported", "@D17B", 4, 2, 1, ""},
        {"Recipient TIN", "RcpTIN", "@s11", 11, 1, 1, ""},
        {"Recipient TIN Type/format", "RcpTinType", "@n1B", 1, 2, 3,
         "Unformatted|#0|EIN (nn-nnnnnnn)|#1|SSN (nnn-nn-nnnn)|#2"},
        {"Form Account Number", "RcpAccount", "@s25", 25, 1, 1, ""},
        {"Recipient Address Type (blank, C or O)", "RcpAddressType", "@s1", 1, 1, 3, " U.S.A.|Canada|Other"},
        {"Recipient Foreign Country Code", "RcpCountryCode", "@s2", 2, 1, 1, ""},
        {"Recipient Last or Company Name", "RcpLName", "@s40", 40, 1, 1, ""},
        {"Recipient First Name", "RcpFName", "@s40", 40, 1, 1, ""},
        {"Middle Initial", "RcpMidInit", "@s1", 1, 1, 1, ""},
        {"Name Suffix", "RcpSuffix", "@s4", 4, 1, 1, ""},
        {"Recipient Name Line 2", "RcpName2", "@s40", 40, 1, 1, ""},
        {"Recipient Name 3", "RcpName3", "@s40", 40, 1, 1, ""},
        {"Recipient Name 4", "RcpName4", "@s40", 40, 1, 1, ""},
        {"Recipient Street Address", "RcpAdd1", "@s40", 40, 1, 1, ""},
        {"Recipient Suite/Apt/Location", "RcpAdd2", "@s40", 40, 1, 1, ""},
        {"Recipient City (or foreign address)", "RcpCity", "@s40", 40, 1, 1, ""},
        // Lengths wider than their pictures: the wizard only checks a length's range; entry follows
        // the picture.
        {"Recipient State or Province", "RcpState", "@s2", 23, 1, 1, ""},
        {"Recipient Zip or Postal code", "RcpZip", "@s10", 15, 1, 1, ""},
        {"Email address", "RcpEmail", "@s65", 65, 1, 1, ""},
        {"Tax State", "TaxState", "@s2", 2, 1, 1, ""},
        {"Status USA", "StatusUSA", "@s1", 1, 1, 3, "-select-|US citizen|Resident alien|Non-resident alien|Other"},
    };
    return rows;
}

// The name must match exactly, including case. The returned reference points into the static
// table, so it stays valid after the call.
const DescriptorRow& CommonRow(std::string_view field) {
    for (const DescriptorRow& r : CommonDescriptorRows())
        if (r.field == field) return r;
    // An unknown name throws, so a misspelt field stops the building of the list instead of
    // silently missing from it.
    throw kel::Error("field list: no common row " + std::string(field));
}

// Rows come out in the order asked for, not in table order, and a name given twice gives two rows.
std::vector<DescriptorRow> CommonRows(std::initializer_list<std::string_view> fields) {
    std::vector<DescriptorRow> rows;
    for (std::string_view f : fields) rows.push_back(CommonRow(f));
    return rows;
}

// These names already hold their COU: prefix, matching the names bound for members with
// bindsCountry, and DescriptorText leaves them as they are.
const std::vector<DescriptorRow>& CountryDescriptorRows() {
    static const std::vector<DescriptorRow> rows = {
        TextRow("2 char from IRS/SSA docs", "COU:CountryCode", 2),
        NumberRow("Key value to make entries with duplicate Country codes unique", "COU:CountryKey", "@n3", 1),
        TextRow("CountryName", "COU:CountryName", 25),
        NumberRow("HasTaxTreaty", "COU:HasTaxTreaty", "@n3", 1),
        TextRow("UserPostalName", "COU:UserPostalName", 25),
        NumberRow("0- all programs, 5- W2, 6- 1042s", "COU:ProgID", "@n3", 1),
    };
    return rows;
}

// Parts are appended in argument order without removing duplicates.
std::vector<DescriptorRow> JoinRows(std::initializer_list<std::vector<DescriptorRow>> parts) {
    std::vector<DescriptorRow> rows;
    for (const auto& p : parts) rows.insert(rows.end(), p.begin(), p.end());
    return rows;
}

// A length of 0 means the width: width 25 gives picture @s25 and length 25, while width 2 with
// length 23 gives @s2 and 23.
DescriptorRow TextRow(std::string description, std::string field, int width, int length) {
    return {std::move(description), std::move(field), "@s" + std::to_string(width), length ? length : width, 1, 1, ""};
}

// The length is not derived from the picture: @n3 goes with length 1 in the Country rows.
DescriptorRow NumberRow(std::string description, std::string field, std::string picture, int length) {
    return {std::move(description), std::move(field), std::move(picture), length, 2, 1, ""};
}

// The caption takes the options column, giving the same shape as the shared Void row.
DescriptorRow CheckRow(std::string description, std::string field, std::string box) {
    return {std::move(description), std::move(field), "@n3", 1, 2, 2, std::move(box)};
}

std::string DescriptorText(std::string_view prefix, const std::vector<DescriptorRow>& rows) {
    // Written as single bytes, whatever the encoding of the source. Nothing is escaped, so no text
    // in a row may contain either byte.
    constexpr char kField = '\xA6';
    constexpr char kRow = '\xAB';
    std::string text;
    for (const DescriptorRow& r : rows) {
        // Nine fields are written, the second a constant 0 and the eighth empty. With prefix
        // Form1098E, HasNotes becomes Form1098E:HasNotes, but COU:CountryCode keeps its name
        // because it already has a colon.
        for (const std::string& f : {r.description, std::string("0"), r.field.find(':') == std::string::npos ? std::string(prefix) + ":" + r.field : r.field, r.picture,
                                     std::to_string(r.length), std::to_string(r.dataType), std::to_string(r.control),
                                     std::string(), r.options}) {
            text += f;
            text += kField;
        }
        // The last field has its own end mark too, so a row ends in both marks. An empty row list
        // gives an empty text.
        text += kRow;
    }
    return text;
}

// Starts from a copy of the shared table, so the member's own rows follow the common ones.
std::vector<DescriptorRow> WithCommonRows(const std::vector<DescriptorRow>& own) {
    std::vector<DescriptorRow> rows = CommonDescriptorRows();
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

}  // namespace kel::reports
