/*
 * Turns an upload session into the texts, file names and band lists that the sheets and the loop
 * use. ReadUploadSession copies the database record into a plain struct; the other functions
 * branch mainly on its task, delivery option, corrections flag and void or upload state, and cut
 * their texts to the width of the field that takes them. File names are built in layers:
 * ZipPdfName ends in SafePdfName, and the loop names are put together from FileDate and FileTime.
 * Nothing is kept between calls.
 */
#include "reports/filing/upload_texts.h"
#include "platform/runtime/text.h"
#include "platform/runtime/values.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/dict/replacestr.h"
#include "platform/glo/glo.h"
#include "platform/runtime/picture.h"

namespace kel::reports::upload {

namespace {

// An empty text becomes one blank, so Class and Task always fill their position in the upload
// identifier.
std::string oneChar(std::string text) {
    if (text.empty()) return " ";
    return std::string(rt::utf8First(text, 1));
}

std::string cut(std::string text, std::size_t n) {
    return std::string(rt::utf8First(text, n));
}

std::string number(LONG n) { return std::to_string(n); }

}  // namespace

// The record buffer is left untouched, and the result no longer depends on it once this returns.
UploadSession ReadUploadSession(const dict::Record& r) {
    UploadSession s;
    auto l = [&](const char* f) { return static_cast<LONG>(r.getLong(f)); };
    auto b = [&](const char* f) { return static_cast<BYTE>(r.getLong(f)); };
    s.SessionID = l("SessionID");
    s.ZipPath = r.getText("ZipPath");
    s.ZipName = r.getText("ZipName");
    s.Uploaded = l("Uploaded");
    s.TransferMethod = r.getText("TransferMethod");
    s.DeliveryOption = b("DeliveryOption");
    s.UserName = r.getText("UserName");
    s.UserEmail = r.getText("UserEmail");
    s.UserPhone = r.getText("UserPhone");
    s.Class = oneChar(r.getText("Class"));
    s.Task = oneChar(r.getText("Task"));
    s.CFSFP = b("CFSFP");
    s.IsCorrections = b("IsCorrections");
    s.ForceCorrections = b("ForceCorrections");
    s.SessionDate = l("SessionDate");
    s.SessionTime = l("SessionTime");
    s.LogCount = l("LogCount");
    s.VoidDate = l("VoidDate");
    s.VoidedBy = r.getText("VoidedBy");
    s.SignerName = r.getText("SignerName");
    s.SignDate = l("SignDate");
    s.SignTime = l("SignTime");
    s.AdditionalText = r.getText("AdditionalText");
    return s;
}

std::string ClassDesc(std::string_view cls) {
    if (cls == "O") return "Original";
    if (cls == "A") return "Additional";
    if (cls == "R") return "Replacement";
    return {};
}

std::string FilingAgency(BYTE progId) { return progId == 5 ? "SSA" : "IRS"; }

std::string BuildUploadID(const UploadSession& s) {
    // The sign is taken off before padding and put back after it, so the zeros stand between sign
    // and digits: 7 gives "007", -7 gives "-007", 1234 stays "1234".
    std::string digits = number(s.SessionID < 0 ? -s.SessionID : s.SessionID);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    if (s.SessionID < 0) digits.insert(0, "-");
    // Class "A", task "B", CFSFP set, no corrections and session 7 give "ABYN007".
    return oneChar(s.Class) + oneChar(s.Task) + (s.CFSFP ? "Y" : "N") + (s.IsCorrections ? "Y" : "N") + digits;
}

// The delivery option counts for tasks "P" and "B" only. An option outside 0 to 3 leaves the
// instruction empty, so at most the prefix comes back; an unknown task gives "*unknown*".
// Corrections with task "B", option 2 and agency IRS give "Corr Electronically Delivered and Filed
// with IRS".
std::string SummaryWhatToDo(const UploadSession& s, std::string_view agency) {
    const std::string a(agency);
    std::string prefix;
    if (s.IsCorrections) prefix = s.Task == "B" ? "Corr " : "Corrections ";
    std::string what;
    if (s.Task == "P") {
        switch (s.DeliveryOption) {
            case 0: what = "Printed and Mailed"; break;
            case 1: what = "Printed, Mailed and Web Presented"; break;
            case 2: what = "Electronically Delivered"; break;
            case 3: what = "Web Presented"; break;
            default: break;
        }
    } else if (s.Task == "B") {
        switch (s.DeliveryOption) {
            case 0: what = "Printed, Mailed and Filed with " + a; break;
            case 1: what = "Printed, Mailed, Web Presented, Filed with " + a; break;
            case 2: what = "Electronically Delivered and Filed with " + a; break;
            case 3: what = "Web Presented and Filed with " + a; break;
            default: break;
        }
    } else if (s.Task == "F") {
        what = "Filed with the " + a;
    } else {
        what = "*unknown*";
    }
    return cut(prefix + what, 64);
}

// Task "T" exists on this sheet alone: SummaryWhatToDo answers "*unknown*" for it. Here
// corrections with task "T" give "Corrections Bulk Tin Matched".
std::string BulkTinWhatToDo(const UploadSession& s, std::string_view agency) {
    const std::string a(agency);
    std::string what;
    if (s.Task == "P") what = "Printed and Mailed";
    else if (s.Task == "F") what = "Filed with the " + a;
    else if (s.Task == "B") what = "Printed, Mailed and Filed with " + a;
    else if (s.Task == "T") what = "Bulk Tin Matched";
    else what = "*unknown*";
    return cut((s.IsCorrections ? "Corrections " : "") + what, 64);
}

std::string BigFooterMsg(const UploadSession& s, BYTE reprint) {
    // The void notice is tested first, so a reprint of a voided session warns against uploading
    // instead of just calling itself a reprint.
    if (s.VoidDate != 0)
        return cut("* * * File voided by " + std::string(rt::clipText(s.VoidedBy)) + " on " +
                       rt::formatPicture("@D2", s.VoidDate) + " - do not upload! * * *",
                   80);
    if (reprint) return "- REPRINT -";
    return {};
}

std::string CfsfpColumn(BYTE formType, BYTE logCfsfp) {
    // The form type decides before the flag: a form outside the program shows "n/a" even when its
    // log has the flag set.
    if (glo::FormIsCFSFP(formType) == 0) return "n/a";
    return logCfsfp == 0 ? "No" : "YES";
}

std::string LogFormName(BYTE progId, BYTE formType, BYTE logCfsfp) {
    std::string name = cut(glo::GetFormName(formType), 14);
    // The payer type gets what the name leaves free. A three-character name leaves 11 characters,
    // three of them for the blank and the brackets, so eight for the text; a name of 14 leaves
    // none.
    if (progId == 5) name = cut(name + " (" + glo::GetPayerType(logCfsfp, 1) + ")", 14);
    return name;
}

std::optional<std::string> SafePdfName(std::string_view name) {
    std::string n(rt::clipText(name));
    const std::size_t first = n.find_first_not_of(' ');
    // Refusing a blank name here also guarantees that n is not empty when its first character is
    // read below.
    if (first == std::string::npos) return std::nullopt;
    n.erase(0, first);
    // The two dots are refused anywhere in the name, so "a..b" fails as well as "..\a".
    if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos || n.find("..") != std::string::npos)
        return std::nullopt;
    // A control character (a new line, a tab, NUL) makes a name nobody can type or read back; a
    // leading "." a hidden file nobody sees in the folder.
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F) return std::nullopt;
    if (n[0] == '.') return std::nullopt;
    // The length test comes first because size() - 4 would wrap around on a shorter name. The name
    // keeps its own letter case: "Sheet.pdf" stays as it is, "abc" becomes "abc.PDF".
    if (n.size() < 4 || rt::upperAscii(n.substr(n.size() - 4)) != ".PDF") n += ".PDF";
    return n;
}

