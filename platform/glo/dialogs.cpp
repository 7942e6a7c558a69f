// The dialogs of the global-procedures library, all through platform/ui.
#include <cstdio>
#include <string>

#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/error.h"
#include "platform/ui/ui.h"

namespace kel::glo {

namespace {

using kel::ui::Field;

Field choice(std::string name, std::string label, std::vector<std::string> options, std::size_t initial) {
    Field f;
    f.name = std::move(name);
    f.label = std::move(label);
    f.kind = Field::Kind::Choice;
    // The value is copied out of options before the next line moves the list away; in the other
    // order it would read a moved-from vector. at() throws std::out_of_range when initial is past
    // the end.
    f.value = options.at(initial);
    f.options = std::move(options);
    return f;
}

Field check(std::string name, std::string label, bool on) {
    Field f;
    f.name = std::move(name);
    f.label = std::move(label);
    f.kind = Field::Kind::Check;
    // Check boxes travel as the texts "1" and "0", which isOn() reads back from the answer.
    f.value = on ? "1" : "0";
    return f;
}

Field text(std::string name, std::string label, std::string value) {
    Field f;
    f.name = std::move(name);
    f.label = std::move(label);
    f.kind = Field::Kind::Text;
    f.value = std::move(value);
    return f;
}

Field secretText(std::string name, std::string label, std::string value) {
    Field f = text(std::move(name), std::move(label), std::move(value));
    f.secret = true;
    return f;
}

// A missing field is an error rather than a default, so an incomplete answer cannot silently
// change an option. The reference points into the answer and is valid only as long as the answer
// lives.
const std::string& fieldOf(const kel::ui::DialogAnswer& a, const std::string& name, const std::string& dialogId) {
    auto it = a.fields.find(name);
    if (it == a.fields.end()) throw kel::Error(dialogId + ": the answer has no field \"" + name + "\"");
    return it->second;
}

// Turns the text of an answer back into its position in the list that was offered. The match is
// exact, and the first of two equal options wins.
std::size_t indexIn(const std::vector<std::string>& options, const std::string& value, const std::string& where) {
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i] == value) return i;
    throw kel::Error(where + ": \"" + value + "\" is not one of the choices");
}

// Any other text counts as off, including an empty one or a different spelling such as "Yes".
bool isOn(const std::string& v) { return v == "1" || v == "true" || v == "on" || v == "yes"; }

}  // namespace

BYTE AskPrintOptions(PrintOptions& options) {
    static const std::string id = "glo.printoptions";
    std::vector<std::string> orders = {"Name", "TIN", "Account"};
    // A nonzero order outside 24 to 26, say 7, gets a fourth entry at index 3 so that the user can
    // leave it alone. Order 0 gets no such entry and starts on Name.
    const bool keepOther = options.ReportOrder != 0 && (options.ReportOrder < 24 || options.ReportOrder > 26);
    if (keepOther) orders.push_back("As requested");
    std::size_t orderIndex = 0;
    // The list positions follow the codes: 25 - 24 = 1 selects "TIN".
    if (options.ReportOrder >= 24 && options.ReportOrder <= 26) orderIndex = options.ReportOrder - 24u;
    else if (keepOther) orderIndex = 3;
    const std::vector<std::string> outputs = {"Print", "Preview"};
    const std::vector<std::string> validations = {"None", "All forms with findings", "Only forms with findings",
                                                  "Only forms with errors"};

    kel::ui::Dialog d;
    d.id = id;
    d.caption = "Print Options - Form " + GetFormName(options.FormType);
    d.text = "Choose the order, the output and the validation of the report.";
    d.fields = {choice("Order", "Order", orders, orderIndex),
                choice("Output", "Output", outputs, options.PreviewMode == 0 ? 0 : 1),
                choice("Validation", "Validation", validations, options.ValidationMode <= 3 ? options.ValidationMode : 1),
                check("TotalsOnly", "Print totals only", options.PrintTotalsOnly != 0),
                check("Notes", "Print custom notes", options.PrintCustomNotes != 0),
                check("Transactions", "List transactions", options.PrintTransactions != 0)};
    d.buttons = kel::ui::OK | kel::ui::Cancel;
    d.defaultButton = kel::ui::OK;
    d.windowModule = "KelRpt$KelRptShared";
    d.windowLabel = "PRINTOPTIONS";
    std::optional<kel::ui::DialogAnswer> a = kel::ui::current().dialog(d);
    // No answer at all is treated like Cancel, and this test must come before the answer is
    // dereferenced.
    if (!a || a->button == kel::ui::Cancel) return 0;

    const std::size_t order = indexIn(orders, fieldOf(*a, "Order", id), id);
    // The answer is collected in a copy. If fieldOf() or indexIn() throws halfway, the caller's
    // options are still untouched; FormType is carried over by the copy.
    PrintOptions out = options;
    // Index 1 gives 24 + 1 = 25. Index 3, "As requested", is skipped, so the copied code stays as
    // it came.
    if (order < 3) out.ReportOrder = static_cast<BYTE>(24 + order);
    out.PreviewMode = static_cast<BYTE>(indexIn(outputs, fieldOf(*a, "Output", id), id));
    out.ValidationMode = static_cast<BYTE>(indexIn(validations, fieldOf(*a, "Validation", id), id));
    out.PrintTotalsOnly = isOn(fieldOf(*a, "TotalsOnly", id)) ? 1 : 0;
    out.PrintCustomNotes = isOn(fieldOf(*a, "Notes", id)) ? 1 : 0;
    out.PrintTransactions = isOn(fieldOf(*a, "Transactions", id)) ? 1 : 0;
    options = out;
    return 1;
}

