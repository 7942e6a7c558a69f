#pragma once
// The balancing wizard's tests: the fixture database, a system record of the given program, the
// host's form type, a settings file in the test's folder, a strict scripted UI with its
// transcript, and the three reports replaced by recorders of the record they get.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/dict/globals.h"
#include "platform/dict/tags.h"
#include "platform/ui/ui.h"
#include "reports/balancing/general/balancing_module.h"
#include "reports/balancing/wizard/balance_report_wizard.h"
#include "tests/balancing_general/balancing_fixture.h"

namespace kel::test {

namespace bal = kel::reports::balancing;
namespace dict = kel::dict;
namespace ui = kel::ui;

class WizardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = kel::fixtures::freshDbPath("balancing_wizard");
        buildBalancingFixture(path_);
        ini_ = std::filesystem::path(path_).replace_extension(".ini").string();
        std::filesystem::remove(ini_);
        dict::GLO::SystemINI = ini_;
        dict::SYSTEMID::RECORD.ProgID = 4;
        dict::SYSTEMID::RECORD.Product1 = "Quorvel";
        dict::SYSTEMID::RECORD.Caption = "Quorvel 1099";
        dict::ThreadMan::PrimaryFormType = 10;
        saved_ = bal::balancingReportCalls();
        bal::balancingReportCalls() = {[this](kel::reports::BalRptJobParms& r) { record("BalanceReport", r); },
                                       [this](kel::reports::BalRptJobParms& r) { record("BalanceReport941", r); },
                                       [this](kel::reports::BalRptJobParms& r) { record("BalanceReport945", r); }};
        answers("[]");
    }
    void TearDown() override {
        bal::balancingReportCalls() = saved_;
        ui::setCurrent(nullptr);
        dict::ResetGlobals();
        dict::ClearAllTags();
        dict::resetThreadFiles();
        std::filesystem::remove(path_);
        std::filesystem::remove(ini_);
    }
    // A strict scripted UI with these answers (a JSON array).
    ui::Scripted& answers(const std::string& json) {
        transcript_ = ui::Transcript::inMemory();
        auto s = ui::Scripted::fromJson(json, "answers", ui::Scripted::Mode::Strict, transcript_);
        ui::Scripted* raw = s.get();
        ui::setCurrent(std::move(s));
        return *raw;
    }
    std::vector<std::string> promptIds() const {
        std::vector<std::string> out;
        for (const auto& line : transcript_->lines()) out.push_back(nlohmann::json::parse(line).value("id", ""));
        return out;
    }
    void record(const std::string& which, const kel::reports::BalRptJobParms& r) {
        called_.push_back(which);
        got_ = r;
    }

    std::string path_, ini_;
    std::shared_ptr<ui::Transcript> transcript_;
    bal::BalancingReportCalls saved_;
    std::vector<std::string> called_;
    kel::reports::BalRptJobParms got_;
};

}  // namespace kel::test
