// The e-file log report run in process: the view a report of the plain run holds as its own
// member is closed by the run's clean-up, and a log whose filer record is gone still prints.
#include <gtest/gtest.h>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "reports/filing/maglog_report.h"
#include "reports/plain_run/plain_run.h"
#include "tests/reports/report_fixture.h"

namespace kel::reports::filing {
namespace {

using dict::DataBuilder;

class MagLogReportRunTest : public test::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        DataBuilder b;
        b.begin();
        b.add("SysFormFields", {{"FormID", std::int64_t{1}}, {"FieldName", std::string("FA")}, {"ShortDesc", std::string("A")},
                                {"Description", std::string("Mortgage interest")}, {"YearFrom", std::int64_t{2010}},
                                {"YearThru", std::int64_t{9999}}, {"FieldStatus", std::string("A")}, {"AmountStatus", std::string("A")}});
        b.add("Filers", {{"FilerID", std::int64_t{1}}, {"TIN", std::string("111111111")}, {"TinType", std::int64_t{1}},
                         {"PCode", std::string("A1")}, {"Name", std::string("Alpha")}});
        // Log 1 of filer 1; log 2 of filer 9, whose record is gone.
        for (std::int64_t filer : {1, 9})
            b.add("MagLog", {{"FormType", std::int64_t{1}}, {"FilerID", filer}, {"TransType", std::string("O")},
                             {"FormCount", filer == 1 ? std::int64_t{3} : std::int64_t{2}},
                             {"Amount1", std::string(filer == 1 ? "990.00" : "10.00")}, {"Status", std::string("O")},
                             {"XmitFormID", std::int64_t{1}}});
        b.commit();
        dict::GLO::DisplayTaxYear = 2023;
    }
};

// A report of the plain run that holds its view as a member, as any report may.
class ViewMemberRun : public PlainReportRun {
public:
    ViewMemberRun() : PlainReportRun(PlainVariantOf(PlainReport::MagLogReport), "Process:View") {}
    dict::View view_{"MagLog"};
    bool viewOpenAtCloseFiles = true;
    int rows = 0;

protected:
    BYTE Prepare() override {
        dict::file("MagLog").open();
        UseView(view_, "", "");
        return 0;
    }
    BYTE DetailStep() override {
        ++rows;
        return 0;
    }
    void CloseFiles() override {
        viewOpenAtCloseFiles = view_.isOpen();
        dict::file("MagLog").close();
    }
};

TEST_F(MagLogReportRunTest, TheRunClosesAViewTheReportHoldsBeforeItsFiles) {
    answer(R"([{"id": "report.askpreview", "button": "No"}, {"id": "report.nothing.print", "button": "OK"}])");
    ViewMemberRun run;
    run.Run();
    EXPECT_EQ(run.rows, 2);
    EXPECT_FALSE(run.viewOpenAtCloseFiles);
    EXPECT_FALSE(run.view_.isOpen());
}

TEST_F(MagLogReportRunTest, ALogWhoseFilerIsGoneStillPrints) {
    answer(R"([{"id": "report.askpreview", "button": "No"}])");
    MagLogReport(3, 1, 0, 0, 0, "", "MagLog:FormType,FLR:TIN,FLR:PCode");
    std::vector<std::string> filers, pcodes, logs;
    std::string totalForms, totalFilers;
    for (const test::Band& b : bands()) {
        if (b.band == "?FILERHEADING") filers.push_back(b.text.at("?HEADER1STR"));
        if (b.band == "?PCODEHEADING") pcodes.push_back(b.text.at("?HEADER2STR"));
        if (b.band == "?LOGLINE") logs.push_back(b.text.at("?MAGLOGID"));
        if (b.band == "?REPORTTOTALS:2") {
            totalForms = b.text.at("?GTOTALFORMS");
            totalFilers = b.text.at("?GTOTALFILERS");
        }
    }
    // The missing filer's blank TIN sorts first; being first it continues nothing. ("Filer: " and
    // "PCode: " show without their trailing blank.)
    EXPECT_EQ(filers, (std::vector<std::string>{"Filer:", "Filer: 11-1111111"}));
    EXPECT_EQ(pcodes, (std::vector<std::string>{"PCode:", "PCode: A1 - Alpha"}));
    EXPECT_EQ(logs, (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(totalForms, "5");
    EXPECT_EQ(totalFilers, "2");
}

}  // namespace
}  // namespace kel::reports::filing
