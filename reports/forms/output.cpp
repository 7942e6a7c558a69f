// The control-totals family's PDF written without a dialog: the SQL report manager's file, and
// the e-file and upload-log jobs that name their PDF (report modes 48, 14 and 15, OutputMode 2).
#include <cstring>
#include <optional>
#include <string>

#include "reports/base/job_record.h"
#include "reports/base/library.h"
#include "platform/dict/globals.h"
#include "platform/runtime/outcome.h"
#include "reports/forms/control_totals_run.h"
#include "reports/run/pdf_folder.h"

namespace kel::reports {

namespace Mode = base::ReportMode;

namespace GLO = dict::GLO;

// Gives the automatic PDF's name by the same two tests as AutomaticOutput, but traces nothing and
// notes no failure. An empty result covers two cases: the run has no automatic PDF, or
// PdfFolderFile turned the job's name down. Only AutomaticOutput tells them apart.
std::optional<std::string> ControlTotalsRun::StreamedPdfFile() {
    if (GLO::SQLReportManager)
        return dict::FilePath::SQLReportManagerPath + "Report_" + std::to_string(JobParm.PrintBatchJob);
    const BYTE mode = JobParm.ReportMode;
    if ((mode != Mode::EFileJob && mode != Mode::UploadPrintLog && mode != Mode::UploadFileLog) || JobParm.OutputMode != 2)
        return std::nullopt;
    // strnlen stops at the end of the array, so a name that fills PDFFileName without a terminator
    // is still read within its bounds.
    return PdfFolderFile(std::string(JobParm.PDFFileName, ::strnlen(JobParm.PDFFileName, sizeof JobParm.PDFFileName)));
}

AutomaticPdf ControlTotalsRun::AutomaticOutput() {
    AutomaticPdf target;
    const BYTE mode = JobParm.ReportMode;
    // Tested first, so under the SQL report manager neither the report mode nor OutputMode
    // matters. Batch job 41 gives the path followed directly by "Report_41", so the path has to
    // bring its own separator.
    if (GLO::SQLReportManager) {
        target.kind = AutomaticPdf::Kind::Write;
        target.file = dict::FilePath::SQLReportManagerPath + "Report_" + std::to_string(JobParm.PrintBatchJob);
        return target;
    }
    if ((mode == Mode::EFileJob || mode == Mode::UploadPrintLog || mode == Mode::UploadFileLog) && JobParm.OutputMode == 2) {
        const std::string name(JobParm.PDFFileName, ::strnlen(JobParm.PDFFileName, sizeof JobParm.PDFFileName));
        const std::optional<std::string> file = PdfFolderFile(name);
        // A name that was turned down becomes Refuse rather than the default kind, so the caller
        // can tell a PDF that cannot be written from a run that has none.
        if (!file) {
            base::Trace(member_.procedureName + ": PDFFileName \"" + name + "\" does not name a file in the PDF folder");
            rt::noteFailure("the PDF " + name + " was not written: it does not name a file in the PDF folder", false);
            target.kind = AutomaticPdf::Kind::Refuse;
            return target;
        }
        target.kind = AutomaticPdf::Kind::Write;
        target.file = *file;
        target.passCount = TotalFormCount;
    }
    return target;
}

}  // namespace kel::reports
