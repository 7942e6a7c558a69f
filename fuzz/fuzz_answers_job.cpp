// libFuzzer target: the JSON texts a user hands the host: the answers file, the job record, the
// balancing parameters and the state quarterly rows. Every input must end as what it describes
// or a kel::Error (ScriptError, a refusal naming the value); a crash, a leak, undefined behaviour
// or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "entry/job_json.h"
#include "entry/stateqtr_rows.h"
#include "platform/ui/ui.h"
#include "reports/balancing/bal_rpt_job_parms.h"

namespace {

// A few prompts of each kind, so that matchers, regexes and answers are exercised too.
void prompt(kel::ui::Scripted& s) {
    kel::ui::Message m;
    m.id = "warning.35";
    m.caption = "Quorvel 1099";
    m.text = "Record Retrieval Error|Form1098E|Press OK to go on.";
    m.buttons = kel::ui::OK | kel::ui::Cancel;
    try {
        s.message(m);
    } catch (const kel::Error&) {
    }
    // A previewer's text of a long report: answer patterns are matched against such texts too.
    static const std::string longText = [] {
        std::string t;
        for (int i = 0; i < 12000; ++i) t += "Page " + std::to_string(i) + " of 12000|";
        return t + "Print, Close or Print to PDF format";
    }();
    m.id = "preview.action";
    m.text = longText;
    try {
        s.message(m);
    } catch (const kel::Error&) {
    }
    try {
        s.enterNumber({"report.copies", "Copies", "How many copies?", 1, 1, 99});
    } catch (const kel::Error&) {
    }
    try {
        s.chooseFile({"report.pdfname", "Specify PDF Folder and File Name", "PDF Files|*.pdf",
                      kel::ui::FilePrompt::Mode::Save, "/tmp/report.pdf", ""});
    } catch (const kel::Error&) {
    }
    kel::ui::Dialog d;
    d.id = "glo.pdfoptions";
    d.fields = {{"UserPassword", "Password", kel::ui::Field::Kind::Text, "", {}},
                {"OpenAfter", "Open", kel::ui::Field::Kind::Check, "0", {}},
                {"Version", "Version", kel::ui::Field::Kind::Choice, "1.7", {"1.4", "1.7"}}};
    try {
        s.dialog(d);
    } catch (const kel::Error&) {
    }
    try {
        auto p = s.openProgress({"report.progress", "Printing", "Control Totals"});
        for (int i = 0; i <= 100 && !p->cancelRequested(); i += 25) p->update(i);
    } catch (const kel::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto s = kel::ui::Scripted::fromJson(text, "fuzz.json", kel::ui::Scripted::Mode::Strict);
        prompt(*s);
    } catch (const kel::Error&) {
    }
    try {
        const TypeRptJobParms job = kel::entry::JobFromJson(text, "fuzz-job.json");
        (void)kel::entry::JobToJson(job);
    } catch (const kel::Error&) {
    }
    try {
        (void)kel::reports::BalRptJobParmsFromJson(text, "fuzz-parms.json");
    } catch (const kel::Error&) {
    }
    try {
        (void)kel::entry::ReadStateQtrRows(text, "fuzz-rows.json");
    } catch (const kel::Error&) {
    }
    return 0;
}
