#pragma once
// kel::qw: the query wizard. A control-totals report in its query-wizard mode hands the wizard
// the list of its form's fields; the user builds a condition over them (or takes a saved query)
// and the wizard answers a filter in the runtime's expression language (expr.h) with a
// description:
//
//   QueryWizardFeatures features = QWGetFeatures();
//   std::string iniName = QWGetIniFileName(features);
//   TCQW::FieldsQueue fields;
//   LONG error = 0;
//   QW_AddFieldsQueueData(fields, error, descriptorText);   // error: the failing row, or 0
//   QW_InitFieldsQueue(fields, "FORM1098E");
//   switch (QW_QWPreAction()) { case kRunQuery: ... }
//   QW_QWizard(fields, "FORM1098E", queryFilter, reportQuery, flags, 0, features);
//   // queryFilter: "Form1098E:RcpTIN = '123456789' AND Form1098E:Box1Amt > 100.00"
//
// What every caller may rely on:
// - The filter answered is a whole, parsed expression over the names of the field list only:
//   no other name, no SQL(...) pass-through. Every value the user entered sits in it as a quoted
//   text ('' for a quote) or a plain number, so the dictionary layer binds it as a parameter;
//   nothing a user or a settings file writes ever reaches SQL as text.
// - A saved query is checked exactly like a built one (checkQueryFilter) before it is answered:
//   one that does not parse or names a field not in the list is refused, and the user is told.
// - All prompts go through platform/ui (scripted or terminal) with the stable ids listed at
//   QW_QWizard; no prompt is shown outside the calls that document one.
// - Not thread-safe per field list; the process-wide parts (features, translator) are guarded.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/runtime/expr.h"
#include "platform/runtime/ini.h"
#include "platform/runtime/queue.h"
#include "platform/runtime/values.h"