std::optional<std::string> ZipPdfName(std::string_view zipName, BYTE completeWizard) {
    // The name without its last ".ZIP" (any letter case) takes ".PDF": "abc.zip" gives "ABC.PDF",
    // "x.zip.zip" "X.ZIP.PDF"; ".zip" alone has no name left and is refused.
    std::string n(rt::clipText(rt::upperAscii(zipName)));
    // For an all-blank name the search answers npos; min turns that into the whole length, so
    // everything is erased and the test below refuses it.
    n.erase(0, std::min(n.size(), n.find_first_not_of(' ')));
    if (n.size() >= 4 && n.compare(n.size() - 4, 4, ".ZIP") == 0) n.resize(n.size() - 4);
    // Has to come before the wizard's prefix, which would otherwise make "CompleteWiz.PDF" out of
    // an empty name.
    if (rt::clipText(n).empty()) return std::nullopt;
    if (completeWizard) n = "CompleteWiz" + n;
    // The finished name is checked, extension included: "abc..zip" becomes "ABC..PDF" and is
    // refused for its two dots.
    return SafePdfName(n + ".PDF");
}

// Tasks "F" and "B", the two that file, also set genMagTotals. A delivery option outside 0 to 3
// adds nothing, so the text then ends after "to be ".
FormsAre BuildFormsAre(const UploadSession& s) {
    FormsAre f;
    f.text = s.IsCorrections ? "CORRECTIONS to be " : "to be ";
    if (s.Task == "P") {
        switch (s.DeliveryOption) {
            case 0: f.text += "Printed and Mailed"; break;
            case 1: f.text += "Printed, Mailed and Web Presented"; break;
            case 2: f.text += "Electronically Delivered"; break;
            case 3: f.text += "Web Presented"; break;
            default: break;
        }
    } else if (s.Task == "F") {
        f.text += "Filed with the IRS";
        f.genMagTotals = 1;
    } else if (s.Task == "B") {
        switch (s.DeliveryOption) {
            case 0: f.text += "Printed, Mailed and Filed"; break;
            case 1: f.text += "Printed, Mailed, Web Presented and Filed"; break;
            case 2: f.text += "Electronically Delivered and Filed"; break;
            case 3: f.text += "Web Presented and Filed"; break;
            default: break;
        }
        f.genMagTotals = 1;
    } else {
        f.text += "used for custom processing";
    }
    // The longest text, corrections with task "B" and option 1, has 58 characters, so the present
    // wordings all fit.
    f.text = cut(f.text, 60);
    return f;
}

