/*
 * Prints the sheet of one upload session, in a summary and a bulk TIN-matching variant that share
 * one run class and differ by Sheet. The run's single kind of record is the UpSession row:
 * CheckRecord copies it into session_, and the page opening, the log lines, the closing bands and
 * the PDF name all work from that copy, so it has to be read before them. Within one detail step
 * the run walks the session's UpLog rows itself, looks up their filers, and adds an entry to the
 * global PassQueue for each printed line. Afterwards AutomaticOutput decides between writing a
 * PDF, refusing it, and leaving a reprint to the normal preview or print.
 */
#include "reports/filing/upload_sheets.h"
#include "platform/runtime/values.h"

#include <memory>
#include <optional>
#include <string>

#include "reports/base/library.h"
#include "reports/base/report_registry.h"
#include "reports/base/warnings.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/preview/preview.h"
#include "platform/reportengine/bandlog.h"
#include "platform/runtime/ini.h"
#include "reports/filing/upload_texts.h"
#include "reports/run/pdf_folder.h"
#include "reports/plain_run/plain_run.h"
#include "platform/runtime/outcome.h"

namespace kel::reports::upload {

namespace {

namespace GLO = dict::GLO;

// Picks the report variant, the tables to open, the instruction texts and the fields that exist in
// just one of the two layouts.
enum class Sheet { Summary, BulkTin };

std::string Setting(std::string_view key) {
    const std::string ini = GLO::SystemINI.empty() ? std::string("WIN.INI") : GLO::SystemINI;
    return std::string(rt::clipText(rt::IniFile::load(ini).get("SvcBureau", key, "")));
}

std::string Cut(std::string text, std::size_t n) {
    return std::string(rt::utf8First(text, n));
}

// The view on UpSession, a base of the run so that it outlives the run's own clean-up.
struct SessionView {
    dict::View view{"UpSession", "BY_SESSIONID"};
};

// SessionView must stay first in the base list: C++ destroys bases in reverse order, so
// PlainReportRun's destructor can still use the view. With the two swapped it would be handed a
// dead one.
class UploadSheetRun : private SessionView, public PlainReportRun {
public:
    UploadSheetRun(Sheet sheet, LONG sessionID, BYTE preview, BYTE reprint, BYTE completeWizard)
        : PlainReportRun(PlainVariantOf(sheet == Sheet::BulkTin ? PlainReport::UploadBulkTinSummaryRpt
                                                                : PlainReport::UploadSummaryRpt),
                         "UpSession"),
          sheet_(sheet), FilterSessionID(sessionID), PreviewReport(preview), Reprint(reprint),
          CompleteWizard(completeWizard) {}

protected:
    // A table that is not found ends the run here with a warning, before the filter is bound or
    // the view is set up.
    BYTE Prepare() override {
        SetPreviewFlag(PreviewReport != 0);
        setCancelDisabled(true);
        for (const char* table : tables()) {
            dict::File& f = dict::file(table);
            if (f.open() == dict::kFileNotFound) {
                base::ShowWarning(35, table);
                return ProcedureReturn();
            }
            // Remembers the tables opened so far, so CloseFiles can close exactly these even when
            // a later one is not found.
            opened_.push_back(&f);
        }
        rt::BindScopes& b = rt::threadBindings();
        // The filter below names FilterSessionID inside a string; this binding gives that name its
        // value, so it has to come before the filter is evaluated.
        b.bindRef("FilterSessionID", FilterSessionID);
        setRecordsToProcess(static_cast<LONG>(dict::file("UpSession").records()));
        UseView(view, "UpSession:SessionID = FilterSessionID", "UPSESSION:SessionID");
        SetPrimaryFile(&dict::file("UpSession"));
        SetPdfSubject(glo::GetFormName(75));
        return 0;
    }
    Verdict CheckRecord() override {
        session_ = ReadUploadSession(dict::file("UpSession").record());
        // Kept from the first record that yields a usable name. "abc.zip" gives "ABC.PDF", or
        // "CompleteWizABC.PDF" for the wizard; an unusable name leaves the optional empty, and
        // AutomaticOutput turns that into a refusal.
        if (!zipPdfName_) zipPdfName_ = ZipPdfName(session_.ZipName, CompleteWizard);
        return Verdict::Print;
    }