namespace kel::qw {

using rt::BYTE;
using rt::LONG;
using rt::SHORT;
using rt::USHORT;

// ---- the field list ---------------------------------------------------------------------------
// The descriptor text: rows, each closed by the byte 0xAB; each row nine fields, each closed by
// the byte 0xA6: description, "0", field name with its form prefix ("Form1098E:FilerDept"),
// picture with its "@", length, data type, control, lookup (blank), and the check-box text or
// the drop-list choices. A text ends with the 0xAB of its last row.
inline constexpr char kRowEnd = '\xAB';
inline constexpr char kFieldEnd = '\xA6';
inline constexpr int kDescriptorFields = 9;

inline constexpr BYTE kDataTypeText = 1;
inline constexpr BYTE kDataTypeNumber = 2;  // number or date (a day number)
inline constexpr BYTE kControlEntry = 1;
inline constexpr BYTE kControlCheckBox = 2;
inline constexpr BYTE kControlDropList = 3;

namespace TCQW {

// One entry of the list: one row of the descriptor text, at the widths of the list's type. The
// description is cut to its 40 characters (it is only shown); every other field must fit.
struct FieldsQueueEntry {
    rt::String<40> QWFLDDESC;
    SHORT QWFLDQPOINTER = 0;      // the row's 1-based number in its descriptor text
    SHORT QWFLDFIELDPOINTER = 0;  // always 0: fields are known by name, bound by the report
    BYTE QWFLDFIELDTYPE = 0;      // the row's second field (the reports write "0")
    rt::String<60> QWFLDNAME;     // "Form1098E:Box1Amt"
    rt::String<20> QWFLDPICTURE;  // "@n16.2B"
    USHORT QWFLDLENGTH = 0;
    BYTE QWFLDDATATYPE = 0;       // kDataTypeText or kDataTypeNumber
    BYTE QWFLDCONTROL = 0;        // kControlEntry, kControlCheckBox or kControlDropList
    rt::String<40> QWFLDLOOKUP;
    rt::String<255> QWFLDOPTIONS; // check-box text or drop-list choices; blank for an entry
};

// The list, a runtime queue of entries. free() empties it; preparedFor is the table label given
// to QW_InitFieldsQueue (blank before).
class FieldsQueue : public rt::Queue<FieldsQueueEntry> {
public:
    std::string preparedFor;
};

}  // namespace TCQW

// A descriptor text that is not in the format above. row() is 1-based; what() reads
// "query wizard field list: row 7 (Form1098E:DateDeleted): <detail>" (the field name when it
// could be read, else the description, else nothing).
class DescriptorError : public kel::Error {
public:
    DescriptorError(std::size_t row, const std::string& rowName, const std::string& detail);
    std::size_t row() const noexcept { return row_; }
    const std::string& detail() const noexcept { return detail_; }

private:
    std::size_t row_;
    std::string detail_;
};

// Reads a whole descriptor text into its entries, in row order. Refuses (DescriptorError naming
// the row): a row not closed by 0xAB, an empty row, a row without exactly nine fields each closed
// by 0xA6, a control byte, a blank description, a second field that is not a number 0..255, a
// field name that is not one runtime name ("Prefix:Field") or is longer than 60, a name already
// in the text, a picture without "@" or that the runtime cannot read or longer than 20, a length
// not 1..65535, a data type not 1 or 2, a control not 1..3, a lookup longer than 40, options
// longer than 255, options on an entry, a drop list whose choices do not read (parseChoices) or
// that, for a number field, has a choice without a numeric value. Nothing after the last 0xAB.
std::vector<TCQW::FieldsQueueEntry> parseFieldDescriptor(std::string_view text);

// QW_AddFieldsQueueData(QueryFields, QueryError, descriptor): adds one entry per row of the text.
// On a fault the rows before the faulty one are added, `error` is set to the faulty row's
// number (so "Query Wizard Error# 7" names row 7), the full reason is kept for
// QWLastErrorText() and written to the debug output. A field name already in `fields` counts as
// a fault of its row. On success `error` is left as it was. Never throws for a bad text.
void QW_AddFieldsQueueData(TCQW::FieldsQueue& fields, LONG& error, std::string_view descriptor);

// The reason of this thread's last QW_AddFieldsQueueData fault ("" after a call that succeeded).
const std::string& QWLastErrorText();

// QW_InitFieldsQueue(QueryFields, QueryLabel): prepares the list for the table label (spelled as
// the report gives it, "FORM1098E", "FormW2"); QW_QWizard must then be called with the same
// label. Throws kel::Error for a blank label (a program fault). An empty list (a failed load)
// is prepared all the same: the wizard then tells the user it has no fields.
void QW_InitFieldsQueue(TCQW::FieldsQueue& fields, std::string_view label);

// One choice of a drop list: "EIN (nn-nnnnnnn)|#1" is the text "EIN (nn-nnnnnnn)" storing 1;
// a choice without "|#value" stores its own text, cut to the field's length (" U.S.A.|Canada"
// of a one-character field store " " and "C").
struct Choice {
    std::string text;
    std::string value;   // what "#" gave; empty when hasValue is false
    bool hasValue = false;
};
// Reads drop-list choices: texts separated by '|', each optionally followed by "|#value".
// Throws kel::Error for a blank list, an empty text, a "#" with no text before it or a second
// "#" for one text, an empty value.
std::vector<Choice> parseChoices(std::string_view options);

// ---- filters ----------------------------------------------------------------------------------
// Parses `filter` (rt::parseExpression) and checks that every name in it is a field of the
// list (case-insensitive) and that it holds no SQL(...) clause; answers the tree. Throws
// rt::ExprError at the offending place (a blank text is an error at character 1).
rt::ExprNode checkQueryFilter(const TCQW::FieldsQueue& fields, std::string_view filter,
                              std::string_view context = "query");

// A text as a literal of the expression language: 'O''Brien' for O'Brien.
std::string quoteText(std::string_view text);

// ---- features and settings --------------------------------------------------------------------
// The wizard's feature group: access, display, settings file and translation switches. The
// reports read only CTSTranslate and hand the group back to the wizard unchanged. This wizard
// uses CTSIniFile (where saved queries live, whether they may be saved), CTSAccess.OWNERID (with
// ADDOWNERIDTOINIFILENAME) and CTSAccess.READONLYACCESS (no saving); the other switches are kept
// for the caller and mean nothing here.
struct QueryWizardFeatures {
    struct Access {
        LONG ENABLED = 1, READONLYACCESS = 0, DEVELOPER = 0, ADMIN = 0;
        rt::CString<30> OWNERID, GROUPID;
        std::array<LONG, 14> SWITCHES{};  // the further access and display switches
    } CTSAccess;
    struct Display {
        std::array<LONG, 8> SWITCHES{};
    } CTSDisplay;
    struct IniFile {
        LONG SAVESETTINGSENABLED = 1, ADDOWNERIDTOINIFILENAME = 0, SAVESETTINGSLEVEL = 0,
             SAVEINIINWINDOWSDIR = 0;
        std::string CTSINIFILENAME;  // any length: a settings path is not cut
    } CTSIniFile;
    struct Translate {
        LONG TRANENABLED = 0, FIELDDESC = 0, FIELDPICTURE = 0, FIELDCHOICES = 0, SORTFIELDDESC = 0,
             SORTKEYDESC = 0, EXCELFORMAT = 0, DISABLEFORQW = 0;
    } CTSTranslate;
};

// QWGetFeatures(): the process's feature group: the defaults above (saving on, translation off)
// until the host installs others with setFeatures().
QueryWizardFeatures QWGetFeatures();
void setFeatures(const QueryWizardFeatures& features);

// QWGetIniFileName(QueryFeatures): the full path of the wizard's settings file, where saved
// queries live. CTSINIFILENAME when not blank, else "QueryWizard.ini"; with
// ADDOWNERIDTOINIFILENAME and an OWNERID, "_<OWNERID>" is added before the extension; a relative
// name lies in the user's settings folder ($XDG_CONFIG_HOME or ~/.config, then "kelrpt") when
// SAVEINIINWINDOWSDIR is set, else in the working folder. The answer may be longer than 260
// characters: keep it whole. Throws kel::Error for an OWNERID holding anything but letters,
// digits, '_', '-' and '.' (it becomes part of a file name, never a path), or for the settings
// folder when neither variable is set. Never creates anything.
std::string QWGetIniFileName(const QueryWizardFeatures& features);

// ---- the wizard -------------------------------------------------------------------------------
inline constexpr LONG kRunQuery = 1;
inline constexpr LONG kEditQuery = 2;
inline constexpr LONG kCancelQuery = 3;
inline constexpr LONG kNoWizard = 4;
inline constexpr BYTE kEditFlag = 1;  // bit 0 of QueryFlags: edit a query (pre-action 2)

// QW_QWPreAction(): asks what to do. Prompt "qw.preaction", a choice of "Run a query", "Edit a
// query", "Cancel", "Go on without the query wizard" (default) answering 1, 2, 3, 4; a cancelled
// prompt answers 3.
LONG QW_QWPreAction();

// What the wizard chose (runWizard).
struct WizardResult {
    bool chosen = false;      // false: the user left without a query
    std::string filter;       // canonical (rt::print), at most kMaxFilter characters
    std::string description;  // at most kMaxDescription characters (cut: it is only shown)
};
inline constexpr std::size_t kMaxFilter = 4096;      // QueryFilter STRING(4096)
inline constexpr std::size_t kMaxDescription = 100;  // ReportQuery CSTRING(101)

// The wizard session behind QW_QWizard. REQUIRES: QW_InitFieldsQueue(fields, label) before
// (otherwise kel::Error: a program fault). Prompts, in order:
//   "qw.saved"    choice: "(New query)" or a saved query of this label (by its name); shown only
//                 when the settings file holds saved queries for the label. A saved query that
//                 fails checkQueryFilter shows "qw.refused" (the reason) and asks again. In run
//                 mode a saved query is answered as it is; in edit mode (kEditFlag) it is the
//                 start of the condition, which goes on at "qw.more".
//   "qw.field"    choice of the fields by description.
//   "qw.operator" choice: "=", "<>", "<", ">", "<=", ">=" and, for a text entry, "contains",
//                 "begins with"; for a drop list "=" and "<>"; for a check box "is checked"
//                 (= 1) and "is not checked" (<> 1).
//   "qw.value"    text for an entry (a number or date is read through the field's picture,
//                 "1,000.50", "1/15/2024", and stands at the picture's places: "1000.50"); for
//                 a drop list a choice of its texts; none for a check box. A value that does not
//                 read shows "qw.badvalue" with "Retry" (ask again) and "Cancel" (default:
//                 leave the wizard).
//   "qw.more"     choice: "AND", "OR" another condition, or "Done" (default). Conditions join
//                 left to right: "a OR b" then AND c is "(a OR b) AND c". A condition that would
//                 make the filter longer than kMaxFilter shows "qw.toolong" and is left out.
//   "qw.save"     text: a name to save the query under (blank: not saved); only when saving is
//                 on (SAVESETTINGSENABLED, not READONLYACCESS) and the settings file could be
//                 read. A name already saved for the label is replaced. A failure to save shows
//                 "qw.error"; the query is still answered.
//   "qw.error"    a settings file that cannot be read (saved queries are then not offered and
//                 nothing is saved, so the file is never overwritten).
//   "qw.nofields" an empty field list: the wizard ends without a query.
// A cancelled prompt leaves the wizard without a query, except "qw.save", where it only means
// "not saved". The settings file holds
// per label a section [<label>] with Query<n> (the name), Filter<n> and Description<n>.
WizardResult runWizard(const TCQW::FieldsQueue& fields, std::string_view label, BYTE flags,
                       const QueryWizardFeatures& features);

// QW_QWizard(QueryFields, QueryLabel, QueryFilter, ReportQuery, QueryFlags, 0, QueryFeatures):
// runs the wizard; when a query was chosen QueryFilter holds its filter and ReportQuery its
// description, and the answer is 1; when the user left without one both are unchanged and the
// answer is 0. `reserved` is the 0 the reports pass; it means nothing here. QueryFilter and
// ReportQuery may be std::string, rt::String<N> or rt::CString<N>; a filter longer than the
// caller's text holds is a kel::Error (a cut filter would select other forms), a description
// is cut.
template <class FilterText, class DescriptionText>
LONG QW_QWizard(TCQW::FieldsQueue& fields, std::string_view label, FilterText& queryFilter,
                DescriptionText& reportQuery, BYTE flags, LONG reserved,
                QueryWizardFeatures& features);

// ---- the text translator ----------------------------------------------------------------------
// The wizard's translator object: the reports pass each entry's description, picture and
// choices through it when CTSTranslate asks for it. Translations are whole texts, matched
// exactly after trailing blanks are removed; a text without a translation answers itself
// (without trailing blanks). Thread-safe.
class Translator {
public:
    virtual ~Translator() = default;
    // The translator's first operation, as the reports call it.
    virtual std::string translate(std::string_view text) const;

