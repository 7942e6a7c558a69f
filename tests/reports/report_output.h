#pragma once
// A report run's outputs as the report tests set them up and read them: the PDF, spool and
// preview folders and the band log in the test's own folder; the bands a report printed (page,
// label, the texts of its controls) and the ids of the prompts it showed.
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/dict/globals.h"
#include "platform/preview/preview.h"
#include "platform/reportengine/bandlog.h"
#include "platform/ui/ui.h"

namespace kel::test {

// The PDF folder (dir/pdf/), the printer's spool folder and the previewer's PNGs (dir/spool,
// dir/preview) and the process band log (dir/bands.jsonl, returned) of the reports that run next.
inline std::string useOutputFolders(const std::filesystem::path& dir) {
    dict::FilePath::DefaultPathPDF = (dir / "pdf").string() + "/";
    preview::Settings s;
    s.spoolFolder = (dir / "spool").string();
    s.previewFolder = (dir / "preview").string();
    preview::setSettings(s);
    const std::string bandLog = (dir / "bands.jsonl").string();
    re::setProcessBandLog(bandLog);
    return bandLog;
}

// One band of the band log: its page, label and the texts of its controls by label.
struct Band {
    int page = 0;
    std::string band;
    std::map<std::string, std::string> text;
    bool repeated = false;  // a heading drawn again atop a continuation page
};

// The bands of the band log at `path` in print order; `bodyOnly` leaves out the page header and
// footer.
inline std::vector<Band> readBands(const std::string& path, bool bodyOnly = false) {
    std::vector<Band> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        auto j = nlohmann::json::parse(line);
        Band b;
        b.page = j.value("page", 0);
        b.band = j["band"];
        b.repeated = j.value("repeated", false);
        if (bodyOnly && (b.band == "?PAGEHEADER" || b.band == "?PAGEFOOTER")) continue;
        for (auto& c : j["controls"]) b.text[c["label"]] = c["text"];
        out.push_back(b);
    }
    return out;
}

// The bands of `all` with this label that the report printed, in order (headings drawn again
// atop continuation pages left out).
inline std::vector<Band> only(const std::vector<Band>& all, const std::string& label) {
    std::vector<Band> out;
    for (const Band& b : all)
        if (b.band == label && !b.repeated) out.push_back(b);
    return out;
}

// The ids of the prompts shown, in order (progress windows left out).
inline std::vector<std::string> promptIds(const ui::Transcript& transcript) {
    std::vector<std::string> ids;
    for (const std::string& l : transcript.lines()) {
        auto j = nlohmann::json::parse(l);
        if (j.value("kind", "").rfind("progress", 0) != 0) ids.push_back(j.value("id", ""));
    }
    return ids;
}

}  // namespace kel::test
