#include "reports/filing/sb_loop_control.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

#include "pdf/file_keys.h"
#include "reports/base/job_record.h"
#include "reports/base/library.h"
#include "reports/base/report_registry.h"
#include "reports/base/job_runner.h"
#include "platform/dict/dict.h"
#include "platform/dict/filer.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/runtime/error.h"
#include "platform/runtime/dates.h"
#include "platform/ui/ui.h"
#include "reports/filing/upload_texts.h"
#include "platform/runtime/outcome.h"

namespace kel::reports::upload {

namespace {

namespace GLO = dict::GLO;
namespace fs = std::filesystem;

LoopClock& loopClock() {
    static LoopClock c;
    return c;
}
LONG Today() { return loopClock().today ? loopClock().today() : rt::today(); }
LONG Now() { return loopClock().clock ? loopClock().clock() : rt::clock(); }

constexpr std::string_view kName = "SBLoopControl";

// A message of the loop; Stop also ends the call as failed, Nothing as having nothing to produce.
void Show(const std::string& id, const std::string& text, bool plain) {
    ui::Message m;
    m.id = id;
    if (!plain) {
        m.caption = dict::SYSTEMID::RECORD.Caption;
        m.icon = ui::Hand;
    }
    m.text = text;
    m.buttons = ui::OK;
    base::Trace(std::string(kName) + ": " + text);
    ui::current().message(m);
}
void Stop(const std::string& id, const std::string& text, bool plain = false) {
    Show(id, text, plain);
    rt::noteFailure(text);
}
void Nothing(const std::string& id, const std::string& text) { Show(id, text, false); }

// Step 3: the thread's UpSession record, read unless it holds the session already.
bool LoadSession(LONG sessionID) {
    dict::File& f = dict::file("UpSession");
    dict::Record& r = f.record();
    if (r.getLong("SessionID") == sessionID && !r.isNull("SessionID")) return true;
    std::string errorText;
    const int opened = f.use();
    if (opened != dict::kNoError && opened != dict::kFileAlreadyOpen) {
        errorText = std::to_string(dict::lastError().code) + " - " + dict::lastError().message;
    } else {
        r.clear();
        r.setLong("SessionID", sessionID);
        if (f.fetch("BY_SESSIONID") != dict::kNoError)
            errorText = std::to_string(dict::lastError().code) + " - " + dict::lastError().message;
        f.close();
    }
    if (errorText.empty()) return true;
    Stop("sbloop.session", "Unable to load Session ID " + std::to_string(sessionID) + "||Reason: " + errorText);
    return false;
}

// The loop's changes to process-wide state, put back however the loop ends (step 8).
class SavedState {
public:
    explicit SavedState(dict::FilerClass& filer, bool printerRun)
        : filer_(filer), saved_(filer), formType_(dict::ThreadMan::PrimaryFormType),
          formName_(dict::ThreadMan::PrimaryFormName.str()), printerRun_(printerRun) {
        filers_.use();
    }
    ~SavedState() {
        if (saved_.FilerID == 0 || filer_.SetFiler(saved_.FilerID, 1) == 0) filer_ = saved_;
        GLO::FilterFilerID = filer_.FilerID;
        dict::ThreadMan::PrimaryFormType = formType_;
        dict::ThreadMan::PrimaryFormName = formName_;
        filers_.close();
        if (printerRun_) GLO::PassQueue.free();
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    dict::FilerClass& filer_;
    dict::FilerClass saved_;
    BYTE formType_;
    std::string formName_;
    bool printerRun_;
    dict::File& filers_ = dict::file("Filers");
};

// The reports of a run that reused a file name (two reports of one filer and form type within a
// second): the earlier one is kept under a hidden name beside it until the merge has read it, and
// removed then, so the name ends up holding the later report as when each was merged at once.
class AsideFiles {
public:
    AsideFiles() = default;
    AsideFiles(const AsideFiles&) = delete;
    AsideFiles& operator=(const AsideFiles&) = delete;
    ~AsideFiles() {
        if (remover_.joinable()) remover_.join();
        removeAll(files_);
    }
    // Once the merge that read them is written: the files are removed on a thread of their own
    // while the loop goes on (removing many files waits on the disk); the destructor waits for it.
    void removeWhileGoingOn() {
        if (files_.empty() || remover_.joinable()) return;
        try {
            remover_ = std::thread([files = files_] { removeAll(files); });
            files_.clear();
        } catch (const std::system_error&) {
            removeAll(files_);  // no thread to be had: here and now
        }
    }
    std::vector<std::string> files_;

private:
    static void removeAll(const std::vector<std::string>& files) {
        for (const std::string& f : files) os::removeTempFile(f);
    }
    std::thread remover_;
};

bool MoveAsideIfListed(std::vector<glo::TypeMergeQ>& toMerge, const std::string& file, AsideFiles& aside) {
    auto listed = std::find_if(toMerge.begin(), toMerge.end(), [&](const glo::TypeMergeQ& m) { return m.TEMPFILENAME == file; });
    if (listed == toMerge.end()) return true;
    const fs::path path(file);
    try {
        const std::string hidden = os::makeTempFile("." + path.filename().string() + ".kelrpt-" + std::to_string(::getpid()) + "-", "",
                                                    path.parent_path().string());
        aside.files_.push_back(hidden);
        if (os::env().rename(file, hidden) != 0) return false;
        listed->TEMPFILENAME = hidden;
    } catch (const kel::Error&) {
        return false;
    }
    return true;
}


// Which of the three runs the loop makes (see sb_loop_control.h).
struct LoopKind {
    bool printerRun = false;
    bool uploadRun = false;
    bool webRun = false;
};

// The session read and the PDF name checked, before any report runs: the name to merge into (empty
// for a printer run), or nothing when the loop stopped with a message.
std::optional<std::string> PrepareRun(const LoopKind& kind, LONG SessionID, std::string_view PdfNameText) {
    if (kind.printerRun) {
        if (SessionID == 0) {
            Stop("sbloop.nosession", std::string(kName) + ": Missing SessionID = " + std::to_string(SessionID));
            return std::nullopt;
        }
        if (!LoadSession(SessionID)) return std::nullopt;
        return std::string();
    }
    std::string pdfName;
    if (kind.uploadRun) {
        GLO::PassQueue.free();
        base::CallUploadSummaryRpt(SessionID, GLO::DevMode, 0, 0);
        if (!LoadSession(SessionID)) return std::nullopt;
        pdfName = std::string(PdfNameText);
    } else if (PdfNameText.size() > base::kLoopPdfNameStart) {
        // The web run is handed the whole request text: its name follows the session's characters.
        pdfName = std::string(PdfNameText.substr(base::kLoopPdfNameStart));
    }
    if (rt::clipText(pdfName).find_first_not_of(' ') == std::string_view::npos) {
        Stop("sbloop.nopdfname", std::string(kName) + ": PDF File Name not set");
        return std::nullopt;
    }
    const std::optional<std::string> safe = SafePdfName(pdfName);
    if (!safe) Stop("sbloop.badpdfname", std::string(kName) + ": PDF File Name refused: " + pdfName);
    return safe;
}

// The job every report of the loop starts from; each report then sets its own log, form type and
// file name.
TypeRptJobParms LoopJob(const LoopKind& kind, const UploadSession& session, const FormsAre& formsAre) {
    const bool webRun = kind.webRun, printerRun = kind.printerRun;
    TypeRptJobParms job = base::clearedJob();
    job.ReportMode = webRun ? base::ReportMode::EFileJob
                            : (session.Task == "P" ? base::ReportMode::UploadPrintLog : base::ReportMode::UploadFileLog);
    job.ReportOrder = base::ReportOrder::ByTin;
    job.PreviewMode = printerRun && GLO::DevMode ? 1 : 0;
    job.ValidationMode = 0;
    job.PrintTotalsOnly = 1;
    job.PrintCustomNotes = 1;
    job.SkipNotesEntry = 1;
    job.UseExtended = 1;
    job.SvcBureau = webRun ? 0 : 1;
    job.GenMagTotals = webRun ? 0 : formsAre.genMagTotals;
    job.IsCorrections = webRun ? 0 : session.IsCorrections;
    job.HideProgressDisplay = webRun ? 1 : 0;
    job.SuppressNoRecsMsg = printerRun ? 0 : 1;
    job.OutputMode = printerRun ? 1 : 2;
    return job;
}

// The reports the loop ran: the files written, in queue order (the first under the PDF name).
struct LoopReports {
    std::vector<glo::TypeMergeQ> toMerge;
    AsideFiles aside;
    bool mergeStarted = false;
    bool failed = false;
};

// Runs the report of every PassQueue entry, in the order of filer and form type.
void RunReports(const LoopKind& kind, const UploadSession& session, const std::string& pdfName, dict::FilerClass& filer,
                pdf::KeptFileKeys& fileKeys, LoopReports& out) {
    const bool printerRun = kind.printerRun, webRun = kind.webRun;
    std::string uploadID;
    FormsAre formsAre;
    if (!webRun) {
        formsAre = BuildFormsAre(session);
        uploadID = BuildUploadID(session);
    }
    TypeRptJobParms job = LoopJob(kind, session, formsAre);
    // The upload file's name without its extension (".ZIP").
    constexpr std::size_t kExtensionChars = 4;
    const std::string barcode =
        session.ZipName.size() > kExtensionChars ? session.ZipName.substr(0, session.ZipName.size() - kExtensionChars) : "";

    auto& queue = GLO::PassQueue;
    std::stable_sort(queue.entries().begin(), queue.entries().end(), [](const dict::PassQEntry& a, const dict::PassQEntry& b) {
        return a.FILERID != b.FILERID ? a.FILERID < b.FILERID : a.FORMTYPE < b.FORMTYPE;
    });
    const std::string folder = dict::FilePath::DefaultPathPDF;
    const LONG reportCount = static_cast<LONG>(queue.records());
    for (LONG reportNo = 1; reportNo <= reportCount; ++reportNo) {
        queue.get(static_cast<std::size_t>(reportNo));
        const dict::PassQEntry entry = queue.buffer;
        if (entry.FILERID != GLO::FilterFilerID) {
            if (filer.SetFiler(entry.FILERID, 1) == 0) {
                Stop("sbloop.setfiler", "SB loop stopped.|SetFiler " + std::to_string(entry.FILERID) + " failed.");
                return;
            }
            GLO::FilterFilerID = filer.FilerID;
        }
        GLO::CustomNote = webRun ? std::string() : ControlTotalsNote(session, uploadID, reportNo, formsAre.text);

        std::string fileName;
        if (!printerRun) {
            fileName = out.mergeStarted ? LoopReportFileName(kind.uploadRun, entry.FILERID, entry.FORMTYPE, Today(), Now()) : pdfName;
            base::setPdfFileName(job, fileName);
            if (out.mergeStarted && !MoveAsideIfListed(out.toMerge, folder + fileName, out.aside)) {
                Stop("sbloop.merge", std::string(kName) + ": the report " + folder + fileName +
                                         " of an earlier entry could not be kept for the merge.");
                out.failed = true;
                return;
            }
        }
        job.SessionID = entry.UPLOGID;
        job.FormType = entry.FORMTYPE;
        if (!webRun) base::setBarcode(job, barcode);
        dict::ThreadMan::PrimaryFormType = entry.FORMTYPE;
        dict::ThreadMan::PrimaryFormName = glo::GetFormName(entry.FORMTYPE);
        GLO::FilterPayerType = entry.PAYERTYPE;

        // A count left from an earlier run must not pass for this report's.
        queue.buffer.ID = 0;
        queue.put();
        TypeRptJobParms run = job;
        base::RunReportJob(run, GLO::CustomNote.c_str());
        if (printerRun) continue;

        dict::PassQEntry& after = queue.entries()[static_cast<std::size_t>(reportNo - 1)];
        const std::string file = folder + fileName;
        const bool written = after.ID != 0 && os::env().isFile(file);
        if (!written) {
            after.ID = 0;
            (void)os::env().remove(file);
            continue;
        }
        out.toMerge.push_back({file, fileKeys.take(file)});
        out.mergeStarted = true;
    }
}

// The files written so far joined under the PDF name in one pass, so the merge reads each report
// once instead of rewriting the whole file per report. False when the merge failed (with its
// message).
bool MergeReports(const std::vector<glo::TypeMergeQ>& toMerge, const std::string& target) {
    if (toMerge.size() <= 1 || !glo::MergePDF(toMerge, target).empty()) return true;
    Stop("sbloop.merge", std::string(kName) + ": the reports " + toMerge[1].TEMPFILENAME + " and after could not be merged into " +
                             target + "; " + target + " holds the first report only.");
    return false;
}

// The upload run's reports go behind the upload summary sheet, in the file named after the
// upload file. False when a step failed (with its message).
// The joined reports keep the encryption, and so the file key, of the first of them (joinedKey).
bool PutBehindSummarySheet(const UploadSession& session, const std::string& folder, const std::string& pdfName,
                           const pdfmake::FileKey& joinedKey, pdf::KeptFileKeys& fileKeys) {
    const std::string tempName = folder + TempPdfName(Today(), Now());
    const std::string from = folder + pdfName;
    if (const int err = os::env().rename(from, tempName); err != 0) {
        Stop("sbloop.rename", std::string(std::strerror(err)) + "- Moving File from " + from + " to " + tempName, true);
        return false;
    }
    const std::optional<std::string> zipPdf = ZipPdfName(session.ZipName, 0);
    if (!zipPdf) {
        Stop("sbloop.zipname", std::string(kName) + ": the upload file name \"" + session.ZipName +
                                   "\" gives no PDF file name; the reports are in " + tempName);
        return false;
    }
    const std::string target = folder + *zipPdf;
    if (glo::MergePDF({{target, fileKeys.take(target)}, {tempName, joinedKey}}, target).empty()) {
        Stop("sbloop.merge", std::string(kName) + ": the control-totals reports " + tempName +
                                 " could not be merged behind the summary sheet " + target + ".");
        return false;
    }
    return true;
}

}  // namespace

void setLoopClock(LoopClock clock) { loopClock() = std::move(clock); }

void SBLoopControl(LONG SessionID, std::string_view PdfNameText, BYTE PrinterMode) {
    dict::GlobalResponse = dict::RequestCancelled;
    if (GLO::PassQueue.records() == 0) {
        Nothing("sbloop.norecs", std::string(kName) + ": No recs in PassQueue");
        return;
    }
    LoopKind kind;
    kind.printerRun = PrinterMode != 0;
    kind.uploadRun = !kind.printerRun && SessionID != 0;
    kind.webRun = !kind.printerRun && SessionID == 0;
    // The loop's own PDF files are merged by it: their file keys are kept from their writing to
    // the merge, so the merge opens each without deriving its key from the password again.
    pdf::KeptFileKeys fileKeys;
    const std::optional<std::string> pdfName = PrepareRun(kind, SessionID, PdfNameText);
    if (!pdfName) return;

    // The web run reads no session: nothing of the thread's last session reaches its notes.
    const UploadSession session = kind.webRun ? UploadSession{} : ReadUploadSession(dict::file("UpSession").record());

    dict::FilerClass ownFiler;
    dict::FilerClass& filer = base::Filer() ? *base::Filer() : ownFiler;
    SavedState restore(filer, kind.printerRun);

    LoopReports reports;
    RunReports(kind, session, *pdfName, filer, fileKeys, reports);
    const std::string folder = dict::FilePath::DefaultPathPDF;
    bool failed = reports.failed;
    if (!failed) failed = !MergeReports(reports.toMerge, folder + *pdfName);
    if (!failed) reports.aside.removeWhileGoingOn();
    if (kind.uploadRun && reports.mergeStarted && !failed) failed = !PutBehindSummarySheet(session, folder, *pdfName, reports.toMerge.front().FILEKEY, fileKeys);
    dict::GlobalResponse = failed ? dict::RequestCancelled : dict::RequestCompleted;
}

namespace {
const bool kRegistered = [] {
    base::services().SBLoopControl = [](LONG id, std::string_view text, BYTE print) { SBLoopControl(id, text, print); };
    return true;
}();
}  // namespace

}  // namespace kel::reports::upload
