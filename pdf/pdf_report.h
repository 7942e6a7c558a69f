#pragma once
// PdfReportClass: the report-to-PDF object. A report creates one, configures it (Init and the
// setters), and asks it for a PDF of its page images with GeneratePdf.
//
//   PdfReportClass pdf;
//   pdf.Init(report, 0, 0, thisPdf.FILENAME, FilePath::DefaultPathPDF);
//   pdf.SetPaper(1, 0, 0, 0, 0, report.landscape(), 0);
//   pdf.SetTitle(0, "Form 1099-MISC Control Totals"); ...
//   pdf.SetRun(0, 1, "");
//   pdf.SetFileName(thisPdf.FILENAME);
//   if (!pdf.GeneratePdf(report.pages(), 0, 0, 0)) ...   // 1 = every output file written
//   pdf.Kill();
//
// What a caller may rely on:
// - Init and InitObject act once; Kill returns the object to its first state (Kill twice is
//   harmless); the destructor runs Kill.
// - FILENAME and FOLDERNAME hold paths of any length.
// - GeneratePdf answers 1 only when every output file was written completely. A run that fails
//   or is cancelled answers 0, writes a trace line saying why (never a password), shows no
//   message, leaves no target file (each is written to a temporary name and renamed) and removes
//   its temporary files. A page image that can't be read (missing, not a placeable metafile,
//   empty) fails the run: no page is dropped silently.
// - The passwords given to SetSecurity are registered with the debug log's redaction and never
//   written to a log by this object.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_annotations.h"
#include "pdf/pdf_bookmarks.h"
#include "pdf/pdf_watermarks.h"
#include "pdf/wmf_parser.h"
#include "platform/runtime/values.h"

namespace kel::re {
class Report;
struct PageQueue;
class PageSink;
struct ReportLayout;
}  // namespace kel::re

namespace kel::pdf {

struct EmbedFont {
    kel::rt::String<128> FONTNAME;
    kel::rt::BYTE EMBEDTYPE = 0;
};

struct DigitalSignature {
    kel::rt::LONG SOURCE = 0;  // 0 none, 1 certificate, 2 PFX file
    kel::rt::LONG PCERT = 0;
    std::string PFXFILE, PFXPASSWORD;
    kel::rt::LONG PAGEINDEX = 0;
    kel::rt::REAL LEFT = 0, TOP = 0, RIGHT = 0, BOTTOM = 0;
    std::string REASON, LOCATION, CONTACTINFO, IMAGEFILE;
    kel::rt::LONG DWFLAGS = 0;
};

class PdfReportClass {
public:
    PdfReportClass();
    virtual ~PdfReportClass();
    PdfReportClass(const PdfReportClass&) = delete;
    PdfReportClass& operator=(const PdfReportClass&) = delete;

    kel::rt::BYTE DONEINIT = 0;
    kel::rt::LONG PDFA_LEVEL = 0;
    kel::rt::ULONG ORIENTATION = 0;
    kel::rt::LONG VBCOMPRESS = 0, VBASCII = 0, VBTEXT = 0;
    kel::rt::LONG VCOLOR = 0xFFFF, VJPGQUAL = 50, VINDEXED = 0xFFFF, VMONO = 0xFFFF;
    kel::rt::LONG VBENABLELINK = 0, VBENABLESECURITY = 0;
    kel::rt::String<128> VSOWNERPW, VSUSERPW;
    kel::rt::LONG VVERSION = 0x14, VBCOMPAT = 1, VLAYOUT = 0, VPAGEMODE = 0, VVIEWERPREFS = 0;
    std::string FILENAME;
    kel::rt::CString<261> AUTHOR, CREATOR, SUBJECT, TITLE;
    kel::rt::CString<1024> KEYWORDS;
    kel::rt::LONG PERMISSIONS = 0, KEYLENGTH = 0;
    kel::rt::SHORT PAPERCODE = 0;
    kel::rt::LONG PAPERUNITS = 0;
    kel::rt::REAL PAPERWIDTH = 0, PAPERHEIGHT = 0;
    kel::rt::BYTE DORUN = 0;
    kel::rt::CString<261> RUNAPPNAME;
    std::string FOLDERNAME;
    std::unique_ptr<PdfBookmarksClass> BOOKMARKS;
    std::unique_ptr<PdfWatermarksClass> WATERMARKS;
    kel::rt::BYTE DOEMBEDDEDFONTS = 0, DOEMBEDALLOW = 0, DOEMBEDFORCE = 0, DOEMPTYEMBEDLIST = 0;
    std::unique_ptr<std::vector<EmbedFont>> EMBEDFONTQ;
    std::unique_ptr<PdfAnnotationsClass> ANNOTATIONS;
    DigitalSignature DSG;
    kel::rt::BYTE DOOVERLAY = 0;
    std::string PDFOLVERLAYFILE;
    kel::rt::String<128> PDFOLVERLAYPW;
    kel::rt::LONG OVLPATTERN = 0, OVLALIGNMENT = 0;
    std::unique_ptr<std::vector<std::string>> OUTFILENAMELIST;
    std::unique_ptr<std::vector<std::string>> GENFILENAMELIST;
    std::unique_ptr<WmfParserClass> WPAR;
    kel::rt::BYTE EMBEDFILENAMES = 0;