void AskPdfOptions(PdfOptions& options) {
    static const std::string id = "glo.pdfoptions";
    const std::vector<std::string> versions = {"1.4", "1.5", "1.6", "1.7"};
    const std::vector<std::string> encryptions = {"None", "128-bit", "256-bit"};
    std::size_t version = 3;
    // 0x16 - 0x14 = 2 selects "1.6". A value outside 0x14 to 0x17 keeps the preset index 3, "1.7".
    if (options.SpecVersionPDF >= 0x14 && options.SpecVersionPDF <= 0x17) version = options.SpecVersionPDF - 0x14u;
    // The codes 2 and 3 sit at list positions 1 and 2; any other code shows as "None". The lines
    // after the dialog map the positions back.
    std::size_t encryption = options.EncryptType == 3 ? 2 : options.EncryptType == 2 ? 1 : 0;

    // The password field holds 45 bytes of UTF-8: a longer password is refused, never cut (a cut
    // one would lock the file with another password than the one typed).
    Field password = secretText("UserPassword", "Password to open the file", options.UserPassword);
    // size() counts bytes, so 23 letters of two bytes each make 46 and are refused. An empty
    // result stands for a password that fits.
    password.check = [](const std::string& v) {
        return v.size() <= 45 ? std::string()
                              : std::string("The password is too long: it holds at most 45 characters (a letter "
                                            "outside A-Z, such as \u00e4 or \u20ac, takes two or three of them).");
    };
    kel::ui::Dialog d;
    d.id = id;
    d.caption = "PDF Options";
    d.text = "Choose the PDF version, the encryption and the password of the file.";
    d.fields = {choice("Version", "PDF version", versions, version),
                choice("Encryption", "Encryption", encryptions, encryption), password,
                check("OpenAfter", "Open the file after writing it", options.PreviewPDF != 0),
                check("HardCopy", "Print a copy as well", options.HardCopy != 0)};
    d.buttons = kel::ui::OK | kel::ui::Cancel;
    d.defaultButton = kel::ui::OK;
    d.windowModule = "KelRpt$KelRptShared";
    d.windowLabel = "PDFOPTIONS";
    // The password takes input only while an encryption is chosen; choosing None empties it (a
    // password kept would encrypt the file after all).
    d.live = [](const std::map<std::string, std::string>& values, const std::string& changed) {
        kel::ui::PageState st;
        auto it = values.find("Encryption");
        // A missing Encryption value is handled as "None", which leaves the password field
        // disabled.
        const bool none = it == values.end() || it->second == "None";
        st.enabled["?USERPASSWORD"] = !none;
        // The test on changed limits the emptying to a change of Encryption itself; a change in
        // another field only sets the enabled state.
        if (none && changed == "Encryption") st.values["UserPassword"] = "";
        return st;
    };
    std::optional<kel::ui::DialogAnswer> a = kel::ui::current().dialog(d);
    if (!a || a->button == kel::ui::Cancel) return;

    PdfOptions out = options;
    out.SpecVersionPDF = static_cast<BYTE>(0x14 + indexIn(versions, fieldOf(*a, "Version", id), id));
    std::size_t enc = indexIn(encryptions, fieldOf(*a, "Encryption", id), id);
    out.UserPassword = fieldOf(*a, "UserPassword", id);
    while (!out.UserPassword.empty() && out.UserPassword.back() == ' ') out.UserPassword.pop_back();
    // This follows the trimming of trailing blanks, so a password of blanks only has become empty
    // and counts as none.
    out.UsePassword = out.UserPassword.empty() ? 0 : 1;
    // This must run before type and key length are derived from enc. A password with "None" turns
    // enc from 0 to 1, which then gives type 2 and 16 bytes; later, the password would be stored
    // beside type 0.
    if (out.UsePassword && enc == 0) enc = 1;
    out.EncryptType = enc == 2 ? 3 : enc == 1 ? 2 : 0;
    out.EncryptKeyLen = enc == 2 ? 32 : enc == 1 ? 16 : 0;
    out.PreviewPDF = isOn(fieldOf(*a, "OpenAfter", id)) ? 1 : 0;
    out.HardCopy = isOn(fieldOf(*a, "HardCopy", id)) ? 1 : 0;
    options = out;
}

