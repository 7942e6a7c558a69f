#pragma once
// A fresh database per test, a strict scripted UI, the band log in the test's folder, and a
// job record builder for the control-totals reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reports/base/job_record.h"
#include "reports/base/library.h"
#include "entry/router.h"
#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/dict/tags.h"
#include "platform/preview/preview.h"
#include "platform/reportengine/bandlog.h"
#include "platform/ui/ui.h"
#include "tests/reports/report_output.h"
#include "tests/fixtures/fixtures.h"

namespace kel::test {


class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Parameterised tests are named "Suite/Name/3": one folder, not a tree that TearDown
        // would only partly remove.
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = std::filesystem::temp_directory_path() / ("kel_reports_" + std::to_string(::getpid()) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "pdf");
        db_ = (dir_ / "data.db").string();
        fixtures::openFreshDatabase(db_);
        dict::DataBuilder b;
        b.addSystemRecord(4);
        b.addStandardStates();
        dict::LoadSystemRecord();
        base::ResetLibraryForTests();
        dict::GLO::UseSQL = 1;
        dict::GLO::SQLReportManager = 0;
        dict::GLO::CustomNote = "";
        dict::GLO::PassQueue.free();
        dict::GLO::FilterFilerID = 0;
        dict::ClearAllTags();
        bandLog_ = kel::test::useOutputFolders(dir_);
        answer(R"([])");
    }
    void TearDown() override {
        re::setProcessBandLog("");
        ui::setCurrent(nullptr);
        dict::ClearAllTags();
        dict::GLO::PassQueue.free();
        dict::ResetManagers();
        dict::resetThreadFiles();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Strict answers (a prompt nobody answers fails the test); message boxes without an answer
    // of their own are not expected.
    void answer(const std::string& answersJson) {
        transcript_ = ui::Transcript::inMemory();
        ui::setCurrent(ui::Scripted::fromJson(answersJson, "answers", ui::Scripted::Mode::Strict, transcript_));
    }

    static TypeRptJobParms job(rt::BYTE mode, rt::LONG session = 0) {
        TypeRptJobParms j = base::clearedJob();
        j.ReportMode = mode;
        j.SessionID = session;
        j.FormType = 6;
        j.UseExtended = 1;
        j.ReportOrder = 25;
        j.PreviewMode = 0;
        return j;
    }

    std::vector<Band> run(TypeRptJobParms j) {
        std::filesystem::remove(bandLog_);
        re::setProcessBandLog(bandLog_);
        entry::RunExtReport(j, nullptr);
        after_ = j;
        return bands();
    }

    std::vector<Band> bands() const { return readBands(bandLog_); }

    static std::vector<Band> only(const std::vector<Band>& all, const std::string& label) { return test::only(all, label); }

    // The ids of the prompts shown, in order (progress windows left out).
    std::vector<std::string> prompts() const { return promptIds(*transcript_); }

    std::filesystem::path dir_;
    std::string db_;
    std::string bandLog_;
    std::shared_ptr<ui::Transcript> transcript_;
    TypeRptJobParms after_{};
};

}  // namespace kel::test
