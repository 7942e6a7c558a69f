// Record selection and order of the control-totals run: the bound names, the view's filter and
// order, the read routine and the per-form tests.
#include "reports/base/job_record.h"
#include "reports/forms/selection.h"

#include <algorithm>
#include <cctype>

#include "reports/base/library.h"
#include "reports/base/warnings.h"
#include "platform/dict/globals.h"
#include "platform/dict/security.h"
#include "platform/dict/tags.h"
#include "platform/dict/zeroamt.h"
#include "platform/runtime/text.h"
#include "reports/forms/control_totals_run.h"
#include "reports/run/bind_record.h"

namespace kel::reports {

namespace Mode = base::ReportMode;

namespace GLO = dict::GLO;

namespace {
std::string n(long long v) { return std::to_string(v); }
std::string P(std::string_view prefix) { return std::string(prefix) + ":"; }
}  // namespace

// Hold and BelowThreshold are not listed although SessionFilter replaces their filter too: one
// uses a status range and the other a list of records, so neither needs a session ID.
bool IsSessionMode(BYTE mode) {
    switch (mode) {
        case Mode::PrintSession:
        case Mode::EFileLog:
        case Mode::Form1096Session:
        case Mode::W3Session:
        case Mode::W3cSession:
        case Mode::Form1042TSession:
        case Mode::UploadPrintLog:
        case Mode::UploadFileLog:
        case Mode::ImportSession:
        case Mode::CorrectionsPrintSession:
        case Mode::StateEFileLog:
        case Mode::ZeroDropSession:
        case Mode::ZeroDropLog:
        case Mode::EFileSession:
        case Mode::StateEFileSession: return true;
        default: return false;
    }
}

// The conditions with OR carry no brackets of their own; FilerFilter adds them. The prefix is
// repeated in front of each FormStatus because each comparison names its field in full.
std::string StatusFilter(BYTE mode, std::string_view prefix, BYTE eFileJobType, std::string_view queryFilter) {
    const std::string s = P(prefix) + "FormStatus";
    switch (mode) {
        case Mode::Originals: return s + " < 10 AND " + s + " <> " + n(2);
        case Mode::AllPending: return s + " = " + n(0);
        case Mode::EFileJob:
            // Job type 7 takes only status 0; the other types also take 1 and 5.
            if (eFileJobType == 7) return s + " = " + n(0);
            return s + " = " + n(0) + " OR " + s + " = " + n(5) + " OR " + s + " = " + n(1);
        // The upper limit keeps statuses from 100 up, which CheckRecord treats separately, out of
        // the corrections: 10 to 99 pass, 100 does not.
        case Mode::AllCorrections: return s + " => 10 AND " + s + " < " + n(100);
        case Mode::PendingCorrections: return s + " = " + n(20) + " OR " + s + " = " + n(10);
        default: return std::string(queryFilter);
    }
}

// The brackets around the status part hold its ORs together. Without them, "filer AND status = 20
// OR status = 10" would let in status 10 forms of other filers, because AND binds tighter than OR.
std::string FilerFilter(std::string_view prefix, std::string_view statusPart) {
    std::string base = P(prefix) + "FilerID = GLO:FilterFilerID";
    std::string part(rt::clipText(statusPart));
    if (part.find_first_not_of(' ') == std::string::npos) return base;
    return base + " AND ((" + part + "))";
}

// Builds the condition with ? marks and keeps the values apart, so the state's text never becomes
// part of the SQL. Lower case is accepted: "ca" is bound as "CA".
StateCondition StateFilterCondition(BYTE mode, LONG sessionID, BYTE formType, std::string_view state) {
    StateCondition c;
    c.stateValid = state.size() == 2 && std::isalpha(static_cast<unsigned char>(state[0])) &&
                   std::isalpha(static_cast<unsigned char>(state[1]));
    // "C", "C1" and "CAL" all end here with a condition that is never true and no parameters, so
    // there is no ? mark without a value.
    if (!c.stateValid) {
        c.text = "1 = 0";
        return c;
    }
    const std::string upper = rt::upperAscii(state.substr(0, 2));
    // Mode 20 names one state e-file log (MagLogID), mode 47 a whole state session.
    c.text = std::string("A.TaxRecID IN (SELECT S.TaxRecID FROM Quorvel.MagLogSt S WHERE S.") +
             (mode == Mode::StateEFileLog ? "MagLogID" : "SessionID") + " = ? AND S.FormType = ? AND S.StateAbbr = ?)";
    // The values must stay in the order of the ? marks: session, form type, state.
    c.params = {dict::Value(std::int64_t{sessionID}), dict::Value(std::int64_t{formType}), dict::Value(upper)};
    return c;
}

// Takes the list by value because it is sorted here; the caller's list keeps its order. Repeated
// IDs stay in the list, which does no harm inside IN.
std::string RecordIdFilter(std::vector<LONG> ids) {
    if (ids.empty()) return "SQL(1 = 0)";
    std::stable_sort(ids.begin(), ids.end());
    std::string list;
    // Room for the widest ID and a comma per entry, plus a margin: for 5, 20 and 100 that is (3 +
    // 1) * 3 + 10 = 22 characters.
    list.reserve((n(ids.back()).size() + 1) * ids.size() + 10);
    for (LONG id : ids) list += n(id) + ",";
    // The loop leaves "5,20,100,", and its last comma becomes the bracket that closes IN. This
    // needs at least one ID, which the test at the top ensures.
    list.back() = ')';
    return "SQL(A.TaxRecID IN(" + list + ")";
}

// A text returned here replaces the whole filter, filer condition included, so a session can span
// several filers. StateEFileLog puts the filer back in itself, as a number.
std::optional<std::string> SessionFilter(BYTE mode, std::string_view prefix, LONG id, bool useSql, LONG filterFilerID,
                                         std::string_view stateCondition, const std::vector<LONG>& passIds) {
    const std::string p = P(prefix);
    switch (mode) {
        case Mode::PrintSession:
        case Mode::CorrectionsPrintSession: return p + "PrintLogID = " + n(id);
        case Mode::EFileLog: return p + "MagMediaLogID = " + n(id);
        case Mode::EFileSession: return p + "XmitFormID = " + n(id);
        case Mode::StateEFileLog:
            // The state condition is a subquery that only SQL can run. Without SQL the caller
            // keeps the filer filter.
            if (!useSql) return std::nullopt;
            return "SQL(FilerID = " + n(filterFilerID) + " AND " + std::string(stateCondition) + ")";
        case Mode::StateEFileSession:
            if (!useSql) return std::nullopt;
            return "SQL(" + std::string(stateCondition) + ")";
        case Mode::UploadFileLog: return p + "UpLogID = " + n(id);
        case Mode::UploadPrintLog: return p + "PrintUpLogID = " + n(id);
        case Mode::Form1096Session: return p + "ReturnID = " + n(id);
        case Mode::ImportSession: return p + "ImpSessionID = " + n(id);
        // Covers 100 to 104 and leaves out 105, which CheckRecord also skips in this mode.
        case Mode::Hold: return "inrange(" + p + "FormStatus," + n(100) + "," + n(104) + ")";
        case Mode::ZeroDropSession: return p + "HoldTransID = " + n(id);
        case Mode::BelowThreshold: return RecordIdFilter(passIds);
        default: return std::nullopt;
    }
}

// Each order starts with FilerID because CheckRecord finds a new filer by comparing with the form
// before. If a filer's forms were not together, that filer would be totalled and counted more than
// once.
std::string OrderText(BYTE order, std::string_view prefix, BYTE* nameOrder) {
    const std::string p = P(prefix);
    // Cleared before the switch, so key order also leaves a definite 0 and not the caller's
    // earlier value.
    if (nameOrder) *nameOrder = 0;
    switch (order) {
        case 24:
            if (nameOrder) *nameOrder = 1;
            return p + "FilerID," + p + "RcpLName," + p + "RcpFName";
        case 25: return p + "FilerID," + p + "RcpTIN," + p + "RcpLName";
        case 26:
            if (nameOrder) *nameOrder = 1;
            return p + "FilerID," + p + "RcpAccount," + p + "RcpLName";
        default: return {};
    }
}

// ---- the run's routines ---------------------------------------------------------------------

BYTE ControlTotalsRun::BindFilterVars() {
    // FilerFilter writes the name GLO:FilterFilerID into the filter, not its number, so the name
    // has to be bound before the view works with that filter. The member's fields are bound under
    // the table name, the same prefix the filter and order texts use.
    rt::BindScopes& b = rt::threadBindings();
    b.bindRef("GLO:FilterFilerID", GLO::FilterFilerID);
    if (member_.bindsCountry) BindRecordFields("COU", dict::file("Country").record());
    BindRecordFields(member_.table, record());
    b.bindRef("FilterSessionID", FilterSessionID);
    if (hooks_) hooks_->BindNames(*this);
    return 0;
}

// Builds the filter and order, lets the hooks change both, and opens the view on them. The steps
// build on each other: the status part goes into the filer filter, which SessionFilter may then
// replace. Failures are traced and, except for the field list, shown as a warning; none is
// returned, so NextRecord has to cope with a view that is absent or not open.
void ControlTotalsRun::OpenSource() {
    const BYTE mode = JobParm.ReportMode;
    QueryFilter = StatusFilter(mode, member_.table, GLO::EFileJobType, QueryFilter);
    std::string filter = FilerFilter(member_.table, QueryFilter);

    if (mode == Mode::StateEFileLog || mode == Mode::StateEFileSession) {
        // Built from the array's full size, so it does not depend on a terminator; the padding is
        // clipped before the two-letter test.
        const std::string state(JobParm.FilterState, sizeof JobParm.FilterState);
        StateCondition c = StateFilterCondition(mode, JobParm.SessionID, member_.formType, rt::clipText(state));
        StateFilter = c.text;
        stateFilterParams_ = c.params;
        if (GLO::UseSQL && !c.stateValid)
            base::Trace(member_.procedureName + ": state \"" + state + "\" is not two letters; nothing is selected");
    }
    std::vector<LONG> passIds;
    if (mode == Mode::BelowThreshold)
        for (const auto& e : GLO::PassQueue.entries()) passIds.push_back(e.ID);
    // StateFilter has to be set by now, since the state modes wrap its text into the filter
    // returned here.
    if (auto s = SessionFilter(mode, member_.table, FilterSessionID, GLO::UseSQL != 0, GLO::FilterFilerID, StateFilter,
                               passIds))
        filter = *s;

    BYTE nameOrder = 0;
    std::string order = OrderText(JobParm.ReportOrder, member_.table, &nameOrder);
    CurrentRcp.NameOrder = nameOrder;
    // The hooks get the finished texts, after the session filter, so a change they make is not
    // overwritten.
    if (hooks_) hooks_->ViewTexts(*this, filter, order);

    view_ = std::make_unique<dict::View>(member_.table, "BY_FILERRCPTIN");
    // The run changes none of the forms it lists: the next ones are read while it prints.
    view_->setReadAhead(true);
    // The field list only saves reading. If it is refused, the run goes on with full records.
    try {
        view_->setFieldsRead(FieldsRead(), {});
    } catch (const dict::DictError& e) {
        base::Trace(member_.procedureName + ": every field is read: " + e.what());
    }
    try {
        view_->setFilter(filter);
        // Parameters are handed over only under SQL, because only then does the filter contain the
        // state condition with its ? marks.
        if ((mode == Mode::StateEFileLog || mode == Mode::StateEFileSession) && GLO::UseSQL) view_->setSqlParams(stateFilterParams_);
    } catch (const kel::Error& e) {
        base::Trace(member_.procedureName + ": filter not set: " + e.what());
        base::ShowWarning(36, member_.table);
        view_.reset();  // no rows: an unfiltered view would list every filer's forms
        return;
    }
    // A failed order keeps the view, unlike a failed filter: the selection is still right, so the
    // run goes on after the warning.
    try {
        view_->setOrder(order);
    } catch (const kel::Error& e) {
        base::Trace(member_.procedureName + ": order not set: " + e.what());
        base::ShowWarning(36, member_.table);
    }
    if (view_->open() != dict::kNoError) {
        base::Trace(member_.procedureName + ": view not opened: " + dict::lastError().message);
        SourceFailed();
        base::ShowWarning(36, member_.table);
    }
}

// Of the form's fields (72 of Form 1098-E) the run reads those its steps name: the record
// checks, the status and correction texts, the TIN, the recipient lines (RecipClass reads the
// fields Prepare gave it), the totals table, the validation rules, the layout's controls and the
// member's hooks. A field read by none of them and read all the same is loaded for each form by
// the record (Record::markUnread): slower, never wrong.
std::vector<std::string> ControlTotalsRun::FieldsRead() {
    const dict::Record& r = record();
    std::vector<std::string> names;
    auto add = [&](std::string_view name) {
        // Names the record does not have are dropped, so the layout, the totals table and the
        // hooks may name things that are not fields of this form. A name may be added more than
        // once.
        if (!name.empty() && r.has(name)) names.emplace_back(name);
    };
    for (const dict::FieldAt* f :
         {&fields_.FormStatus, &fields_.TaxRecID, &fields_.FilerID, &fields_.FilerDept, &fields_.CorrectionParentID,
          &fields_.Void, &fields_.TypeOfCorrection, &fields_.CorrCode1, &fields_.CorrCode2, &fields_.CorrCode3,
          &fields_.Corrected, &fields_.DateCorrected, &fields_.RcpTIN, &fields_.RcpTinType})
        add(f->name());
    for (const char* f : {"RcpLName", "RcpFName", "RcpMidInit", "RcpSuffix", "RcpName2", "RcpName3", "RcpName4", "RcpAdd1",
                          "RcpAdd2", "RcpCountryCode", "RcpCity", "RcpState", "RcpZip", "RcpAddressType"})
        add(f);
    for (const TotalsSlot& t : member_.totals) {
        add(t.field);
        // The operand is a field name only for AmountTimes; for Prefixed it is the text to compare
        // with.
        if (t.adds == TotalsSlot::Adds::AmountTimes) add(t.operand);
        add(t.unlessSet);
    }
    if (JobParm.ValidationMode != 0)
        for (const std::string& f : access_.FieldsValidated()) add(f);
    // The controls name the form's fields as "<table>:<field>" (BindFilterVars).
    auto control = [&](const std::string& use) {
        const std::size_t colon = use.find(':');
        if (colon == std::string::npos) return;
        const std::string_view prefix = std::string_view(use).substr(0, colon);
        if (rt::equalsIgnoringCase(prefix, member_.table) || rt::equalsIgnoringCase(prefix, r.prefix()))
            add(std::string_view(use).substr(colon + 1));
    };
    const re::ReportLayout& layout = report().layout();
    for (const re::Band* band : {&layout.header, &layout.footer})
        for (const re::Control& c : band->controls) control(c.use);
    for (const re::Band& band : layout.bands)
        for (const re::Control& c : band.controls) control(c.use);
    if (hooks_)
        for (const std::string& f : hooks_->FieldsRead(*this)) add(f);
    return names;
}

// A view that was dropped or never opened answers like one with no more rows, so the run ends
// normally instead of using a null pointer.
int ControlTotalsRun::NextRecord() { return view_ && view_->isOpen() ? view_->next() : dict::kRecordNotAvailable; }

// Decides whether the form just read is printed. The tests that can skip it come first, validation
// comes after them, and the filer break is last because it prints totals and counts the filer: a
// form that is skipped must not start a new filer.
ReportRun::Verdict ControlTotalsRun::CheckRecord() {
    const BYTE mode = JobParm.ReportMode;
    const dict::Record& r = record();
    const LONG status = static_cast<LONG>(r.getLong(fields_.FormStatus));
    const LONG taxRecID = static_cast<LONG>(r.getLong(fields_.TaxRecID));

    // Statuses 100 to 149 are skipped except in the modes made for them. Status 105 passes only in
    // the two zero-drop modes, and 102 only in Hold. Statuses outside the range go on to the tests
    // below.
    if (status >= 100 && status <= 149) {
        if (mode == Mode::Hold) {
            if (status == 105) return Verdict::Skip;
        } else if (mode == Mode::ZeroDropSession || mode == Mode::ZeroDropLog) {
            if (status != 105) return Verdict::Skip;
        } else {
            return Verdict::Skip;
        }
    }
    if (mode == Mode::EFileJob && dict::CheckZeroAmtForm(taxRecID, member_.formType, 0, 0) != 0) return Verdict::Skip;
    if (member_.standardSkips && !GLO::SQLReportManager && dict::Security.Applies() &&
        dict::Security.CheckRights(member_.formType, static_cast<LONG>(r.getLong(fields_.FilerID)),
                                   r.getText(fields_.FilerDept)) == 0)
        return Verdict::Skip;
    // Outside the SQL report manager a form is chosen by its tag; under the manager the IDs in
    // GLO::PassQueue take the tags' place. An empty queue therefore skips each form in the modes
    // tested there.
    if (!GLO::SQLReportManager) {
        if ((mode == Mode::Tagged || mode == Mode::StateEFileLog || mode == Mode::StateEFileSession) && dict::GETTAG::PTRM(member_.formType, taxRecID) == 0) return Verdict::Skip;
    } else if (mode == Mode::Tagged || mode == Mode::StateEFileLog) {
        const auto& q = GLO::PassQueue.entries();
        if (std::none_of(q.begin(), q.end(), [&](const dict::PassQEntry& e) { return e.ID == taxRecID; })) return Verdict::Skip;
    }
    if (member_.standardSkips) {
        // In these two modes a form with a parent, which is a correction, is left out; only forms
        // without one are listed.
        if ((mode == Mode::AllForFiler || mode == Mode::Originals) && r.getLong(fields_.CorrectionParentID) != 0) return Verdict::Skip;
        if ((mode == Mode::UploadPrintLog || mode == Mode::UploadFileLog) && JobParm.IsCorrections && status < 10) return Verdict::Skip;
        if (r.getLong(fields_.Void) != 0) return Verdict::Skip;
    }
    if (hooks_ && !hooks_->KeepForm(*this)) return Verdict::Skip;
    if (JobParm.ValidationMode != 0) {
        // The queue is emptied for each form, so PrintFindings cannot show findings of an earlier
        // one. A type 7 correction is not validated and keeps result 0.
        access_.ClearErrors();
        if (r.getLong(fields_.TypeOfCorrection) == 7) {
            ValidationResult = 0;
        } else {
            access_.SetErrorMode(3);
            ValidationResult = static_cast<BYTE>(access_.ValidateBuffer());
        }
        // Mode 1 keeps forms with any result, mode 2 drops result 0, and mode 3 drops 0 and 1. A
        // form with result 1 is thus printed in modes 1 and 2 but not in 3.
        if (JobParm.ValidationMode > 1 && ValidationResult == 0) return Verdict::Skip;
        if (JobParm.ValidationMode == 3 && ValidationResult < 2) return Verdict::Skip;
    }
    // LastFilerID starts a break on the first form as well, which is how the first filer's lines
    // get loaded. When the break fails, the run is told to return rather than to skip this form.
    if (static_cast<LONG>(r.getLong(fields_.FilerID)) != LastFilerID) {
        if (FilerBreak() != 0) return Verdict::Returned;
    }
    return Verdict::Print;
}

}  // namespace kel::reports