    // Adds or replaces one translation (trailing blanks of `from` do not count).
    void add(std::string_view from, std::string_view to);
    // Adds every Key=Value of `section` of a settings file as a translation Key -> Value.
    void load(const rt::IniFile& file, std::string_view section);
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> table_;
};

// The process's translator object.
Translator& translator();

// ---- implementation of the template ------------------------------------------------------------
namespace detail {
inline void assignFilter(std::string& to, const std::string& text) { to = text; }
template <std::size_t N>
void assignFilter(rt::String<N>& to, const std::string& text) {
    if (text.size() > N)
        throw kel::Error("query wizard: the filter (" + std::to_string(text.size()) +
                         " characters) does not fit the caller's " + std::to_string(N));
    to = text;
}
template <std::size_t N>
void assignFilter(rt::CString<N>& to, const std::string& text) {
    if (text.size() > N - 1)
        throw kel::Error("query wizard: the filter (" + std::to_string(text.size()) +
                         " characters) does not fit the caller's " + std::to_string(N - 1));
    to = text;
}
inline void assignDescription(std::string& to, const std::string& text) { to = text; }
template <std::size_t N>
void assignDescription(rt::String<N>& to, const std::string& text) { to = text; }
template <std::size_t N>
void assignDescription(rt::CString<N>& to, const std::string& text) { to = text; }
}  // namespace detail

template <class FilterText, class DescriptionText>
LONG QW_QWizard(TCQW::FieldsQueue& fields, std::string_view label, FilterText& queryFilter,
                DescriptionText& reportQuery, BYTE flags, LONG /*reserved*/,
                QueryWizardFeatures& features) {
    WizardResult r = runWizard(fields, label, flags, features);
    if (!r.chosen) return 0;
    detail::assignFilter(queryFilter, r.filter);
    detail::assignDescription(reportQuery, r.description);
    return 1;
}

}  // namespace kel::qw
