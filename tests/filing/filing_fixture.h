#pragma once
// A fresh database per test under a scratch folder, removed afterwards, and the working tag
// sets emptied before and after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/tags.h"
#include "platform/reportengine/bandlog.h"
#include "platform/reportengine/report.h"
#include "tests/fixtures/fixtures.h"

namespace kel::test {

class FilingDb : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kel-filing-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(::mkdtemp(buf.data()), nullptr);
        dir_ = buf.data();
        dict::resetThreadFiles();
        fixtures::openFreshDatabase(dir_ + "/filing.db");
        dict::ClearAllTags();
        dict::GLO::DisplayTaxYear = 2023;
    }
    void TearDown() override {
        dict::ClearAllTags();
        dict::resetThreadFiles();
        dict::GLO::FormQ.free();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::string& dir() const { return dir_; }

    // The band log of a report as (band, "label=text|label=text") pairs, page header and
    // footer left out.
    static std::vector<std::string> bands(const re::Report& report, bool withPage = false) {
        std::vector<std::string> out;
        for (const auto& e : report.bandLog().entries()) {
            if (e.band == "?PAGEHEADER" || e.band == "?PAGEFOOTER") continue;
            std::string line = (withPage ? std::to_string(e.page) + " " : std::string()) + e.band;
            for (const auto& [label, text] : e.controls)
                if (!label.empty()) line += " " + label + "=" + text;
            out.push_back(line);
        }
        return out;
    }
    // The texts a control showed in the page headers, one per page.
    static std::vector<std::string> headerTexts(const re::Report& report, const std::string& label) {
        std::vector<std::string> out;
        for (const auto& e : report.bandLog().entries()) {
            if (e.band != "?PAGEHEADER") continue;
            for (const auto& [l, text] : e.controls)
                if (l == label) out.push_back(text);
        }
        return out;
    }

private:
    std::string dir_;
};

}  // namespace kel::test
