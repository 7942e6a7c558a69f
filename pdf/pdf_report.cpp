/*
 * Collects the settings of a PDF report and works out its paper size and output path. Init or
 * InitObject restores the defaults, creates the helper objects and lists and sets DONEINIT;
 * setters run after that, since earlier values of the reset options would be lost. Kill drops the
 * helpers and clears DONEINIT, which allows a new Init. WPAR is the exception: it lives from
 * constructor to destructor.
 */
#include "pdf/pdf_report.h"

#include <filesystem>

#include "pdf/file_name_parts.h"
#include "pdf/paper_size_table.h"
#include "pdf/pdf_creator.h"
#include "platform/os/debuger.h"
#include "platform/os/os.h"
#include "platform/reportengine/report.h"

namespace kel::pdf {

using kel::rt::BYTE;
using kel::rt::LONG;
using kel::rt::REAL;

PdfReportClass::PdfReportClass() : WPAR(std::make_unique<WmfParserClass>()) { WPAR->ClearMarkers(0); }

PdfReportClass::~PdfReportClass() {
    WPAR.reset();
    Kill();
}

// Serves both a fresh start and Kill. Paper, orientation, folder and PDF/A level aren't touched
// here, so they outlast a Kill until they are set again.
void PdfReportClass::resetOptions() {
    DONEINIT = 0;
    VBCOMPRESS = VBASCII = VBTEXT = 0;
    VCOLOR = 0xFFFF;
    VJPGQUAL = 50;
    VINDEXED = VMONO = 0xFFFF;
    VBENABLELINK = VBENABLESECURITY = 0;
    VSOWNERPW = "";
    VSUSERPW = "";
    VVERSION = 0x14;
    VBCOMPAT = 1;
    VLAYOUT = VPAGEMODE = VVIEWERPREFS = 0;
    FILENAME.clear();
    AUTHOR = "";
    CREATOR = "";
    SUBJECT = "";
    TITLE = "";
    KEYWORDS = "";
    DORUN = 0;
    RUNAPPNAME = "";
    PERMISSIONS = KEYLENGTH = 0;
}

// A second call without a Kill between is ignored. ORIENTATION may be set ahead of InitOptions
// because resetOptions leaves it alone.
void PdfReportClass::Init(const kel::re::Report& report, BYTE, LONG pdfaLevel, std::string_view fileName,
                          std::string_view folderName) {
    if (DONEINIT) return;
    ORIENTATION = report.landscape() ? 1 : 0;
    InitOptions(pdfaLevel, fileName, folderName);
}

void PdfReportClass::InitOptions(LONG pdfaLevel, std::string_view fileName, std::string_view folderName) {
    InitObject(0, pdfaLevel, fileName, folderName);
    EMBEDFILENAMES = 0;
}

void PdfReportClass::InitObject(BYTE useTempFolder, LONG pdfaLevel, std::string_view fileName,
                                std::string_view folderName) {
    if (DONEINIT) return;
    resetOptions();
    WATERMARKS = std::make_unique<PdfWatermarksClass>();
    BOOKMARKS = std::make_unique<PdfBookmarksClass>();
    EMBEDFONTQ = std::make_unique<std::vector<EmbedFont>>();
    ANNOTATIONS = std::make_unique<PdfAnnotationsClass>();
    OUTFILENAMELIST = std::make_unique<std::vector<std::string>>();
    GENFILENAMELIST = std::make_unique<std::vector<std::string>>();
    // A blank folder name falls back to the temporary folder even when the caller didn't ask for
    // it.
    if (useTempFolder != 0 || trimBlanks(folderName).empty()) {
        FOLDERNAME = kel::os::tempFolder();
    } else {
        FOLDERNAME = std::string(trimBlanks(folderName));
    }
    PDFA_LEVEL = pdfaLevel;
    // Must follow the choice of FOLDERNAME, which completes a partial file name.
    SetFileName(fileName);
    DOEMBEDDEDFONTS = DOEMBEDALLOW = DOEMBEDFORCE = 0;
    DONEINIT = 1;
}

void PdfReportClass::SetPaper(kel::rt::SHORT paperCode, LONG units, BYTE, REAL width, REAL height, BYTE landscape,
                              BYTE forcePortrait) {
    PAPERCODE = paperCode;
    PAPERUNITS = units;
    // Only a value of exactly 1 forces portrait; otherwise the landscape argument decides.
    ORIENTATION = forcePortrait == 1 ? 0 : landscape;
    // Code 256 takes the caller's own size and converts it to points: 11000 thousandths of an inch
    // give 792, 297 mm about 841.89. An unknown unit turns the code into 0 and leaves the previous
    // width and height.
    if (paperCode == 256) {
        if (units == 0x7C1D) {
            PAPERWIDTH = width * 72 / 1000;
            PAPERHEIGHT = height * 72 / 1000;
        } else if (units == 0x7C1C) {
            PAPERWIDTH = width * 72 / 25.4;
            PAPERHEIGHT = height * 72 / 25.4;
        } else if (units == 0x7C1E) {
            PAPERWIDTH = width;
            PAPERHEIGHT = height;
        } else {
            PAPERCODE = 0;
        }
    } else if (paperCode == 0) {
        PAPERUNITS = 0;
        PAPERWIDTH = PAPERHEIGHT = 0;
        ORIENTATION = 0;
    } else if (const PaperSize* row = findPaperSize(paperCode); row && row->width > 0) {
        PAPERWIDTH = row->width;
        PAPERHEIGHT = row->height;
    }
}

// Takes ascii before text, while PdfCreatorClass::SetCompression takes text before ascii; mind the
// order when passing these values on.
void PdfReportClass::SetCompression(LONG compress, LONG ascii, LONG text, LONG color, LONG jpegQuality, LONG indexed,
                                    LONG mono) {
    VBCOMPRESS = compress;
    VBASCII = ascii;
    VBTEXT = text;
    VCOLOR = color;
    VJPGQUAL = jpegQuality;
    VINDEXED = indexed;
    VMONO = mono;
}

void PdfReportClass::SetSecurity(LONG level, LONG keyLength, LONG permissions, std::string_view userPassword,
                                 std::string_view ownerPassword, LONG, LONG) {
    VBENABLESECURITY = level;
    KEYLENGTH = keyLength;
    PERMISSIONS = permissions;
    VSUSERPW = userPassword;
    VSOWNERPW = ownerPassword;
    // A password that slipped into a trace text anywhere is masked there.
    kel::os::Debuger::redact(VSUSERPW.clip());
    kel::os::Debuger::redact(VSOWNERPW.clip());
}

void PdfReportClass::SetRun(BYTE doRun, BYTE useDefaultViewer, std::string_view appName) {
    DORUN = doRun;
    // A program name is kept only if the file is to be opened and not with the default viewer;
    // otherwise an earlier name is cleared.
    RUNAPPNAME = (doRun == 1 && useDefaultViewer != 1) ? trimBlanks(appName) : std::string_view("");
}

// In these five setters a clear of exactly 1 empties the field; any other value stores the text
// without surrounding blanks.
void PdfReportClass::SetKeywords(BYTE clear, std::string_view text) { KEYWORDS = clear == 1 ? std::string_view("") : trimBlanks(text); }
void PdfReportClass::SetTitle(BYTE clear, std::string_view text) { TITLE = clear == 1 ? std::string_view("") : trimBlanks(text); }
void PdfReportClass::SetSubject(BYTE clear, std::string_view text) { SUBJECT = clear == 1 ? std::string_view("") : trimBlanks(text); }
void PdfReportClass::SetCreator(BYTE clear, std::string_view text) { CREATOR = clear == 1 ? std::string_view("") : trimBlanks(text); }
void PdfReportClass::SetAuthor(BYTE clear, std::string_view text) { AUTHOR = clear == 1 ? std::string_view("") : trimBlanks(text); }

// Answers 1 even for a blank name, which leaves FILENAME empty.
BYTE PdfReportClass::SetFileName(std::string_view name) {
    FILENAME = CompletedFileName(name);
    return 1;
}

// Fills in only what the name lacks. Drive and directory are looked up separately, first in
// FOLDERNAME and then in the current directory, so a name with its own directory but no drive
// borrows just the drive.
std::string PdfReportClass::CompletedFileName(std::string_view name) const {
    if (trimBlanks(name).empty()) return {};
    FileNamePartsClass parts;
    parts.SetPath(name, 0);
    // A directory that begins with a dot, as in "./out/a", is meant from the current directory, so
    // FOLDERNAME must not be put in front.
    const bool relativeToCurrent = !parts.DIRECTORY.empty() && parts.DIRECTORY.front() == '.';
    const bool complete = parts.HasDrive() && parts.HasDirectory();
    if (!relativeToCurrent && !complete) {
        FileNamePartsClass folder, current;
        folder.SetPath(FOLDERNAME, 1);
        std::error_code ec;
        // The error_code form makes a failed lookup of the current directory yield an empty path
        // instead of an exception.
        current.SetPath(longPathName(std::filesystem::current_path(ec).string()), 1);
        if (!parts.HasDrive()) parts.SetDrive(folder.HasDrive() ? folder.DRIVE : current.DRIVE);
        if (!parts.HasDirectory()) parts.SetDirectory(folder.HasDirectory() ? folder.DIRECTORY : current.DIRECTORY);
    }
    // An extension already there is kept: "a.txt" stays as it is, while "a" becomes "a.pdf".
    if (!parts.HasExtension()) parts.SetExtension(".pdf");
    return std::string(trimBlanks(longPathName(parts.GetPath())));
}

void PdfReportClass::DropDrawAhead() { DRAWN.reset(); }

// The name lists go too, so output file names must be fetched before this call.
void PdfReportClass::Kill() {
    STREAM.reset();
    DRAWN.reset();
    resetOptions();
    WATERMARKS.reset();
    BOOKMARKS.reset();
    EMBEDFONTQ.reset();
    ANNOTATIONS.reset();
    OUTFILENAMELIST.reset();
    GENFILENAMELIST.reset();
}

// Numbers start at 1: with two files, 1 and 2 give names, and 0 or 3 gives an empty string, as
// does a call before Init.
std::string PdfReportClass::GetOutputFileName(LONG n) const {
    if (!DONEINIT || !OUTFILENAMELIST || n < 1 || n > static_cast<LONG>(OUTFILENAMELIST->size())) return {};
    return (*OUTFILENAMELIST)[static_cast<std::size_t>(n - 1)];
}

LONG PdfReportClass::GetOutputFileCount() const {
    if (!DONEINIT || !OUTFILENAMELIST) return 0;
    return static_cast<LONG>(OUTFILENAMELIST->size());
}

void PdfReportClass::SetAnnotationStyle(LONG opacity, LONG color, LONG flags, LONG borderWidth, LONG borderType,
                                        LONG dashCount, LONG dashArray) {
    // Before Init and after Kill there is no annotations object, and the style is silently
    // dropped.
    if (ANNOTATIONS) ANNOTATIONS->SetStyle(opacity, color, flags, borderWidth, borderType, dashCount, dashArray);
}

}  // namespace kel::pdf
