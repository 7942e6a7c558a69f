/*
 * Builds the field-descriptor text for Form 1098-E as one string for tests to use. The field data
 * sits in a static table of rows; each row is expanded to nine fields, the fields are joined with
 * closing bytes, and the rows are strung together in table order. The table can also be read by
 * itself, so a test can compare results with the same rows the text was made from.
 */
#pragma once
// The Form 1098-E field-descriptor text, built row by row from the report's table of query
// fields (description, field, picture, length, type, control, check-box text or choices).
#include <string>
#include <vector>

namespace kel::qw::test {

// The members are plain text, numbers included, because they go into the descriptor as they stand.
// In the table, type "1" goes with @s pictures and "2" with @n and @d pictures. The pointers refer
// to string literals, so rows can be copied freely.
struct DescriptorRow {
    const char* desc;
    const char* field;  // after "Form1098E:"
    const char* picture;
    // Can't be worked out from the picture: "@n16.2B" has length 12 and "@D17B" has 4.
    const char* length;
    const char* type;
    const char* control;
    // Depends on control: empty for "1", the check-box text for "2", and a list of choices split
    // by | for "3".
    const char* options;
};

// Each label is followed by its value, marked with #, so these six parts are three choices.
inline const char* const kTinTypes = "Unformatted|#0|EIN (nn-nnnnnnn)|#1|SSN (nnn-nn-nnnn)|#2";
// Labels without values. The leading blank matters: the field holds one character, described as
// blank, C or O, and those are the first characters of the three labels.
inline const char* const kAddressTypes = " U.S.A.|Canada|Other";
inline const char* const kStatusUsa = "-select-|US citizen|Resident alien|Non-resident alien|Other";

// The table is built on the first call and shared afterwards, so the reference stays valid for the
// rest of the program. Row order is the order of the fields in the descriptor.
inline const std::vector<DescriptorRow>& form1098eRows() {
    static const std::vector<DescriptorRow> rows = {
        {"Filer Department code", "FilerDept", "@s15", "15", "1", "1", ""},
        {"Filer Contact Phone for Dept", "FlrPhone", "@s22", "22", "1", "1", ""},
        {"Filer Form Category", "FormCategory", "@s12", "12", "1", "1", ""},
        {"Filer Form Source", "FormSource", "@s12", "12", "1", "1", ""},
        {"Filer Form Batch ID", "FormBatchID", "@s12", "12", "1", "1", ""},
        {"Date form was created", "DateCreated", "@D17B", "4", "2", "1", ""},
        {"Date the form was deleted for keeping accurate record counts", "DateDeleted", "@n-14", "4", "2", "1", ""},
        {"Date of last user edit", "DateLastEdit", "@d17b", "4", "2", "1", ""},
        {"Form Status code", "FormStatus", "@n3", "1", "2", "1", ""},
        {"Error Status", "ErrorStatus", "@n3", "1", "2", "1", ""},
        {"Has Notes", "HasNotes", "@n3", "1", "2", "2", "Has Notes"},
        {"Date printed/finalized", "DatePrinted", "@D17B", "4", "2", "1", ""},
        {"Date filed/1096 generated", "DateFiled", "@D17B", "4", "2", "1", ""},
        {"Date upload file created", "DateUploaded", "@D17b", "4", "2", "1", ""},
        {"Date MagMedia file created", "DateMagMedia", "@d17b", "4", "2", "1", ""},
        {"Voided form", "Void", "@n3", "1", "2", "2", "Void"},
        {"Date the form was voided", "DateVoided", "@D17B", "4", "2", "1", ""},
        {"Form has been corrected (original copy)", "Corrected", "@n3", "1", "2", "2", "Corrected"},
        {"IRS Correction Type", "TypeOfCorrection", "@n3", "1", "2", "1", ""},
        {"Date of correction", "DateCorrected", "@D17B", "4", "2", "1", ""},
        {"Date correction was filed", "DateCorrectedFiled", "@D17B", "4", "2", "1", ""},
        {"Date Imported", "DateImported", "@D17B", "4", "2", "1", ""},
        {"Recipient TIN", "RcpTIN", "@s11", "11", "1", "1", ""},
        {"Recipient TIN Type/format", "RcpTinType", "@n1B", "1", "2", "3", kTinTypes},
        {"Form Account Number", "RcpAccount", "@s25", "25", "1", "1", ""},
        {"Recipient Address Type (blank, C or O)", "RcpAddressType", "@s1", "1", "1", "3", kAddressTypes},
        {"Recipient Foreign Country Code", "RcpCountryCode", "@s2", "2", "1", "1", ""},
        {"Recipient Last or Company Name", "RcpLName", "@s40", "40", "1", "1", ""},
        {"Recipient First Name", "RcpFName", "@s40", "40", "1", "1", ""},
        {"Middle Initial", "RcpMidInit", "@s1", "1", "1", "1", ""},
        {"Name Suffix", "RcpSuffix", "@s4", "4", "1", "1", ""},
        {"Recipient Name Line 2", "RcpName2", "@s40", "40", "1", "1", ""},
        {"Recipient Name 3", "RcpName3", "@s40", "40", "1", "1", ""},
        {"Recipient Name 4", "RcpName4", "@s40", "40", "1", "1", ""},
        {"Recipient Street Address", "RcpAdd1", "@s40", "40", "1", "1", ""},
        {"Recipient Suite/Apt/Location", "RcpAdd2", "@s40", "40", "1", "1", ""},
        {"Recipient City (or foreign address)", "RcpCity", "@s40", "40", "1", "1", ""},
        {"Recipient State or Province", "RcpState", "@s2", "23", "1", "1", ""},
        {"Recipient Zip or Postal code", "RcpZip", "@s10", "15", "1", "1", ""},
        {"Email address", "RcpEmail", "@s65", "65", "1", "1", ""},
        {"Tax State", "TaxState", "@s2", "2", "1", "1", ""},
        {"Status USA", "StatusUSA", "@s1", "1", "1", "3", kStatusUsa},
        {"Box 1 Amount", "Box1Amt", "@n16.2B", "12", "2", "1", ""},
        {"Box 2 Checkbox", "Box2Chk", "@n3", "1", "2", "2", "Box 2 Chk"},
    };
    return rows;
}

// One row in the descriptor format: nine fields closed by 0xA6, the row closed by 0xAB.
inline std::string descriptorRow(const std::vector<std::string>& fields) {
    std::string s;
    for (const std::string& f : fields) s += f + '\xA6';
    return s + '\xAB';
}

// Adds the parts that are the same in every row: "0" as second field, the table prefix, and an
// empty eighth field. With ¦ for 0xA6 and « for 0xAB, the Void row becomes Voided
// form¦0¦Form1098E:Void¦@n3¦1¦2¦2¦¦Void¦«.
inline std::string descriptorRow(const DescriptorRow& r) {
    return descriptorRow({r.desc, "0", std::string("Form1098E:") + r.field, r.picture, r.length, r.type,
                          r.control, "", r.options});
}

// Nothing is put between rows or around them, since each row brings its own closing byte. The
// string is built anew on each call, so a caller may change its copy.
inline std::string form1098eDescriptor() {
    std::string s;
    for (const DescriptorRow& r : form1098eRows()) s += descriptorRow(r);
    return s;
}

}  // namespace kel::qw::test