// The answer 0 has two meanings: the dialog was cancelled and the note is unchanged, or the print
// box was off and the note has still taken the new text. A caller cannot tell them apart by the
// answer.
BYTE ReportCustomNoteEntry(kel::rt::CString<713>& note, BYTE /*reserved*/) {
    static const std::string id = "glo.customnote";
    kel::ui::Dialog d;
    d.id = id;
    d.caption = "Report Notes";
    d.text = "Enter the note to print at the end of the report.";
    Field noteField = text("Note", "Note", note.str());
    d.fields = {noteField, check("Print", "Print the notes", true)};
    d.buttons = kel::ui::OK | kel::ui::Cancel;
    d.defaultButton = kel::ui::OK;
    d.windowModule = "KelRpt$KelRptShared";
    d.windowLabel = "CUSTOMNOTE";
    std::optional<kel::ui::DialogAnswer> a = kel::ui::current().dialog(d);
    if (!a || a->button == kel::ui::Cancel) return 0;
    note = fieldOf(*a, "Note", id);
    return isOn(fieldOf(*a, "Print", id)) ? 1 : 0;
}

// codes and the prompt's options are filled in the same order, so the index chosen in one is valid
// in the other. Sorting or filtering only one of them would set the wrong payer type.
BYTE SetFilterPayerType() {
    std::vector<BYTE> codes;
    for (const kel::dict::PayerTypeEntry& e : kel::dict::GLO::ActivePayerTypes.entries()) codes.push_back(e.PayerType);
    if (codes.empty())
        for (BYTE c = 1; c <= 7; ++c) codes.push_back(c);
    kel::ui::ChoicePrompt p;
    p.id = "glo.payertype";
    p.caption = "Payer Type";
    p.text = "Select the kind of payer to report.";
    for (BYTE c : codes) p.options.push_back(GetPayerType(c, 0));
    std::size_t initial = 0;
    // The loop has no break, so the last of several equal codes is preselected. A current filter
    // that is not in the list leaves the first entry selected.
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (codes[i] == kel::dict::GLO::FilterPayerType) initial = i;
    p.initial = initial;
    std::optional<std::size_t> chosen = kel::ui::current().choose(p);
    if (!chosen) return 0;
    // Guards the index into codes before the global is written, so a bad choice leaves the filter
    // unchanged.
    if (*chosen >= codes.size()) throw kel::Error("glo.payertype: choice " + std::to_string(*chosen) + " out of range");
    kel::dict::GLO::FilterPayerType = codes[*chosen];
    return 1;
}

