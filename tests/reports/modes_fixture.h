#pragma once
// More for the control-totals mode tests: a probe member (Form 1098-E with hooks that record what
// OpenReport left on the report and can press a key in the progress window after a given form),
// and a fixture that puts back the globals these tests change.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dict/globals.h"
#include "platform/querywizard/querywizard.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/form1098e/form1098e.h"
#include "tests/reports/report_fixture.h"

namespace kel::reports {
// The run's progress window, for a probe that presses a key in it.
struct RunAccess {
    static rt::Window& window(ControlTotalsRun& run) { return run.progress_->window(); }
};
}  // namespace kel::reports

namespace kel::test {

// What the probe saw when OpenReport had finished its header texts.
struct Probe {
    std::string caption, imageSB, subtitle, title, corrMsg;
    int weightTin = 0, weightAccount = 0, weightLine1 = 0;
    int formsPrinted = 0;
    int pressEscAfterForm = 0;  // 0: never
    int copies = 0;             // set on the report at start-up when not 0
    bool collate = false;
};

class ProbeHooks : public reports::ControlTotalsHooks {
public:
    explicit ProbeHooks(Probe& p) : p_(p) {}
    void Opened(reports::ControlTotalsRun& run) override {
        if (p_.copies == 0) return;
        run.report().setCopies(p_.copies);
        run.report().setCollate(p_.collate);
    }
    void OpenReport(reports::ControlTotalsRun& run) override {
        re::Report& r = run.report();
        p_.caption = r.caption();
        p_.imageSB = r.text("?IMAGESB");
        p_.subtitle = r.text("?STRINGSUBTITLE");
        p_.title = r.text("?STRINGTITLE");
        p_.corrMsg = r.text("?CORRMSG");
        p_.weightTin = r.fontWeight("?FORM1098E:RCPTIN");
        p_.weightAccount = r.fontWeight("?FORM1098E:RCPACCOUNT");
        p_.weightLine1 = r.fontWeight("?CURRENTRCP:PRINTLINE1");
    }
    void AfterDetail(reports::ControlTotalsRun& run) override {
        if (++p_.formsPrinted == p_.pressEscAfterForm) reports::RunAccess::window(run).pressKey(rt::KeyCode::Esc);
    }

private:
    Probe& p_;
};

class ModesTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        dict::ThreadMan::PrimaryFormType = 6;
        dict::ThreadMan::PrimaryFormName = "1098-E";
        qw::QueryWizardFeatures f;
        f.CTSIniFile.CTSINIFILENAME = (dir_ / "wizard.ini").string();
        qw::setFeatures(f);
    }
    void TearDown() override {
        qw::setFeatures(qw::QueryWizardFeatures{});
        dict::GLO::SystemINI.clear();
        dict::GLO::SvcBureau = 0;
        dict::GLO::SQLReportManager = 0;
        dict::FilePath::ResourcePath.clear();
        dict::FilePath::SQLReportManagerPath.clear();
        dict::ThreadMan::PrimaryFormType = 0;
        dict::ThreadMan::PrimaryFormName = "";
        ReportTest::TearDown();
    }

    // Runs the job through the probe member (the 1098-E member plus ProbeHooks).
    std::vector<Band> probeRun(TypeRptJobParms j) {
        reports::ControlTotalsMember m = reports::Form1098EMember();
        m.makeHooks = [this] { return std::make_unique<ProbeHooks>(probe_); };
        std::filesystem::remove(bandLog_);
        re::setProcessBandLog(bandLog_);
        reports::RunControlTotals(m, j);
        after_ = j;
        return bands();
    }

    std::vector<std::filesystem::path> filesIn(const std::filesystem::path& dir, const std::string& ext) const {
        std::vector<std::filesystem::path> out;
        if (!std::filesystem::exists(dir)) return out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.is_regular_file() && (ext.empty() || e.path().extension() == ext)) out.push_back(e.path());
        return out;
    }

    std::string pdfText(const std::filesystem::path& pdf) const {
        const std::string txt = (dir_ / "out.txt").string();
        if (std::system(("pdftotext -layout '" + pdf.string() + "' '" + txt + "'").c_str()) != 0) return "";
        std::ifstream in(txt);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    static std::vector<std::string> column(const std::vector<Band>& all, const std::string& band, const std::string& label) {
        std::vector<std::string> out;
        for (const Band& b : all)
            if (b.band == band) out.push_back(b.text.count(label) ? b.text.at(label) : std::string());
        return out;
    }

    std::size_t count(const std::string& id) const {
        auto ids = prompts();
        return static_cast<std::size_t>(std::count(ids.begin(), ids.end(), id));
    }

    Probe probe_;
};

}  // namespace kel::test