    void ReportOpening() override {
        re::Report& r = report();
        const BYTE progId = dict::SYSTEMID::RECORD.ProgID;
        // PrintUploadLogs fills ?YESNO for ProgID 4 alone. In the other programs the column and
        // its heading are hidden and the filer name, with its heading, moves left or right into
        // the freed place. The positions are read before anything is moved.
        if (progId != 4) {
            re::Rect name = r.position("?FLR:NAME"), head = r.position("?HDRFILERNAME");
            name.x = r.position("?YESNO").x;
            head.x = r.position("?HDRCFSFP").x;
            r.setPosition("?FLR:NAME", name);
            r.setPosition("?HDRFILERNAME", head);
            r.setHidden("?HDRCFSFP", true);
            r.setHidden("?YESNO", true);
        }
        const bool uploaded = session_.Uploaded != 0;
        if (!bulk()) {
            // With no signer there is nothing to sign, so the lines, captions and values of the
            // signature block are hidden together. This applies to the summary layout.
            if (rt::clipText(session_.SignerName).empty())
                for (const char* c : {"?SIGLINE1", "?SIGLINE2", "?SIGLINE3", "?SIGCAPTION1", "?SIGCAPTION2", "?SIGCAPTION3",
                                      "?SIGNATURENAME", "?SIGNATUREDATE", "?SIGNATURETIME"})
                    r.setHidden(c, true);
            // The same test by which ClosingBands chooses its after-upload bands, so title and
            // closing text agree; change both together.
            if (uploaded || CompleteWizard) r.setText("?STRINGTITLE2", "Upload Confirmation Sheet");
        }
        // Stored for DetailStep, which passes it to the instruction texts.
        FilingAgency_ = FilingAgency(progId);
        // The last word tells the state: session 12 ends in "Upload 12 Rpt" before the upload, and
        // afterwards in "Upload 12 Summary", or "Upload 12 Fax" for the bulk sheet.
        r.setCaption(dict::SYSTEMID::RECORD.Product1 + " " + std::to_string(GLO::ProgramTaxYear) + " Upload " +
                     std::to_string(session_.SessionID) + " " + (uploaded ? (bulk() ? "Fax" : "Summary") : "Rpt"));

        // Header values, in force from the first page on.
        r.setValue("?UPSESSION:SESSIONID", session_.SessionID);
        r.setValue("?GLO:PROGRAMTAXYEAR", std::to_string(GLO::ProgramTaxYear));
        r.setValue("?UPSESSION:SESSIONDATE", session_.SessionDate);
        r.setValue("?UPSESSION:SESSIONTIME", session_.SessionTime);
        r.setValue("?UPSESSION:LOGCOUNT", session_.LogCount);
        r.setValue("?UPSESSION:ZIPPATH", session_.ZipPath);
        r.setValue("?UPSESSION:ZIPNAME", session_.ZipName);
        if (bulk()) r.setValue("?USERPASSWORD", UploadFilePassword());

        // The upload web site's login, from the settings only.
        const std::string login = Setting("UploadLoginID"), password = Setting("UploadPassword");
        // Both are registered before they become field values, so the log already knows them as
        // secrets when the first band is printed.
        re::registerSecret(login);
        re::registerSecret(password);
        r.setValue("?UPLOADLOGINID", login);
        r.setValue("?UPLOADPASSWORD", password);
    }

    // Runs once per session record and prints all of its logs in that one step. The values are set
    // first because the bands printed by PrintUploadLogs show them.
    BYTE DetailStep() override {
        re::Report& r = report();
        r.setValue("?BIGFOOTERMSG", BigFooterMsg(session_, Reprint));
        const std::string uploadID = BuildUploadID(session_);
        if (!bulk()) base::Trace("Task: " + session_.Task + ", Class: " + session_.Class);
        const std::string whatToDo =
            bulk() ? BulkTinWhatToDo(session_, FilingAgency_) : SummaryWhatToDo(session_, FilingAgency_);
        r.setValue("?UPLOADID", uploadID);
        r.setValue("?WHATTODO", whatToDo);
        r.setValue("?WHATTODO:2", whatToDo);
        r.setValue("?CLASSDESC", ClassDesc(session_.Class));
        PrintUploadLogs();
        return 0;
    }

