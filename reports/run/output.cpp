// The report run's OpenReport (copies, the family's texts, the PDF defaults and object) and its
// output stage: the previewer with its extra PDF button, the printer, the PDF written without a
// dialog, the "Nothing to ..." notes and the clean-up that ends every path.
#include <algorithm>
#include <string>

#include "reports/base/display_strings.h"
#include "reports/base/library.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/preview/preview.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/outcome.h"
#include "platform/runtime/picture.h"
#include "reports/run/report_run.h"

namespace kel::reports {

namespace GLO = dict::GLO;
using dict::RequestCancelled;
using dict::RequestCompleted;

void ReportRun::NothingTo(bool preview) {
    // Only the message is suppressed here. The response of the run is the callers' business and
    // stays the same with or without it.
    if (!ShowNoRecsMessage) return;
    ui::Message m;
    m.id = preview ? "report.nothing.preview" : "report.nothing.print";
    m.caption = preview ? base::NothingToPrvwTitle.str() : base::NothingToPrntTitle.str();
    m.text = preview ? base::NothingToPrvwText.str() : base::NothingToPrntText.str();
    m.icon = params_.nothingIcon;
    m.buttonTexts = base::ButtonOk.str();
    ui::current().message(m);
}

// Ends the page in progress first, so that it counts both for the automatic PDF and for the test
// for an empty queue. After a null answer ProcedureReturn has already run, so the caller must
// return without touching the output.
re::PageQueue* ReportRun::FinishedPages(bool preview) {
    report_->endPage();
    if (AutomaticPaths()) return nullptr;
    re::PageQueue& pages = report_->pages();
    if (pages.empty()) {
        // Records were read but no page was made: nothing was output, whatever the loop ended with.
        NothingTo(preview);
        LocalResponse = RequestCancelled;
        CleanUp();
        return nullptr;
    }
    // "Page n of m" needs the final number of pages, so it is filled in only now. The automatic
    // PDF never gets this far and settles its page count in WritePdfNow.
    if (PageNumbering) preview::AssgnPgOfPg(pages);
    return &pages;
}

std::string ReportRun::Caption() const {
    return report_ ? std::string(rt::clipText(report_->caption())) : params_.procedureName;
}

// The run calls this only once a printable record has been read. PreviewPath and PrintPath rely on
// that: to them ReportOpened still at 0 means there was nothing to output.
BYTE ReportRun::OpenReport() {
    re::Report& r = *report_;
    PageNumbering = 1;
    ReportOpened = 1;
    // The wanted number is kept before collation resets it. With 3 collated copies SavedCopies is
    // 3 and the report's own count 1, and PrintPath later repeats the page queue 3 times.
    SavedCopies = r.copies();
    if (r.collate()) r.setCopies(1);
    // Must run before the PDF fields are filled: the title is built from Caption() and the subject
    // from PdfSubject(), and both may depend on texts the family sets here.
    ReportOpening();

    // The PDF options and object.
    ThisPDF.TITLE = Caption() + " " + rt::Picture::parse("@D2-").format(rt::today()) + " " +
                    rt::Picture::parse("@T3-").format(rt::clock());
    // The title serves as the default file name as well, so the name carries the date and time of
    // the run. An automatic PDF or the file dialog replaces it later.
    ThisPDF.FILENAME = dict::FilePath::DefaultPathPDF + std::string(ThisPDF.TITLE.str()) + ".PDF";
    ThisPDF.SUBJECT = PdfSubject();
    ThisPDF.USER = dict::UserName_;
    ThisPDF.GENPROGRAM = dict::SYSTEMID::RECORD.Product1 + " " + dict::SYSTEMID::RECORD.Product2 + " v" +
                         std::to_string(GLO::ProgramTaxYear) + "." + GLO::ProgramVersion;
    ThisPDF.USERPASSWORD = "";
    PdfReport.Init(r, 0, 0, ThisPDF.FILENAME, dict::FilePath::DefaultPathPDF);
    PdfReport.SetPaper(static_cast<rt::SHORT>(r.paperCode() == 256 ? 256 : r.paperCode()), 0x7C1D, 0, r.pageWidth(),
                       r.pageHeight(), r.landscape() ? 1 : 0, 0);
    PdfReport.SetCompression(1, 0, 1, 0xFFFF, 75, 0xFFFF, 0xFFFF);
    PdfReport.SetAuthor(0, ThisPDF.USER.str());
    PdfReport.SetTitle(0, ThisPDF.TITLE.str());
    PdfReport.SetSubject(0, ThisPDF.SUBJECT.str());
    PdfReport.SetCreator(0, ThisPDF.GENPROGRAM.str());
    PdfReport.SetKeywords(0, ThisPDF.KEYWORDS.str());
    // Security and spec version set here hold for an automatic PDF. When the previewer's button is
    // used, PreviewPath sets both again from the options chosen there.
    PdfReport.SetSecurity(3, 256, -4, ThisPDF.USERPASSWORD.str(), "", 0, 0);
    PdfReport.SetLinkAnalyzer(0);
    PdfReport.SetSpecVersion(0x17, 1);
    PdfReport.SetPageLayout(0);
    PdfReport.SetPageMode(0);
    PdfReport.SetViewerPrefs(0x20);
    PdfReport.SetRun(1, 1, "");

    if (rt::clipText(r.caption()).empty()) r.setCaption(params_.procedureName);
    // A sink attached after the first page would miss the pages already made, so streaming and
    // drawing ahead start only while the count is 0. If either returns null, the report keeps its
    // ordinary page files.
    if (r.pageCount() == 0) {
        if (const std::optional<std::string> file = StreamedPdfFile()) {
            if (re::PageSink* sink = PdfReport.BeginStream(r.layout(), *file)) r.setPageSink(sink);
        } else if (ShowPreview && !params_.pdfButtonText.empty() && DrawPdfAhead()) {
            if (re::PageSink* copy = PdfReport.BeginDrawAhead(r.layout(), r.pages())) r.setPageCopy(copy);
        }
    }
    return 0;
}

void ReportRun::OutputStage() {
    if (ShowPreview) PreviewPath();
    else PrintPath();
}

// LocalResponse must have its final value before this call, because ProcedureReturn copies it into
// GlobalResponse.
void ReportRun::CleanUp() {
    if (report_) report_->close();
    PdfReport.Kill();
    ProcedureReturn();
}

void ReportRun::WritePdfNow(const AutomaticPdf& target) {
    ThisPDF.FILENAME = target.file;
    PdfReport.SetRun(0, 1, "");
    PdfReport.SetFileName(ThisPDF.FILENAME);
    BYTE done = 0;
    if (PdfReport.Streaming()) {
        // The pages are in the PDF already; its page count is filled in as it is written.
        report_->endReport();
        if (const auto& log = report_->pages().bandLog) log->replacePageCountMark(report_->pageCount());
        done = PdfReport.WriteStream();
    } else {
        preview::AssgnPgOfPg(report_->pages());
        done = PdfReport.GeneratePdf(report_->pages(), 0, 0, 0);
    }
    // Closed only after the PDF is made, since GeneratePdf takes its pages from the report's
    // queue.
    report_->close();
    PdfReport.Kill();
    if (done == 0) {
        // The service-bureau loop takes a count in GLO:PassQueue to mean the file was written.
        base::Trace(params_.procedureName + ": the PDF " + ThisPDF.FILENAME + " was not written");
        LocalResponse = RequestCancelled;
    } else {
        rt::noteProduced();
    }
    if (done != 0 && target.passCount) {
        // The count goes into the queue's current entry. With no current entry nothing is stored,
        // and no new entry is added.
        if (GLO::PassQueue.pointer() != 0) {
            GLO::PassQueue.buffer.ID = *target.passCount;
            GLO::PassQueue.put();
        }
    }
    ProcedureReturn();
}

// True means the run is over and ProcedureReturn has run, whether the PDF was written, failed or
// was refused. A refusal ends the run as cancelled and shows no message.
bool ReportRun::AutomaticPaths() {
    const AutomaticPdf target = AutomaticOutput();
    switch (target.kind) {
        case AutomaticPdf::Kind::None: return false;
        case AutomaticPdf::Kind::Write: WritePdfNow(target); return true;
        case AutomaticPdf::Kind::Refuse:
            report_->close();
            PdfReport.Kill();
            LocalResponse = RequestCancelled;
            ProcedureReturn();
            return true;
    }
    return false;
}

void ReportRun::PreviewPath() {
    // The window is hidden rather than closed because its key code is still read below;
    // ProcedureReturn closes it.
    progress_->setHidden(true);
    rt::Window& w = progress_->window();
    // A partial preview counts on its own, whatever key was pressed last. Otherwise the run must
    // have finished and the last key must not be Esc.
    const bool output = (LocalResponse == RequestCompleted && w.keyCode() != rt::KeyCode::Esc) || PreviewPartial;
    if (!output) {
        // A run cancelled after the report was opened ends silently; the message is for runs that
        // found no record to print.
        if (!ReportOpened) NothingTo(true);
        return CleanUp();
    }
    re::PageQueue* finished = FinishedPages(true);
    if (!finished) return;
    re::PageQueue& pages = *finished;
    report_->setCopies(std::max(1, SavedCopies));

    preview::PreviewOptions opts;
    opts.iniFile = std::string(rt::clipText(GLO::SystemINI));
    opts.icon = params_.pdfButtonIcon;
    opts.extraButton = params_.pdfButtonText;
    opts.helpTopic = params_.helpTopic;
    bool used = false;
    dict::GlobalResponse = static_cast<BYTE>(preview::PrintPreview(pages, 100, 0, *report_, opts, used));
    rt::noteProduced();  // the pages were shown, whatever the previewer's answer
    PdfButtonUsed = used ? 1 : 0;
    // Answer 1 has two meanings: with the extra button used it asks for a PDF, without it for
    // printing. Only the first needs the pages drawn ahead.
    if (dict::GlobalResponse != 1 || !PdfButtonUsed) PdfReport.DropDrawAhead();  // printed or closed: no PDF

    if (dict::GlobalResponse == 1 && PdfButtonUsed) {
        bool done = false;
        ui::FilePrompt fp;
        fp.id = "report.pdfname";
        fp.caption = "Specify PDF Folder and File Name";
        fp.text = "PDF Files|*.pdf|All Files|*.*";
        fp.filter = "PDF Files|*.pdf|All Files|*.*";
        fp.mode = ui::FilePrompt::Mode::Save;
        fp.initial = ThisPDF.FILENAME;
        if (auto chosen = ui::current().chooseFile(fp)) {
            ThisPDF.FILENAME = *chosen;
            PdfReport.SetFileName(ThisPDF.FILENAME);
            ThisPDF.USEPASSWORD = 0;
            ThisPDF.HARDCOPY = 0;
            ThisPDF.PREVIEWPDF = 0;
            glo::SetOptionsForPDF(ThisPDF);
            PdfReport.SetSpecVersion(ThisPDF.SPECVERSIONPDF, 1);
            PdfReport.SetSecurity(ThisPDF.ENCRYPTTYPE, ThisPDF.ENCRYPTKEYLEN, static_cast<LONG>(0xFFFFF8C4u),
                                  ThisPDF.USERPASSWORD.str(), glo::GenPassword(0), 0, 0);
            // A hard copy sends the run on to the printing block below with 1. Without one the
            // answer is 2, which also reaches LocalResponse, but PdfWritten makes ProcedureReturn
            // turn it into RequestCompleted.
            dict::GlobalResponse = ThisPDF.HARDCOPY ? 1 : 2;
            PdfReport.SetRun(ThisPDF.PREVIEWPDF, 1, "");
            if (PdfReport.GeneratePdf(pages, 1, 0, 0) != 0) {
                PdfWritten = 1;
                done = true;
                base::Trace(params_.procedureName + ": PDF written: " + ThisPDF.FILENAME);
            }
        }
        // Reached when the file dialog was cancelled or the PDF failed. The 2 also prevents
        // printing, even if a hard copy had been chosen.
        if (!done) {
            dict::GlobalResponse = 2;
            pages.files.clear();  // the report discards its pages
        }
    }
    if (dict::GlobalResponse == 1) {
        // As on the print path: only collated copies multiply the queue; uncollated ones are the
        // printer's copy count (FlushPreview), so doing both would print copies x copies.
        if (report_->collate()) preview::HandleCopies(pages, std::max(1, report_->copies()));
        preview::FlushPreview(*report_);
    }
    LocalResponse = dict::GlobalResponse;
    CleanUp();
}

void ReportRun::PrintPath() {
    rt::Window& w = progress_->window();
    if (w.keyCode() == rt::KeyCode::Esc) {
        // The pages made so far are dropped before CleanUp closes the report.
        report_->pages().files.clear();
        return CleanUp();
    }
    if (!ReportOpened) {
        // LocalResponse is still RequestCancelled from the first read that found nothing, so the
        // caller gets the right outcome without setting it here.
        NothingTo(false);
        return CleanUp();
    }
    re::PageQueue* finished = FinishedPages(false);
    if (!finished) return;
    re::PageQueue& pages = *finished;
    // With collation the queue holds the copies; without, the printer prints each page copies
    // times (FlushPreview), so the queue is not multiplied as well.
    if (report_->collate()) preview::HandleCopies(pages, std::max(1, SavedCopies));
    preview::FlushPreview(*report_);
    rt::noteProduced();
    CleanUp();
}

}  // namespace kel::reports