// The caller passes the identifier and the forms text, which BuildUploadID and BuildFormsAre
// supply. The free additional text stands last, so the cut at kNoteLimit takes from it first.
std::string ControlTotalsNote(const UploadSession& s, std::string_view uploadID, LONG reportNo,
                              std::string_view formsAre) {
    std::string note = "These Control Totals are associated with Upload Identifier: " + std::string(uploadID);
    note += "\r\nThis is Report #" + number(reportNo) + " of the " + number(s.LogCount) +
            " Control Total Reports required for this upload.";
    note += "\r\nThese forms are " + std::string(formsAre) + " by the Service Bureau.";
    // Path and name are joined as they are, so ZipPath must bring its own closing separator.
    note += "\r\nUpload file: " + s.ZipPath + s.ZipName;
    if (s.ForceCorrections) note += "\r\nThese forms will be forced as corrections.";
    if (!rt::clipText(s.AdditionalText).empty()) note += "\r\nAdditional text: " + s.AdditionalText;
    return cut(note, kNoteLimit);
}

// The picture's hyphens replace the slashes of a normal date, which a file name cannot hold.
// Leading blanks are removed, and an all-blank result becomes empty.
std::string FileDate(LONG day) {
    std::string t = rt::formatPicture("@D2-", day);
    t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
    return t;
}

// Hyphens stand in for the colons, which Windows does not allow in file names.
std::string FileTime(LONG clock) {
    std::string t = rt::formatPicture("@T4-", clock);
    t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
    return t;
}

// The time goes down to the second, so filer and form type are what tell apart two reports made
// within the same second.
std::string LoopReportFileName(bool uploadRun, LONG filerID, BYTE formType, LONG day, LONG clock) {
    return std::string(uploadRun ? "UploadReport " : "Report ") + number(filerID) + " " + number(formType) + " " +
           FileDate(day) + " " + FileTime(clock) + ".PDF";
}

std::string TempPdfName(LONG day, LONG clock) { return "Temp " + FileDate(day) + " " + FileTime(clock) + ".PDF"; }

std::vector<std::string> ClosingBands(const UploadSession& s, BYTE completeWizard, bool bulkTin) {
    // A voided session gets no upload steps and no totals to confirm, whatever its other fields
    // say.
    if (s.VoidDate != 0) return {"?CONTACTINFO"};
    // The completing wizard counts as uploaded even while Uploaded is still 0. A summary sheet
    // with transfer method "3" prints ?WHATNEXTUPLD, ?CONTACTINFO, ?MANUALUPLD.
    if (s.Uploaded != 0 || completeWizard) {
        std::vector<std::string> b = {"?WHATNEXTUPLD"};
        if (bulkTin && (s.Task == "F" || s.Task == "B") && s.CFSFP) b.push_back("?CMBFEDSTINFO");
        b.push_back("?CONTACTINFO");
        if (rt::clipText(s.TransferMethod) == "3") b.push_back("?MANUALUPLD");
        return b;
    }
    // Before the upload the user confirms totals. On the summary sheet task "B" takes the file
    // band, not the print band: ?CONFIRMTOTALSALL, ?CONFIRMTOTALSFILE, then the three common ones.
    // The bulk sheet has neither of the two.
    std::vector<std::string> b = {"?CONFIRMTOTALSALL"};
    if (!bulkTin && s.Task == "P") b.push_back("?CONFIRMTOTALSPRINT");
    if (!bulkTin && (s.Task == "F" || s.Task == "B")) b.push_back("?CONFIRMTOTALSFILE");
    for (const char* c : {"?CONFIRMTOTALSFOOT", "?STRING43G:5", "?CONTACTINFO"}) b.push_back(c);
    return b;
}

}  // namespace kel::reports::upload