    AutomaticPdf AutomaticOutput() override {
        AutomaticPdf a;
        // A default AutomaticPdf asks for no automatic file, so a reprint never replaces the PDF
        // written earlier.
        if (Reprint != 0) return a;
        // The sheet's own name, in the PDF folder and nowhere else (a link there leads nowhere).
        const std::optional<std::string> file = zipPdfName_ ? PdfFolderFile(*zipPdfName_) : std::nullopt;
        // Reached when the upload name gave no PDF name or PdfFolderFile turned it down. The user
        // is told, the failure is noted for the caller, and Refuse keeps any file from being
        // written.
        if (!file) {
            ui::Message m;
            m.id = "upload.pdfname";
            m.caption = dict::SYSTEMID::RECORD.Caption;
            m.text = parameters().procedureName + ": the upload file name \"" + session_.ZipName +
                     "\" gives no PDF file name in the PDF folder; no PDF was written.";
            m.icon = ui::Hand;
            ui::current().message(m);
            rt::noteFailure(m.text);
            a.kind = AutomaticPdf::Kind::Refuse;
            return a;
        }
        // The wizard gets paper as well as the file: the page numbering is completed first, then
        // the pages are sent out, and the Write below still follows.
        if (CompleteWizard) {
            re::PageQueue& pages = report().pages();
            preview::AssgnPgOfPg(pages);
            preview::FlushPreview(report());
        }
        a.kind = AutomaticPdf::Kind::Write;
        a.file = *file;
        return a;
    }

    // Clearing the list makes a second call do nothing, so no table is closed twice.
    void CloseFiles() override {
        for (dict::File* f : opened_) f->close();
        opened_.clear();
    }

private:
    bool bulk() const { return sheet_ == Sheet::BulkTin; }
    // UpDetail is opened for the bulk sheet alone, since UploadFilePassword is its one reader and
    // is called for that sheet only.
    std::vector<const char*> tables() const {
        if (bulk()) return {"UpSession", "Filers", "UpLog", "UpDetail"};
        return {"UpSession", "Filers", "UpLog"};
    }

    // Fetches the session's UpDetail row by key. When there is none, a message is shown, the
    // failure is noted, and a marker text is returned to print in the password's place, so the
    // sheet itself is still produced.
    std::string UploadFilePassword() {
        dict::File& d = dict::file("UpDetail");
        d.record().clear();
        d.record().setLong("SessionID", FilterSessionID);
        dict::FileManager access(d);
        if (access.fetch("BYSESSIONID") == 0) {
            const std::string password = d.record().getText("Password");
            re::registerSecret(password);
            const std::string shown = Cut(password, 30);
            re::registerSecret(shown);  // the field holds it cut: masked as it is printed
            return shown;
        }
        ui::Message m;
        m.id = "upload.detail";
        m.caption = dict::SYSTEMID::RECORD.Caption;
        m.text = "UploadBulkTinSymmaryRpt - Unable to fetch " + std::to_string(FilterSessionID);
        m.icon = ui::Hand;
        ui::current().message(m);
        rt::noteFailure(m.text);
        return "** Error ***";
    }

    // Reads the logs as a key range: the record is cleared, the session number is put in, and
    // set() positions on it before the first next(). Setting the number after set() would start
    // the walk at the wrong place.
    void PrintUploadLogs() {
        re::Report& r = report();
        const BYTE progId = dict::SYSTEMID::RECORD.ProgID;
        dict::File& logs = dict::file("UpLog");
        dict::File& filers = dict::file("Filers");
        dict::FileManager access(logs);
        logs.record().clear();
        logs.record().setLong("SessionID", session_.SessionID);
        logs.set("BY_SESSIONID");
        bool first = true;
        LONG lastFiler = 0;
        std::string tin, pcode, subKey, name;
        while (access.next() == 0) {
            const dict::Record& l = logs.record();
            // Key order keeps a session's logs together, so the first row of another session ends
            // the range.
            if (l.getLong("SessionID") != session_.SessionID) break;
            const LONG upLogID = static_cast<LONG>(l.getLong("UpLogID"));
            const LONG filerID = static_cast<LONG>(l.getLong("FilerID"));
            const BYTE formType = static_cast<BYTE>(l.getLong("FormType"));
            const BYTE cfsfp = static_cast<BYTE>(l.getLong("CFSFP"));
            // Printed with the first log, so a session without logs shows no empty table heading.
            if (first) r.printBand("?DETAILHEADER");
            first = false;
            // Neighbouring logs of one filer share a lookup: filers 15, 15, 22 cost two fetches.
            // Zero is also lastFiler's starting value, so it is looked up every time; otherwise a
            // first log with filer 0 would print blank filer fields.
            if (filerID != lastFiler || lastFiler == 0) {
                lastFiler = filerID;
                filers.record().clear();
                filers.record().setLong("FilerID", filerID);
                if (filers.fetch("BY_FILERID") == dict::kNoError) {
                    tin = filers.record().getText("TIN");
                    pcode = filers.record().getText("PCode");
                    subKey = filers.record().getText("TinSubKey");
                    name = filers.record().getText("Name");
                } else {
                    // An unknown filer still gets its line, marked as an error. At 11 characters
                    // "*BAD ID: 15" just fits, while a longer number loses its last digits.
                    tin = Cut("*BAD ID: " + std::to_string(filerID), 11);
                    pcode.clear();
                    subKey.clear();
                    name = "System ERROR";
                }
            }
            // Holds the first non-blank file name found among the logs; PrintClosingBands prints
            // it beside the session's own ZipName.
            if (rt::clipText(SavZipName).empty()) SavZipName = l.getText("ZipName");
            std::string yesNo;
            if (progId == 4) yesNo = CfsfpColumn(formType, cfsfp);

            auto& q = GLO::PassQueue;
            q.buffer.ID = 0;
            q.buffer.FORMTYPE = formType;
            // For ProgID 5 the log's CFSFP field carries the payer type; LogFormName reads it the
            // same way.
            if (progId == 5) q.buffer.PAYERTYPE = cfsfp;
            q.buffer.FILERID = filerID;
            q.buffer.UPLOGID = upLogID;
            q.add();

            r.setValue("?UPLOG:UPLOGID", upLogID);
            r.setValue("?LOGFORMNAME", LogFormName(progId, formType, cfsfp));
            r.setValue("?UPLOG:FORMCOUNT", l.getLong("FormCount"));
            r.setValue("?FLR:TIN", tin);
            // The two layouts have different fields in this place: the bulk sheet shows the TIN
            // sub key, the summary the PCode.
            r.setValue(bulk() ? "?FLR:TINSUBKEY" : "?FLR:PCODE", bulk() ? subKey : pcode);
            r.setValue("?YESNO", yesNo);
            r.setValue("?FLR:NAME", name);
            r.printBand("?DETAILBAND");
        }
        PrintClosingBands();
    }

