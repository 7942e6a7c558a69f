/*
 * Keeps tests apart by giving each one a folder named after the process id, suite and test,
 * emptied before the database opens in it and removed afterwards. A fixture that overrides
 * TearDown does its own cleanup first and then calls this one.
 */
#pragma once
// A fresh database of the dictionary's schema in a temporary folder, connected for the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/dict/dict.h"
#include "tests/fixtures/fixtures.h"

class FreshDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               ("kel_dictclasses_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "data.db").string();
        kel::fixtures::openFreshDatabase(path_);
    }
    void TearDown() override {
        // The thread's files are reset while their database still exists. The error_code overload
        // below reports a failed removal instead of throwing out of the teardown.
        kel::dict::resetThreadFiles();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void exec(const std::string& sql) { kel::dict::Database::current().exec(sql); }

    std::filesystem::path dir_;
    std::string path_;
};
