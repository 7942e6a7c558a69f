// The instruction texts the two sheets print, band by band, by program kind, task and the
// session's state, as the band log records every text of a printed band.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "reports/filing/upload_sheets.h"
#include "tests/upload/upload_fixture.h"

namespace kel::test {
namespace {

// Prints an upload summary once per table row and checks which texts one band of it contains. For
// each case the test sets the program kind and the state of session 5, starts an empty band log,
// runs one of two reports and reads the log back as a set of texts per band. The program kind is a
// process-wide record and the session a database row, so each case sets every value it depends on,
// and TearDown puts the program kind back.
class InstructionTexts : public UploadTest {
protected:
    void TearDown() override {
        dict::SYSTEMID::RECORD.ProgID = 4;
        UploadTest::TearDown();
    }
    // Every text printed in each band (labelled or not).
    std::map<std::string, std::set<std::string>> textsByBand() const {
        std::map<std::string, std::set<std::string>> out;
        std::ifstream in(bandLog_);
        std::string line;
        while (std::getline(in, line)) {
            // Each line of the log is a JSON object of its own, with the band's name and its list
            // of controls. A line that is not valid JSON throws and fails the test.
            auto j = nlohmann::json::parse(line);
            // Texts are merged by band name, so a band printed three times gives one set in which
            // repeated texts appear once. How often or in what order they were printed is lost. A
            // band without controls gets no entry and looks like one that was not printed.
            for (auto& c : j["controls"]) out[j["band"]].insert(c["text"].get<std::string>());
        }
        return out;
    }
};

TEST_F(InstructionTexts, ByProgramKindTaskAndState) {
    struct Case {
        // Chooses between the two reports: true runs the bulk TIN summary, false the upload
        // summary.
        bool bulk;
        int progId;
        const char* task;
        // Both numbers are written to the session row before the report runs. The rows with
        // uploaded 1 check bands such as ?WHATNEXTUPLD, which tell the user what follows an
        // upload.
        int uploaded, transfer;
        const char* band;
        // Texts are compared whole, not as parts. That is why one bulk case can require a sentence
        // ending in "pre-upload status." and at the same time require that those words do not
        // appear as a text of their own.
        std::vector<std::string> present, absent;
    };
    // Several rows repeat the same session state with a different band. Each row still runs its
    // report anew and looks at that one band, so rows can be added, removed or reordered
    // independently.
    const std::vector<Case> cases = {
        {false, 4, "P", 0, 0, "?CONFIRMTOTALSALL",
         {"Approval Required!", "* * * READ THESE INSTRUCTIONS CAREFULLY! * * *",
          "1)  Are these Processing Instructions correct?  The forms are to be:", "Printed and Mailed"},
         {"3)  Form counts may differ from actual counts as duplicate TIN's have been removed."}},
        {false, 4, "P", 0, 0, "?CONFIRMTOTALSPRINT",
         {"3)  If steps 1 and 2 are both correct, you need to check EVERY ONE of the following Control Total Reports to"}, {}},
        {false, 5, "F", 0, 0, "?CONFIRMTOTALSALL", {"Filed with the SSA"}, {}},
        {false, 4, "B", 0, 0, "?CONFIRMTOTALSFILE",
         {"3)  For the eligible form types in the above summary, is the CFSFP marked correctly for each Filer?",
          "4)  If the steps 1-3 are ALL correct, you need to check EVERY ONE of the following Control Total Reports to"},
         {}},
        {false, 4, "F", 0, 0, "?CONFIRMTOTALSFOOT",
         {"The total number of Control Total Reports for you to examine and certify is:",
          "What to do next after you have examined the Summary and Control Totals Reports...", "3"},
         {}},
        {false, 4, "F", 0, 0, "?STRING43G:5",
         {"If your Summary and Control Totals are Correct", "If your Summary or Control Totals are NOT Correct",
          "pre-upload status."},
         {}},
        {true, 4, "T", 0, 0, "?CONFIRMTOTALSALL",
         {"3)  Form counts may differ from actual counts as duplicate TIN's have been removed.", "Bulk Tin Matched"}, {}},
        {true, 4, "T", 0, 0, "?CONFIRMTOTALSFOOT",
         {"What to do next after you have verified the above information is correct...",
          "- Complete Steps 2 - 5 then Click \"Upload my File\" to continue the upload process."},
         {"The total number of Control Total Reports for you to examine and certify is:"}},
        {true, 4, "T", 0, 0, "?STRING43G:5",
         {"If the above information is correct", "If the above information is NOT correct",
          "that were part of the Upload Session will be reset back to their original, pre-upload status."},
         {"pre-upload status."}},
        {false, 4, "P", 1, 3, "?WHATNEXTUPLD",
         {"The Identifier for this Upload is: ", "These tax forms are to be:", "The upload was designated as:",
          "Contact Information:", "Original", "OPYN005",
          "You should receive a confirmation email for electronically transferred files within about 1 hour."},
         {}},
        {false, 4, "P", 1, 3, "?MANUALUPLD",
         {"Special Manual Upload Instructions", "Method A: Uploading your file manually via the Quorvel uploads web site",
          "Method B: Sending your file electronically via email",
          "Note: for security your browser setting must use HTTP 1.1 OR higher.  Info on updating your"},
         {"Method C: Sending your file on a disk via FedEx, UPS, USPS, etc."}},
        {true, 4, "F", 1, 3, "?MANUALUPLD",
         {"Method A: Sending your file electronically via email",
          "Method B: Uploading your file manually via the Quorvel uploads web site",
          "Method C: Sending your file on a disk via FedEx, UPS, USPS, etc.", "(only required if emailed the file)",
          "3)  Click the LOGIN button, then click UPLOAD at lower left of screen."},
         {"Note: for security your browser setting must use HTTP 1.1 OR higher.  Info on updating your"}},
        {true, 4, "F", 1, 3, "?WHATNEXTUPLD",
         {"You should receive a confirmation email that we have received your file within about 1 hour."}, {}},
        {true, 4, "B", 1, 0, "?CMBFEDSTINFO",
         {"Important Information Regarding the Combined Federal/State Filing Program (CFSFP)",
          "2)  Mail all signed 6847 forms to the Quorvel Service Bureau at:", "Quorvel Service Bureau"},
         {}},
        {true, 4, "T", 1, 0, "?CONTACTINFO",
         {"If you need to contact Technical Support for assistance, you can do any of the following:", "Notes:"}, {}},
    };
    for (const Case& c : cases) {
        // Set before the report is called, because the wording depends on it: with 5 and task F
        // the forms are "Filed with the SSA".
        dict::SYSTEMID::RECORD.ProgID = static_cast<rt::BYTE>(c.progId);
        // Task, upload state and transfer method come from the case, while CFSFP is 1 in all of
        // them. The session's other columns keep the values they already have.
        dict::DataBuilder().update("UpSession", 5, {{"Task", std::string(c.task)}, {"Uploaded", std::int64_t{c.uploaded}},
                                                    {"TransferMethod", std::int64_t{c.transfer}}, {"CFSFP", std::int64_t{1}}});
        // The old log goes before the same path is named again, so the texts read below come from
        // this case alone. Left in place, a band from an earlier case could satisfy a later one.
        std::filesystem::remove(bandLog_);
        re::setProcessBandLog(bandLog_);
        // The answer is given anew for each case, ahead of the report that opens the upload.detail
        // window.
        answer(R"([{"id":"upload.detail","button":"OK"}])");
        // The first argument is the session updated above, so the two numbers have to stay the
        // same.
        if (c.bulk) reports::upload::UploadBulkTinSummaryRpt(5, 0, 0, 0);
        else reports::upload::UploadSummaryRpt(5, 0, 0, 0);
        const auto texts = textsByBand();
        // Names the case in a failure message, for example "bulk T ?CONFIRMTOTALSALL", since all
        // the cases share one test.
        const std::string what = std::string(c.bulk ? "bulk " : "summary ") + c.task + " " + c.band;
        // A band that was not printed ends the whole test here, and the cases after it do not run.
        // Without this check the lookup with at would throw instead.
        ASSERT_TRUE(texts.count(c.band)) << what;
        const std::set<std::string>& got = texts.at(c.band);
        // Unlike the band check, a wrong text does not stop the loop, so one run reports every
        // text that is missing or should not be there.
        for (const std::string& t : c.present) EXPECT_TRUE(got.count(t)) << what << ": " << t;
        for (const std::string& t : c.absent) EXPECT_FALSE(got.count(t)) << what << ": " << t;
    }
}

}  // namespace
}  // namespace kel::test
