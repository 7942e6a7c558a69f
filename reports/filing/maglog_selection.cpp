/*
 * Turns the tag sets and the wizard's choices into the report view's filter and order, and into
 * the texts of the confirm tab. BuildLogFilter chains one parenthesised group of values per tag
 * set and then adds the status and date conditions; UpdateWizardSummary words the choices and
 * calls it last. The tag sets are shared state that both change: set 78 is refilled unless the
 * report type is 3, and AddTagFilter untags values it cannot fetch. Asking for a summary or a
 * filter is therefore not a pure read.
 */
#include "reports/filing/maglog_selection.h"
#include "platform/runtime/values.h"

#include <string_view>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/tags.h"
#include "platform/dict/valid_form.h"
#include "platform/glo/glo.h"
#include "platform/runtime/picture.h"
#include "reports/filing/filing_support.h"

namespace kel::reports::filing {

namespace {

// What differs between the groups AddTagFilter writes: the tag set, the table with the id field
// and key that look a value up, and the text before the first and each further value.
struct TagFilterMember {
    LONG set;
    const char* table;
    const char* idField;
    const char* key;
    const char* firstTerm;
    const char* furtherTerm;
};

constexpr TagFilterMember kFormTypeFilter{kFormTypeTags, "SysForms", "FormID", "BY_FORMID", "MagLog:FormType = ",
                                          " or MagLog:FormType = "};
constexpr TagFilterMember kFilerFilter{kFilerTags, "Filers", "FilerID", "BY_FILERID", "FLR:FilerID = ",
                                       " or FLR:FilerID = "};
constexpr TagFilterMember kSessionFilter{kSessionTags, "Form4804", "SysID", "BY_SYSID", "MagLog:XmitFormID = ",
                                         " or MagLog:XmitFormID = "};

// One design for the three members: "(" or "and (", one term per tagged value whose record
// exists (the others are untagged), then ")".
void AddTagFilter(std::string& filter, const TagFilterMember& m) {
    // Form types 3 and 5 followed by filer 12 give "(MagLog:FormType = 3 or MagLog:FormType =
    // 5)and (FLR:FilerID = 12)".
    filter += TrimmedRight(filter).empty() ? "(" : "and (";
    OpenedFile table(m.table);
    bool first = true;
    for (LONG value : dict::TagValues(m.set)) {
        table->record().clear();
        table->record().setLong(m.idField, value);
        if (table->fetch(m.key) != dict::kNoError) {
            dict::CLRTAG::PTRM(m.set, value);
            continue;
        }
        // The flag falls only once a term is written, so when the first tagged value is skipped,
        // the next one still goes in without a leading "or".
        filter += (first ? m.firstTerm : m.furtherTerm) + std::to_string(value);
        first = false;
    }
    filter += ")";
}

}  // namespace

void TagAllValidForms() {
    dict::NEWTAG::PTRM(kFormTypeTags);
    OpenedFile forms("SysForms");
    // The set was emptied above, so a failed start leaves no form type tagged.
    if (forms->setStart("BY_NAME") != dict::kNoError) return;
    while (forms->next() == dict::kNoError) {
        const dict::Record& r = forms->record();
        auto formID = static_cast<BYTE>(r.getLong("FormID"));
        if (dict::CheckValidForm(formID, 0) != 0 && TrimmedRight(r.getText("FormClass")) == "S" &&
            r.getLong("InQuorvel") != 0)
            dict::SETTAG::PTRM(kFormTypeTags, formID);
    }
}

std::string BuildFormNameList() {
    std::vector<LONG> values = dict::TagValues(kFormTypeTags);
    std::string names;
    // Only the counts are compared, not which form types are tagged.
    if (values.size() == dict::GLO::FormQ.records()) {
        names = "ALL form types";
    } else {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) names += ", ";
            names += glo::GetFormName(static_cast<BYTE>(values[i]));
        }
    }
    names = std::string(rt::utf8First(names, 255));
    return names;
}

LogFilterText BuildLogFilter(const MagLogSelection& s) {
    LogFilterText out;
    std::string& f = out.LogFilter;
    // Type 3 keeps the user's own form tags; refilling set 78 here would overwrite them.
    if (s.ReportType != 3) {
        TagAllValidForms();
        AddTagFilter(f, kFormTypeFilter);
    }
    switch (s.ReportType) {
    case 1:
    case 2: AddTagFilter(f, kFilerFilter); break;
    case 3: AddTagFilter(f, kFormTypeFilter); break;
    case 4: AddTagFilter(f, kSessionFilter); break;
    default: break;
    }
    if (s.ReportType == 4) {
        f += " and MagLog:Status = 'O' and MagLog:DateReset = 0  and MagLog:XmitFormID <> 0";
    } else {
        // Both ends are inclusive, so equal dates select a single day.
        f += " and (MagLog:SessionDate >= " + std::to_string(s.DateFrom) + " and MagLog:SessionDate <= " +
             std::to_string(s.DateThru) + ")" + " and MagLog:Status = 'O' and MagLog:DateReset = 0 " +
             " and MagLog:XmitFormID <> 0";
    }
    out.LogOrder = s.GenAddlSubtotsByEIN == 1 ? "MagLog:FormType,FLR:TIN,FLR:PCode" : "MagLog:FormType,FLR:TIN";
    return out;
}

WizardSummary UpdateWizardSummary(const MagLogSelection& s) {
    WizardSummary w;
    if (s.ReportType == 3) {
        w.SummaryForms = BuildFormNameList();
    } else {
        TagAllValidForms();
        w.SummaryForms = std::to_string(dict::CNTTAG::PTRM(kFormTypeTags)) + " form types (ALL)";
    }
    LONG filers = dict::CNTTAG::PTRM(kFilerTags);
    w.SummaryFilers = filers == 0 ? "ALL" : std::to_string(filers) + " Filers";
    w.SummaryGroupBy = s.GenAddlSubtotsByEIN == 1 ? "Form,EIN,PCode" : "Form,EIN";
    w.SummaryDateRange = s.ReportType == 4 ? "All dates" : DateText(s.DateFrom) + " to " + DateText(s.DateThru);
    w.Filter = BuildLogFilter(s);
    return w;
}

}  // namespace kel::reports::filing
