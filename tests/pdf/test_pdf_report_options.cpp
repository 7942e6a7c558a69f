/*
 * Checks the settings a PdfReportClass holds: paper size and orientation, output file name, run
 * and title options, and the list of output names. The tests call the setters and read the results
 * from the object's public fields. Order matters for file names, since InitOptions sets the folder
 * that later SetFileName calls use to complete a bare name.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "pdf/paper_size_table.h"
#include "pdf/pdf_report.h"

using kel::pdf::PdfReportClass;

namespace {

TEST(PdfReportOptions, PaperTableCodesAndCustomSizes) {
    struct Case {
        int code;
        int units;
        double w, h;
        int land, forcePortrait;
        int wantCode;
        double wantW, wantH;
        int wantOrientation;
    };
    // Code 256 takes the caller's size and converts it to points: 8500 * 72 / 1000 = 612, and 210
    // * 72 / 25.4 = 595.2756. Orientation follows the landscape flag, not the shape, so code 4
    // stays 0 though it is wider than tall. The last two rows show that forcePortrait overrides
    // the flag, and that landscape does not swap width and height.
    const Case cases[] = {
        {1, 0x7C1E, 1, 2, 0, 0, 1, 612, 792, 0},          // table codes ignore the sizes passed
        {9, 0, 0, 0, 0, 0, 9, 595.276, 841.89, 0},
        {4, 0, 0, 0, 0, 0, 4, 1224, 792, 0},
        {5, 0, 0, 0, 0, 0, 5, 612, 1008, 0},
        {35, 0, 0, 0, 0, 0, 35, 498.898, 354.331, 0},
        {39, 0, 0, 0, 0, 0, 39, 1071, 792, 0},
        {25, 0, 0, 0, 0, 0, 25, 720, 720, 0},
        {256, 0x7C1D, 8500, 11000, 0, 0, 256, 612, 792, 0},
        {256, 0x7C1C, 210, 297, 0, 0, 256, 595.2756, 841.8898, 0},
        {256, 0x7C1E, 100, 200, 0, 0, 256, 100, 200, 0},
        {0, 0, 5, 5, 1, 0, 0, 0, 0, 0},                   // no fixed paper ends portrait
        {1, 0, 0, 0, 1, 1, 1, 612, 792, 0},
        {1, 0, 0, 0, 1, 0, 1, 612, 792, 1},
    };
    for (const auto& c : cases) {
        PdfReportClass pdf;
        pdf.SetPaper(static_cast<short>(c.code), c.units, 0, c.w, c.h, static_cast<kel::rt::BYTE>(c.land),
                     static_cast<kel::rt::BYTE>(c.forcePortrait));
        EXPECT_EQ(pdf.PAPERCODE, c.wantCode) << c.code;
        EXPECT_NEAR(pdf.PAPERWIDTH, c.wantW, 0.001) << c.code;
        EXPECT_NEAR(pdf.PAPERHEIGHT, c.wantH, 0.001) << c.code;
        EXPECT_EQ(pdf.ORIENTATION, static_cast<unsigned>(c.wantOrientation)) << c.code;
    }
    PdfReportClass pdf;
    // A custom size in a unit outside the three used above falls back to code 0.
    pdf.SetPaper(256, 5, 0, 8500, 11000, 0, 0);
    EXPECT_EQ(pdf.PAPERCODE, 0);
    // Gives the object a known width first, so the next call can show that code 42 is stored while
    // the width stays 612.
    pdf.SetPaper(1, 0, 0, 0, 0, 0, 0);
    pdf.SetPaper(42, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(pdf.PAPERCODE, 42);
    EXPECT_EQ(pdf.PAPERWIDTH, 612);
    EXPECT_EQ(kel::pdf::PaperSizeTable()[21].name, "Envelope #12 4 \xBE x 11");
    EXPECT_EQ(kel::pdf::PaperSizeTable()[41].code, 0);
}

TEST(PdfReportOptions, FileNameIsCompletedFromTheFolder) {
    PdfReportClass pdf;
    pdf.InitOptions(0, "", "C:\\PDF\\");
    pdf.SetFileName("Report");
    EXPECT_EQ(pdf.FILENAME, "C:\\PDF\\Report.pdf");
    // A full path keeps its own folder, and an extension in capitals counts, so no second one is
    // added.
    pdf.SetFileName("D:\\Out\\Report.PDF");
    EXPECT_EQ(pdf.FILENAME, "D:\\Out\\Report.PDF");
    // A relative path with a folder part gets the extension but not the configured folder.
    pdf.SetFileName("..\\Report");
    EXPECT_EQ(pdf.FILENAME, "..\\Report.pdf");
    pdf.SetFileName("   ");
    EXPECT_EQ(pdf.FILENAME, "");

    PdfReportClass unix;
    unix.InitOptions(0, "Report", "/srv/pdf");
    EXPECT_EQ(unix.FILENAME, "/srv/pdf/Report.pdf");
    unix.SetFileName("/var/out/x.PDF");
    EXPECT_EQ(unix.FILENAME, "/var/out/x.PDF");

    PdfReportClass noFolder;  // a blank folder is the temporary folder
    noFolder.InitOptions(0, "R", "");
    EXPECT_EQ(std::filesystem::path(noFolder.FILENAME).filename(), "R.pdf");
    EXPECT_TRUE(std::filesystem::path(noFolder.FILENAME).is_absolute());

    // 413 characters in all, which must come back uncut.
    const std::string longName = "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/Report.pdf";
    unix.SetFileName(longName);
    EXPECT_EQ(unix.FILENAME, longName);
}

TEST(PdfReportOptions, SettersInitAndKill) {
    PdfReportClass pdf;
    pdf.InitOptions(0, "First", "/srv");
    EXPECT_EQ(pdf.VJPGQUAL, 50);
    EXPECT_EQ(pdf.VVERSION, 0x14);
    EXPECT_EQ(pdf.VCOLOR, 0xFFFF);
    // The name is trimmed, and it is kept only with a first argument of 1 and a second of 0.
    pdf.SetRun(1, 0, "  evince  ");
    EXPECT_EQ(pdf.RUNAPPNAME, "evince");
    pdf.SetRun(1, 1, "evince");
    EXPECT_EQ(pdf.RUNAPPNAME, "");
    pdf.SetRun(0, 0, "evince");
    EXPECT_EQ(pdf.RUNAPPNAME, "");
    pdf.SetTitle(1, "ignored");
    EXPECT_EQ(pdf.TITLE, "");
    pdf.SetTitle(0, "  Totals  ");
    EXPECT_EQ(pdf.TITLE.view(), "Totals");

    pdf.InitOptions(0, "Second", "/other");  // a second Init changes nothing
    EXPECT_EQ(pdf.FILENAME, "/srv/First.pdf");
    // Kill clears DONEINIT, which lets the next InitOptions take effect again; a repeated Kill is
    // accepted.
    pdf.Kill();
    EXPECT_EQ(pdf.DONEINIT, 0);
    EXPECT_EQ(pdf.GetOutputFileCount(), 0);
    pdf.Kill();
    pdf.InitOptions(0, "Second", "/other");
    EXPECT_EQ(pdf.FILENAME, "/other/Second.pdf");

    // Output names are numbered from 1, so with one entry both 0 and 2 give an empty name.
    pdf.OUTFILENAMELIST->push_back("/x/a.pdf");
    EXPECT_EQ(pdf.GetOutputFileName(1), "/x/a.pdf");
    EXPECT_EQ(pdf.GetOutputFileName(0), "");
    EXPECT_EQ(pdf.GetOutputFileName(2), "");
}

}  // namespace