    void Init(const kel::re::Report& report, kel::rt::BYTE, kel::rt::LONG pdfaLevel, std::string_view fileName,
              std::string_view folderName);
    void InitOptions(kel::rt::LONG pdfaLevel, std::string_view fileName, std::string_view folderName);
    void InitObject(kel::rt::BYTE useTempFolder, kel::rt::LONG pdfaLevel, std::string_view fileName,
                    std::string_view folderName);
    void SetPaper(kel::rt::SHORT paperCode, kel::rt::LONG units, kel::rt::BYTE, kel::rt::REAL width,
                  kel::rt::REAL height, kel::rt::BYTE landscape, kel::rt::BYTE forcePortrait);
    void SetCompression(kel::rt::LONG compress, kel::rt::LONG ascii, kel::rt::LONG text, kel::rt::LONG color,
                        kel::rt::LONG jpegQuality, kel::rt::LONG indexed, kel::rt::LONG mono);
    void SetViewerPrefs(kel::rt::LONG flags) { VVIEWERPREFS = flags; }
    void SetPageMode(kel::rt::LONG mode) { VPAGEMODE = mode; }
    void SetPageLayout(kel::rt::LONG layout) { VLAYOUT = layout; }
    void SetSpecVersion(kel::rt::LONG version, kel::rt::LONG compat) {
        VVERSION = version;
        VBCOMPAT = compat;
    }
    void SetSecurity(kel::rt::LONG level, kel::rt::LONG keyLength, kel::rt::LONG permissions,
                     std::string_view userPassword, std::string_view ownerPassword, kel::rt::LONG = 0,
                     kel::rt::LONG = 0);
    void SetLinkAnalyzer(kel::rt::LONG on) { VBENABLELINK = on; }
    void SetRun(kel::rt::BYTE doRun, kel::rt::BYTE useDefaultViewer, std::string_view appName);
    void SetKeywords(kel::rt::BYTE clear, std::string_view text);
    void SetTitle(kel::rt::BYTE clear, std::string_view text);
    void SetSubject(kel::rt::BYTE clear, std::string_view text);
    void SetCreator(kel::rt::BYTE clear, std::string_view text);
    void SetAuthor(kel::rt::BYTE clear, std::string_view text);
    kel::rt::BYTE SetFileName(std::string_view name);
    // The name SetFileName would make FILENAME of: in FOLDERNAME (else the current folder) when
    // it names none, with ".pdf" when it has no extension.
    std::string CompletedFileName(std::string_view name) const;
    void Kill();
    std::string GetOutputFileName(kel::rt::LONG n) const;
    kel::rt::LONG GetOutputFileCount() const;

    virtual void SetAnnotationStyle(kel::rt::LONG opacity, kel::rt::LONG color, kel::rt::LONG flags,
                                    kel::rt::LONG borderWidth, kel::rt::LONG borderType, kel::rt::LONG dashCount,
                                    kel::rt::LONG dashArray);
    virtual kel::rt::BYTE VirtualHook() { return 0; }
    virtual kel::rt::BYTE GeneratePdf(const kel::re::PageQueue& pages, kel::rt::BYTE showProgress,
                                      kel::rt::LONG pagesPerTempFile, kel::rt::LONG pagesPerOutputFile);
    // The same for a plain list of page-image files.
    kel::rt::BYTE GeneratePdf(const std::vector<std::string>& pages, kel::rt::BYTE showProgress,
                              kel::rt::LONG pagesPerTempFile, kel::rt::LONG pagesPerOutputFile);

    // The PDF drawn while the report runs, for a report whose PDF is written without a dialog:
    // BeginStream (once the options are set, before the report's first page) answers the sink
    // the report hands its pages to (Report::setPageSink), or null when these options need the
    // page files (outlines, watermarks, annotations, overlays, a signature, page markers, other
    // security, several output files) or a page-count mark of the layout is not alone in its
    // left-aligned text. The pages go straight into `file`'s hidden partial file (nothing is
    // spooled); its security, compression and version are taken at the first page, the document
    // information and viewer settings when WriteStream completes it after the last page, with
    // FILENAME naming the same file (another: the call fails). WriteStream answers as
    // GeneratePdf does (no page files are read); Kill drops a stream that was not written (its
    // partial file with it), and a stream is written once.
    kel::re::PageSink* BeginStream(const kel::re::ReportLayout& layout, const std::string& file);
    kel::rt::BYTE WriteStream();
    bool Streaming() const { return STREAM != nullptr; }

    // The PDF drawn ahead for a report whose pages are shown first and may then be asked for as a
    // PDF (the previewer's PDF button): BeginDrawAhead (once the options are set, before the
    // report's first page) answers a page copy for the report (Report::setPageCopy), or null
    // when these options or the layout need the page files (as for BeginStream). The pages are
    // drawn into a scratch document of the temporary folder while the report runs, beside its
    // page files in `pages`. GeneratePdf of those same pages, every one drawn, then writes that
    // document to FILENAME, with the version, document information and viewer settings set by
    // then, when nothing else is asked for (no security, no outlines, watermarks, annotations,
    // overlay or signature, one output file); otherwise, or when the drawing failed, it drops it
    // and draws the page files. Either way the answers, status window and file are GeneratePdf's.
    // Kill drops a document not written, with its scratch.
    kel::re::PageSink* BeginDrawAhead(const kel::re::ReportLayout& layout, const kel::re::PageQueue& pages);
    // Drops the document drawn ahead (its drawers stop, its scratch goes): the pages are not
    // wanted as a PDF after all.
    void DropDrawAhead();

private:
    void resetOptions();
    struct DropStream {
        void operator()(class PdfStream* stream) const;
    };
    std::unique_ptr<class PdfStream, DropStream> STREAM;
    std::unique_ptr<class PdfStream, DropStream> DRAWN;  // drawn ahead of its file (BeginDrawAhead)
};

}  // namespace kel::pdf
