// What the control-totals run does with each kept form (recipient lines, TIN, status and
// correction texts, the member's totals, the detail band, the findings), at a filer break, and
// at the end of the run (the last filer's totals, the grand totals, the notes).
#include <cctype>

#include "reports/base/job_record.h"
#include "reports/base/library.h"
#include "platform/dict/filer.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/runtime/outcome.h"
#include "platform/runtime/text.h"
#include "platform/ui/ui.h"
#include "reports/forms/control_totals_run.h"

namespace kel::reports {

namespace Mode = base::ReportMode;

namespace GLO = dict::GLO;

// Returns a string of its own, so the result stays valid after the text behind the view is gone.
std::string Trimmed(std::string_view s) { return std::string(rt::trimSpaces(s)); }

namespace {
// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char above 127 can be.
std::string capitalFirst(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}
}  // namespace

// Adds one kept form to the current filer's TotalForBox, slot by slot. The form is counted even
// when no slot takes anything from it. An overflow leaves as TotalsOverflow, with the earlier
// slots of this form already added; DetailStep catches it.
void ControlTotalsRun::TotalsStep() {
    const dict::Record& r = record();
    // A null field counts as 0, so a null box satisfies Zero, fails NonZero and Positive, and does
    // not set off unlessSet.
    const auto number = [&r](const dict::FieldAt& field) -> std::int64_t { return r.isNull(field) ? 0 : r.getLong(field); };
    ++TotalFormCount;
    for (std::size_t k = 0; k < member_.totals.size(); ++k) {
        const TotalsSlot& t = member_.totals[k];
        // totalsFields_ runs parallel to member_.totals: entry k holds the fields of slot k, so
        // both must keep the same length and order.
        const SlotFields& f = totalsFields_[k];
        if (!t.unlessSet.empty() && number(f.unlessSet) != 0) continue;
        rt::Decimal add;
        // Each case either sets the amount to add or leaves the slot alone; "continue" here moves
        // the for loop on and so skips AddToSlot. The counting cases add 1 per form. AmountTimes
        // multiplies: an amount of 12.50 with an operand field of 3 adds 37.50.
        switch (t.adds) {
            case TotalsSlot::Adds::BoxAmount: add = r.getDecimal(f.field); break;
            case TotalsSlot::Adds::AmountTimes: add = r.getDecimal(f.field) * rt::Decimal(r.getLong(f.operand)); break;
            case TotalsSlot::Adds::CheckedBox:
                if (number(f.field) != 1) continue;
                add = 1;
                break;
            case TotalsSlot::Adds::BlankField:
                if (!Blank(r.getText(f.field))) continue;
                add = 1;
                break;
            case TotalsSlot::Adds::FilledField:
                if (Blank(r.getText(f.field))) continue;
                add = 1;
                break;
            case TotalsSlot::Adds::FieldValue: add = rt::Decimal(number(f.field)); break;
            case TotalsSlot::Adds::NonZero:
                if (number(f.field) == 0) continue;
                add = 1;
                break;
            case TotalsSlot::Adds::Positive:
                if (number(f.field) <= 0) continue;
                add = 1;
                break;
            case TotalsSlot::Adds::Zero:
                if (number(f.field) != 0) continue;
                add = 1;
                break;
            case TotalsSlot::Adds::Prefixed:
                if (!r.getText(f.field).starts_with(t.operand)) continue;
                add = 1;
                break;
            case TotalsSlot::Adds::EveryForm: add = 1; break;
        }
        AddToSlot(TotalForBox, t.slot, add, member_.formText);
    }
}

// Sets the correction text from the parent ID first and the correction date second. A form with a
// parent is itself a correction, so the "* Has corrections *" text is reached only by a form
// without one. The last branch blanks the text, or the previous form's would stay.
void ControlTotalsRun::CorrectionText() {
    const dict::Record& r = record();
    const BYTE type = static_cast<BYTE>(r.getLong(fields_.TypeOfCorrection));
    const std::string c1 = r.getText(fields_.CorrCode1), c2 = r.getText(fields_.CorrCode2), c3 = r.getText(fields_.CorrCode3);
    const BYTE mode = JobParm.ReportMode;
    if (r.getLong(fields_.CorrectionParentID) != 0) {
        // The wording for a state filing applies only in the two state e-file modes. With type 2
        // and a second code of "I", a state log shows "Original to State", while another mode
        // shows "C - " or "G - " before the type's text, "C" when Corrected is 0.
        if (member_.correctionTypeOnly) {
            TypeOfCorrection = glo::GetCorrType(type, c1, c2, c3, 0);
        } else if (type != 7 && (c2 == "I" || c2 == "B" || c1 == "3") && (mode == Mode::StateEFileLog || mode == Mode::StateEFileSession)) {
            TypeOfCorrection = "Original to State";
        } else {
            TypeOfCorrection = std::string(r.getLong(fields_.Corrected) == 0 ? "C" : "G") + " - " + glo::GetCorrType(type, c1, c2, c3, 0);
        }
    } else if (r.getLong(fields_.DateCorrected) != 0) {
        TypeOfCorrection = "* Has corrections *";
    } else {
        TypeOfCorrection = "";
    }
}

// Prepares the texts of one kept form, adds it to the totals, then prints it. Totals come before
// the band, so a form whose amount overflows a total ends the step before its line is printed.
// With PrintTotalsOnly the form is still added and the hooks still run; only the printing is left
// out.
BYTE ControlTotalsRun::DetailStep() {
    dict::Record& r = record();
    CurrentRcp.InitRcp();
    RecipientTin.Process(r.getText(fields_.RcpTIN), static_cast<std::uint8_t>(r.getLong(fields_.RcpTinType)));
    // The formatted TIN replaces the raw one in the record's buffer, so the totals, the band and
    // the hooks after this line see the formatted text.
    r.setText("RcpTIN", RecipientTin.GetFormatted());
    DisplayStatus = glo::StatusString(static_cast<BYTE>(r.getLong(fields_.FormStatus)), 1, member_.formType);
    CorrectionText();
    try {
        TotalsStep();
        if (hooks_) hooks_->AfterTotals(*this);  // the state breakdown adds the form here
    } catch (const TotalsOverflow& e) {
        return TotalsOverflowReported(e);
    }
    if (!JobParm.PrintTotalsOnly) report().printBand(member_.detailBand);
    if (hooks_) hooks_->AfterDetail(*this);
    // ValidationResult is the one CheckRecord stored for this form, and the error queue still
    // holds the same form's findings.
    if (!JobParm.PrintTotalsOnly && JobParm.ValidationMode != 0 && ValidationResult != 0) PrintFindings();
    if (hooks_) hooks_->AfterFindings(*this);
    return 0;
}

// Prints one line per queued finding, then a single closing band. All findings share the same
// control and the Message and FieldName fields, so these are set again before each band prints.
void ControlTotalsRun::PrintFindings() {
    for (const dict::ValidationFinding& f : access_.ReturnErrorQueue()) {
        const char* label = f.severity == 1 ? "Warning:" : f.severity == 2 ? "Error:" : f.severity == 4 ? "Reject:" : "?:";
        report().setText("?SEVERITY", label);
        const std::string message = capitalFirst(f.message);
        const std::string detail(rt::clipText(f.detail));
        Message = detail.empty() ? message : message + "  (" + capitalFirst(detail) + ")";
        FieldName = f.field;
        report().printBand("?ERRORINFO");
    }
    report().printBand("?ERRORLINE");
}

// Closes the filer before this form, if there is one, and moves to the form's own filer. A
// LastFilerID of 0 means no filer has been started, so there are no totals to print. A result
// other than 0 stops the run through CheckRecord.
BYTE ControlTotalsRun::FilerBreak() {
    const LONG filerID = static_cast<LONG>(record().getLong(fields_.FilerID));
    if (LastFilerID != 0) {
        if (!reportOpen()) OpenReport();
        report().printBand("?REPORTTOTALS");
        try {
            if (hooks_) hooks_->FilerBreak(*this);
            // The finished filer moves into GrandTotals before TotalForBox is cleared; the other
            // order would lose its amounts. Filers of 100.00 and 250.00 leave 350.00 in
            // GrandTotals, and the next filer starts from zero.
            AddSlots(GrandTotals, TotalForBox, member_.formText);
        } catch (const TotalsOverflow& e) {
            return TotalsOverflowReported(e);
        }
        TotalForBox = TotalsArray{};
        FilerIDToFind = filerID;
        if (GetFilerInfo() != 0) return 1;
        // The page break waits until GetFilerInfo has set the new filer's lines, and the totals
        // band above printed while the old ones were still in place.
        report().printBand("?PAGEBREAK");
        return 0;
    }
    FilerIDToFind = filerID;
    return GetFilerInfo();
}

// Fills the filer's heading lines from the current filer object, or else from the Filers file.
// LastFilerID and FilerCount change only once the filer is found, so a failed lookup does not
// count as a filer.
BYTE ControlTotalsRun::GetFilerInfo() {
    auto lines = [this](const std::string& name, const std::string& name2) {
        FlrLine1 = name;
        if (!rt::clipText(name2).empty()) {
            FlrLine2 = name2;
            FlrLine3 = FlrTinLine.str();
        } else {
            FlrLine2 = FlrTinLine.str();
            FlrLine3 = "";
        }
    };
    // The TIN line: the TIN formatted by its type, the sub-key and the payer code, for the
    // current filer object as for a filer read from the file.
    auto tinLine = [this](const std::string& tin, std::uint8_t tinType, const std::string& subKey, const std::string& pcode) {
        FilerTin.Process(tin, tinType);
        // Clipping removes the space left by a blank sub-key before the payer code is added:
        // "12-3456789", no sub-key and code "A1" give "12-3456789 (A1)".
        std::string line(rt::clipText(FilerTin.GetFormatted() + " " + subKey));
        if (!rt::clipText(pcode).empty()) line += " (" + pcode + ")";
        FlrTinLine = line;
    };
    const dict::FilerClass* current = base::Filer();
    // The object in memory serves only when it is loaded and is the very filer wanted, which saves
    // a read of the file.
    if (current != nullptr && current->Loaded() && current->FilerID == FilerIDToFind) {
        tinLine(current->TIN, current->TinType, current->TinSubKey, current->PCode);
        lines(current->Name, current->Name2);
    } else {
        dict::File& flr = dict::file("Filers");
        dict::Record& fr = flr.record();
        fr.clear();
        fr.setLong("FilerID", FilerIDToFind);
        if (flr.fetch("BY_FILERID") != dict::kNoError) {
            ui::Message m;
            m.id = "report.nofiler";
            m.caption = dict::SYSTEMID::RECORD.Caption;
            m.text = "Unable to retrieve Filer ID: " + std::to_string(FilerIDToFind);
            m.icon = ui::Hand;
            m.buttons = ui::OK;
            ui::current().message(m);
            rt::noteFailure(m.text);
            setLocalResponse(dict::RequestCancelled);
            return ProcedureReturn();
        }
        tinLine(fr.getText("TIN"), static_cast<std::uint8_t>(fr.getLong("TinType")), fr.getText("TinSubKey"), fr.getText("PCode"));
        lines(fr.getText("Name"), fr.getText("Name2"));
    }
    LastFilerID = FilerIDToFind;
    ++FilerCount;
    base::Trace(formName_ + " Filer #" + std::to_string(FilerCount) + ": " + std::string(FlrLine1.str()));
    return 0;
}

// Prints the last filer's totals, which no filer break follows, and then the grand totals when
// there was more than one filer. If the report was never opened, nothing is printed.
BYTE ControlTotalsRun::EndOfData() {
    base::Trace("-- End of report, FilerCount = " + std::to_string(FilerCount));
    if (reportOpen()) {
        report().printBand("?REPORTTOTALS");
        try {
            if (hooks_) hooks_->LastFilerTotals(*this);
        } catch (const TotalsOverflow& e) {
            return TotalsOverflowReported(e);
        }
        if (FilerCount > 1) {
            base::Trace("*Multi-Filer: Print grand totals");
            try {
                // GrandTotals lacks the last filer, whose amounts are still in TotalForBox. Adding
                // into TotalForBox completes the sum and lets the same totals band print it:
                // 350.00 from earlier filers and 40.00 from the last give 390.00. It must follow
                // the last filer's own band, since that filer's figures are gone afterwards.
                AddSlots(TotalForBox, GrandTotals, member_.formText);
            } catch (const TotalsOverflow& e) {
                return TotalsOverflowReported(e);
            }
            FlrLine1 = "Grand Totals for Session";
            FlrLine2 = std::to_string(FilerCount) + " Total Logs/Filers";
            FlrLine3 = "";
            report().printBand("?PAGEBREAK");
            report().printBand("?REPORTTOTALS");
            if (hooks_) hooks_->GrandTotals(*this);
        }
        if (JobParm.PrintCustomNotes == 1) report().printBand("?CUSTOMNOTESBAND");
    }
    // The page barcode lives on until the clean-up: the last page's footer prints when the
    // report's pages are taken, after this.
    return 0;
}

}  // namespace kel::reports
