/*
 * Lets tests drive the request router without printing a report. SetUp prepares the database, the
 * UI and the library state, then registers the doubles; a call that reaches a report procedure
 * adds an entry to runs_ instead. Tests then compare runs_ and messages() with what they expect.
 * TearDown undoes the registrations and shared settings so that the next test starts from the same
 * state.
 */
#pragma once
// A fresh database, a scripted UI whose message boxes are all answered OK and recorded, and
// recording doubles registered for every report procedure of the router's tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "reports/base/library.h"
#include "reports/base/report_registry.h"
#include "entry/router.h"
#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/dict/tags.h"
#include "platform/ui/ui.h"
#include "tests/fixtures/fixtures.h"

namespace kel::test {

// Holds copies taken at the moment of the call, so later changes to the job, the note or the tags
// don't alter what was recorded.
struct RecordedRun {
    std::string procedure;
    TypeRptJobParms job;
    std::string noteDuringRun;
    std::vector<kel::rt::LONG> tagsDuringRun;  // the tag set of the job's form type
};

class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id, suite and test name together keep tests running in parallel out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("kel_entry_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string db = (dir_ / "data.db").string();
        kel::fixtures::openFreshDatabase(db);
        kel::dict::DataBuilder b;
        // The system record has to be in the new database before LoadSystemRecord reads it.
        b.addSystemRecord(4);
        kel::dict::LoadSystemRecord();

        transcript_ = kel::ui::Transcript::inMemory();
        // The one scripted answer repeats without limit but fits message boxes only; a test that
        // meets another kind of prompt needs its own script.
        kel::ui::setCurrent(kel::ui::Scripted::fromJson(R"({"answers":[{"kind":"message","button":"OK","repeat":true}]})",
                                                       "answers", kel::ui::Scripted::Mode::Strict, transcript_));
        kel::base::ResetLibraryForTests();
        kel::dict::GLO::UseSQL = 1;
        kel::dict::GLO::CustomNote = "";
        kel::dict::ClearAllTags();
        for (std::string_view name : kel::base::KnownReportProcedures()) {
            // The double outlives this loop step, so it keeps its own copy of the name.
            std::string n(name);
            kel::base::registerReportProcedure(name, [this, n](TypeRptJobParms& job) {
                RecordedRun r;
                r.procedure = n;
                r.job = job;
                r.noteDuringRun = kel::dict::GLO::CustomNote.str();
                // The form type doubles as the number of the working tag set.
                r.tagsDuringRun = kel::dict::TagValues(job.FormType);
                runs_.push_back(r);
                // The hook runs after the record is stored and gets the caller's own job, so its
                // changes reach the caller but not runs_.
                if (onRun_) onRun_(job);
            });
        }
    }
    void TearDown() override {
        // The doubles hold a pointer to this fixture and must be gone before it is destroyed.
        kel::base::clearReportProcedures();
        kel::base::services() = {};
        kel::ui::setCurrent(nullptr);
        kel::dict::ClearAllTags();
        // The managers hold this thread's files: both go with the test's database.
        kel::dict::ResetManagers();
        kel::dict::resetThreadFiles();
        kel::dict::GLO::CustomNote = "";
        std::error_code ec;
        // With an error code passed in, a folder that can't be removed doesn't throw out of
        // TearDown.
        std::filesystem::remove_all(dir_, ec);
    }

    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        // Each transcript line is one JSON object; lines of another kind, or without one, are
        // skipped.
        for (const std::string& line : transcript_->lines()) {
            auto j = nlohmann::json::parse(line);
            if (j.value("kind", "") == "message") out.push_back(j.value("text", ""));
        }
        return out;
    }

    std::filesystem::path dir_;
    std::shared_ptr<kel::ui::Transcript> transcript_;
    std::vector<RecordedRun> runs_;
    // Optional: when left empty, a double only records the run.
    std::function<void(TypeRptJobParms&)> onRun_;
};

}  // namespace kel::test
