#pragma once
// A report of the shared control-totals layout with every bound name answered from a map, a
// printed report of it for the previewers' tests, and readers of what came out (band log lines,
// page texts).
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/reportengine/report.h"
#include "platform/reportengine/wmf_reader.h"

namespace kel::re::testing {

struct SampleValues {
    std::map<std::string, kel::rt::ExprValue> values = {
        {"FlrLine1", "Acme Student Lending"}, {"FlrLine2", "12-3456789"}, {"FlrLine3", ""},
        {"ReportQuery", "All Pending Forms"}, {"ReportRunDate", 80000}, {"ReportRunTime", 4500001},
        {"PageBarcode", "KEL1098E"}, {"FORM1098E:RcpTIN", "123-45-6789"},
        {"CurrentRcp:PrintLine1", "Jane Q Public"}, {"CurrentRcp:PrintLine2", "12 Elm St"},
        {"CurrentRcp:PrintLine3", "Springfield, IL 62701"}, {"CurrentRcp:PrintLine4", ""},
        {"FORM1098E:RcpAccount", "ACCT-1"}, {"DisplayStatus", "Pending"}, {"TypeOfCorrection", ""},
        {"FORM1098E:DateLastEdit", 0}, {"FORM1098E:TimeLastEdit", 0}, {"FORM1098E:FilerDept", "LOANS"},
        {"FORM1098E:FormCategory", "CAT"}, {"FORM1098E:FormSource", "KEYED"},
        {"FORM1098E:Box1Amt", kel::rt::Decimal::parse("1234.56")}, {"FORM1098E:Box2Chk", 1},
        {"TotalFormCount", 0}, {"TotalForBox_1", kel::rt::Decimal::parse("0.00")}, {"TotalForBox_20", 0},
        {"TotalForBox_16", 0}, {"FieldName", ""}, {"Message", ""}, {"GLO:CustomNote", ""},
    };
    kel::rt::FunctionResolver resolver{[this](std::string_view name) -> std::optional<kel::rt::ExprValue> {
        auto it = values.find(std::string(name));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }};
};

inline std::vector<nlohmann::json> readBandLog(const std::string& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The control texts of one band-log line, by label.
inline std::map<std::string, std::string> textsOf(const nlohmann::json& entry) {
    std::map<std::string, std::string> out;
    for (const auto& c : entry["controls"]) out[c["label"].get<std::string>()] = c["text"].get<std::string>();
    return out;
}

// Every text of a page image, in record order, as UTF-8.
inline std::vector<std::string> pageTexts(const std::string& path) {
    return kel::re::pageTexts(kel::re::readWmfFile(path));
}

inline std::string tempDir(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("kel-e2-test-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

// A printed report of `rows` detail rows "ROW-1" ... (eleven on the first page, 30 rows make three
// pages), its pages in <dir>/pages and its band log in <dir>/bandlog.jsonl; the folder goes with it.
// landscape: the paper turned (pages 11 x 8.5 inches).
struct PrintedReport {
    std::string dir;
    SampleValues sample;
    std::unique_ptr<kel::re::Report> report;
    PrintedReport(const std::string& name, int rows, bool landscape = false) : dir(tempDir(name)) {
        report = kel::re::Report::open("KelRpt$KelRpt002", "P1$REPORT");
        report->setLandscape(landscape);
        report->setResolver(&sample.resolver);
        report->setPageFolder(dir + "/pages");
        report->setBandLog(dir + "/bandlog.jsonl");
        for (int i = 1; i <= rows; ++i) {
            sample.values["FORM1098E:RcpAccount"] = "ROW-" + std::to_string(i);
            report->printBand("?DETAILBAND");
        }
        report->endReport();
    }
    PrintedReport(const PrintedReport&) = delete;
    PrintedReport& operator=(const PrintedReport&) = delete;
    ~PrintedReport() {
        report.reset();
        std::filesystem::remove_all(dir);
    }
};

}  // namespace kel::re::testing