BYTE FormSelect(BYTE /*reserved*/) {
    kel::ui::ChoicePrompt p;
    p.id = "glo.formselect";
    p.caption = "Select Form";
    p.text = "Select the form type.";
    // The options follow the order of FormTypeCodes(), which is what lets the chosen index be
    // looked up there again below.
    for (BYTE c : FormTypeCodes()) p.options.push_back(GetFormName(c));
    std::optional<std::size_t> chosen = kel::ui::current().choose(p);
    if (!chosen) return 0;
    if (*chosen >= FormTypeCodes().size())
        throw kel::Error("glo.formselect: choice " + std::to_string(*chosen) + " out of range");
    return FormTypeCodes()[*chosen];
}

namespace {

std::string dateText(LONG day) {
    // Day 0 and negative days become blank, and parseDate() reads blank as 0, so "no date"
    // survives the round trip through the dialog.
    if (day <= 0) return "";
    kel::rt::CivilDate c = kel::rt::civilDate(day);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.month, c.day, c.year);
    return buf;
}

// "mm/dd/yyyy" (one-digit month and day accepted) into a day number; blank is 0; nullopt when it
// is not a date.
std::optional<LONG> parseDate(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(s.begin());
    if (s.empty()) return 0;
    int m = 0, d = 0, y = 0;
    char extra = 0;
    // The trailing %c catches leftovers: "1/2/2024x" fills four items and "1/2" only two, and both
    // are refused because exactly three are required.
    if (std::sscanf(s.c_str(), "%d/%d/%d%c", &m, &d, &y, &extra) != 3) return std::nullopt;
    if (!kel::rt::isValidDate(y, m, d)) return std::nullopt;
    return kel::rt::dayNumber(y, m, d);
}

}  // namespace

// The typed texts are kept in from and thru across rounds, so a refused entry is shown again for
// correction. The caller's dates are written only once both have passed.
BYTE GetRuntimeDateRange(std::string_view prompt, LONG& dateFrom, LONG& dateThru) {
    static const std::string id = "glo.daterange";
    std::string from = dateText(dateFrom), thru = dateText(dateThru);
    const auto dateProblem = [](const std::string& v) {
        return parseDate(v) ? std::string() : "\"" + v + "\" is not a date (mm/dd/yyyy).";
    };
    for (;;) {
        kel::ui::Dialog d;
        d.id = id;
        d.caption = "Date Range";
        d.text = std::string(prompt);
        d.fields = {text("From", "From (mm/dd/yyyy)", from), text("Thru", "Thru (mm/dd/yyyy)", thru)};
        // Both fields get the same check that is applied to the answer below, so the messages
        // agree.
        for (Field& f : d.fields) f.check = dateProblem;
        d.buttons = kel::ui::OK | kel::ui::Cancel;
        d.defaultButton = kel::ui::OK;
        std::optional<kel::ui::DialogAnswer> a = kel::ui::current().dialog(d);
        if (!a || a->button == kel::ui::Cancel) return 0;
        from = fieldOf(*a, "From", id);
        thru = fieldOf(*a, "Thru", id);
        std::optional<LONG> f = parseDate(from), t = parseDate(thru);
        // The texts are parsed again from the answer itself. An empty problem then proves that
        // both values exist, which the dereferences below depend on.
        std::string problem = !f ? dateProblem(from) : !t ? dateProblem(thru) : std::string();
        // The order is compared only when both days are nonzero, so a range may be open at either
        // end. From and Thru on the same day are accepted.
        if (problem.empty() && *f != 0 && *t != 0 && *f > *t) problem = "The From date is after the Thru date.";
        if (problem.empty()) {
            dateFrom = *f;
            dateThru = *t;
            return 1;
        }
        // If this returns, the loop shows the dialog again.
        kel::ui::refuse(id, problem);
    }
}

}  // namespace kel::glo
