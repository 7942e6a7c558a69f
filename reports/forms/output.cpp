// The output stage of the control-totals run: the previewer (with its "Print to PDF format"
// button), the printer, the two PDF files written without a dialog, the no-records notes and
// the clean-up that ends every path.
#include <algorithm>
#include <cstring>
#include <string>

#include "entry/display_strings.h"
#include "entry/library.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/preview/preview.h"
#include "platform/ui/ui.h"
#include "reports/forms/control_totals_run.h"

namespace kel::reports {

namespace GLO = dict::GLO;
using dict::RequestCancelled;
using dict::RequestCompleted;

namespace {
void NothingTo(const std::string& id, const std::string& caption, const std::string& text) {
    ui::Message m;
    m.id = id;
    m.caption = caption;
    m.text = text;
    m.icon = ui::Icon::Exclamation;
    m.buttonTexts = entry::ButtonOk.str();
    ui::current().message(m);
}

// A name under the PDF folder that stays inside it: no absolute path, no ".." part.
bool InsideFolder(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}
}  // namespace

void ControlTotalsRun::OutputStage() {
    if (ShowPreview) PreviewPath();
    else PrintPath();
}

void ControlTotalsRun::CleanUp() {
    if (report_) report_->close();
    PdfReport.Kill();
    ProcedureReturn();
}

void ControlTotalsRun::AutomaticPdf(const std::string& fileName, bool passCount) {
    ThisPDF.FILENAME = fileName;
    PdfReport.SetRun(0, 1, "");
    PdfReport.SetFileName(ThisPDF.FILENAME);
    preview::AssgnPgOfPg(report_->pages());
    const BYTE done = PdfReport.GeneratePdf(report_->pages(), 0, 0, 0);
    report_->close();
    PdfReport.Kill();
    if (done == 0) {
        // The service-bureau loop takes a count in GLO:PassQueue to mean the file was written.
        entry::Trace(member.procedureName + ": the PDF " + ThisPDF.FILENAME + " was not written");
        LocalResponse = RequestCancelled;
    } else if (passCount) {
        if (GLO::PassQueue.pointer() != 0) {
            GLO::PassQueue.buffer.ID = TotalFormCount;
            GLO::PassQueue.put();
        }
    }
    ProcedureReturn();
}

bool ControlTotalsRun::AutomaticPaths() {
    const BYTE mode = JobParm.ReportMode;
    if (GLO::SQLReportManager) {
        AutomaticPdf(dict::FilePath::SQLReportManagerPath + "Report_" + std::to_string(JobParm.PrintBatchJob), false);
        return true;
    }
    if ((mode == 48 || mode == 14 || mode == 15) && JobParm.OutputMode == 2) {
        const std::string name(JobParm.PDFFileName, ::strnlen(JobParm.PDFFileName, sizeof JobParm.PDFFileName));
        if (!InsideFolder(name)) {
            entry::Trace(member.procedureName + ": PDFFileName \"" + name + "\" does not name a file in the PDF folder");
            report_->close();
            PdfReport.Kill();
            LocalResponse = RequestCancelled;
            ProcedureReturn();
            return true;
        }
        AutomaticPdf(dict::FilePath::DefaultPathPDF + name, true);
        return true;
    }
    return false;
}

void ControlTotalsRun::PreviewPath() {
    progress_->setWindowHidden(true);
    rt::Window& w = progress_->window();
    const bool output = (LocalResponse == RequestCompleted && w.keyCode() != rt::KeyCode::Esc) || PreviewPartial;
    if (!output) {
        if (!ReportOpened && ShowNoRecsMessage)
            NothingTo("report.nothing.preview", entry::NothingToPrvwTitle.str(), entry::NothingToPrvwText.str());
        return CleanUp();
    }
    report_->endPage();
    if (AutomaticPaths()) return;
    re::PageQueue& pages = report_->pages();
    if (pages.empty()) {
        if (ShowNoRecsMessage)
            NothingTo("report.nothing.preview", entry::NothingToPrvwTitle.str(), entry::NothingToPrvwText.str());
        return CleanUp();
    }
    if (PageNumbering) preview::AssgnPgOfPg(pages);
    report_->setCopies(std::max(1, SavedCopies));

    preview::PreviewOptions opts;
    opts.iniFile = std::string(rt::clipText(GLO::SystemINI));
    opts.icon = member.pdfButtonIcon;
    opts.extraButton = member.pdfButtonText;
    opts.helpTopic = "~Print_Preview.htm";
    bool used = false;
    dict::GlobalResponse = static_cast<BYTE>(preview::PrintPreview(pages, 100, 0, *report_, opts, used));
    PdfButtonUsed = used ? 1 : 0;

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
            dict::GlobalResponse = ThisPDF.HARDCOPY ? 1 : 2;
            PdfReport.SetRun(ThisPDF.PREVIEWPDF, 1, "");
            if (PdfReport.GeneratePdf(pages, 1, 0, 0) != 0) {
                PdfWritten = 1;
                done = true;
                entry::Trace(member.procedureName + ": PDF written: " + ThisPDF.FILENAME);
            }
        }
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

void ControlTotalsRun::PrintPath() {
    rt::Window& w = progress_->window();
    if (w.keyCode() == rt::KeyCode::Esc) {
        report_->pages().files.clear();
        return CleanUp();
    }
    if (!ReportOpened) {
        if (ShowNoRecsMessage)
            NothingTo("report.nothing.print", entry::NothingToPrntTitle.str(), entry::NothingToPrntText.str());
        return CleanUp();
    }
    report_->endPage();
    if (AutomaticPaths()) return;
    re::PageQueue& pages = report_->pages();
    if (pages.empty()) {
        if (ShowNoRecsMessage)
            NothingTo("report.nothing.print", entry::NothingToPrntTitle.str(), entry::NothingToPrntText.str());
        return CleanUp();
    }
    if (PageNumbering) preview::AssgnPgOfPg(pages);
    // With collation the queue holds the copies; without, the printer prints each page copies
    // times (FlushPreview), so the queue is not multiplied as well.
    if (report_->collate()) preview::HandleCopies(pages, std::max(1, SavedCopies));
    preview::FlushPreview(*report_);
    CleanUp();
}

}  // namespace kel::reports
