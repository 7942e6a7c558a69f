// The control-totals family's PDF written without a dialog: the SQL report manager's file, and
// the e-file and upload-log jobs that name their PDF (report modes 48, 14 and 15, OutputMode 2).
#include <cstring>
#include <filesystem>
#include <string>

#include "entry/job_record.h"
#include "entry/library.h"
#include "platform/dict/globals.h"
#include "platform/runtime/outcome.h"
#include "reports/forms/control_totals_run.h"

namespace kel::reports {

namespace Mode = entry::ReportMode;

namespace GLO = dict::GLO;

namespace {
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

// The folder the file would be written to, every link resolved, is the PDF folder or one below
// it: a link inside the PDF folder cannot carry the file elsewhere.
bool ResolvesInsideFolder(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::path(folder.empty() ? "." : folder), ec);
    if (ec) return false;
    if (base.filename().empty()) base = base.parent_path();
    const fs::path target = fs::weakly_canonical(fs::path(folder.empty() ? "." : folder) / name, ec).parent_path();
    if (ec) return false;
    auto b = base.begin();
    for (auto t = target.begin(); b != base.end() && t != target.end(); ++b, ++t)
        if (*b != *t) return false;
    return b == base.end();
}
}  // namespace

AutomaticPdf ControlTotalsRun::AutomaticOutput() {
    AutomaticPdf target;
    const BYTE mode = JobParm.ReportMode;
    if (GLO::SQLReportManager) {
        target.kind = AutomaticPdf::Kind::Write;
        target.file = dict::FilePath::SQLReportManagerPath + "Report_" + std::to_string(JobParm.PrintBatchJob);
        return target;
    }
    if ((mode == Mode::EFileJob || mode == Mode::UploadPrintLog || mode == Mode::UploadFileLog) && JobParm.OutputMode == 2) {
        const std::string name(JobParm.PDFFileName, ::strnlen(JobParm.PDFFileName, sizeof JobParm.PDFFileName));
        if (!InsideFolder(name) || !ResolvesInsideFolder(dict::FilePath::DefaultPathPDF, name)) {
            entry::Trace(member_.procedureName + ": PDFFileName \"" + name + "\" does not name a file in the PDF folder");
            rt::noteFailure("the PDF " + name + " was not written: it does not name a file in the PDF folder");
            target.kind = AutomaticPdf::Kind::Refuse;
            return target;
        }
        target.kind = AutomaticPdf::Kind::Write;
        target.file = dict::FilePath::DefaultPathPDF + name;
        target.passCount = TotalFormCount;
    }
    return target;
}

}  // namespace kel::reports