    // Called after the log loop, even when it found no logs, because SavZipName is final only
    // then. All values are set before the first closing band prints.
    void PrintClosingBands() {
        re::Report& r = report();
        if (!bulk()) r.setValue("?UPSESSION:LOGCOUNT:2", session_.LogCount);
        r.setValue("?UPSESSION:SESSIONID:2", session_.SessionID);
        r.setValue("?UPSESSION:USERNAME", session_.UserName);
        r.setValue("?UPSESSION:USEREMAIL", session_.UserEmail);
        r.setValue("?UPSESSION:USERPHONE", session_.UserPhone);
        r.setValue("?SIGNATURENAME", session_.SignerName);
        r.setValue("?SIGNATUREDATE", session_.SignDate);
        r.setValue("?SIGNATURETIME", session_.SignTime);
        r.setValue("?UPSESSION:ZIPNAME:2", session_.ZipName);
        r.setValue("?UPSESSION:ZIPPATH:2", session_.ZipPath);
        r.setValue("?SAVZIPNAME", SavZipName);
        for (const std::string& band : upload::ClosingBands(session_, CompleteWizard, bulk())) r.printBand(band);
    }

private:
    Sheet sheet_;
    LONG FilterSessionID;
    BYTE PreviewReport, Reprint, CompleteWizard;
    // A copy, not a reference to the record buffer, so later reads cannot change what the sheet
    // prints.
    UploadSession session_;
    std::optional<std::string> zipPdfName_;
    std::string FilingAgency_;
    std::string SavZipName;
    std::vector<dict::File*> opened_;
};

// The bool exists for its initializer, which installs both services during static initialization,
// before anyone asks for them by name.
const bool kRegistered = [] {
    base::services().UploadSummaryRpt = [](LONG id, BYTE preview, BYTE reprint, BYTE wizard) {
        UploadSummaryRpt(id, preview, reprint, wizard);
    };
    base::services().UploadBulkTinSummaryRpt = [](LONG id, BYTE preview, BYTE reprint, BYTE wizard) {
        UploadBulkTinSummaryRpt(id, preview, reprint, wizard);
    };
    return true;
}();

}  // namespace

// The run is a temporary: it works to the end inside Run() and is destroyed before this function
// returns.
void UploadSummaryRpt(LONG SessionID, BYTE PreviewReport, BYTE Reprint, BYTE CompleteWizard) {
    UploadSheetRun(Sheet::Summary, SessionID, PreviewReport, Reprint, CompleteWizard).Run();
}

void UploadBulkTinSummaryRpt(LONG SessionID, BYTE PreviewReport, BYTE Reprint, BYTE CompleteWizard) {
    UploadSheetRun(Sheet::BulkTin, SessionID, PreviewReport, Reprint, CompleteWizard).Run();
}

}  // namespace kel::reports::upload
