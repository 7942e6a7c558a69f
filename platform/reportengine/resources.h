#pragma once
// The layout resources of the program, one JSON text per module, embedded at build time from
// resources/<module>.json (the kel_resources library).
//
// What callers may rely on:
// - resourceText answers the text of a module exactly as the file held it, or nothing when no such
//   module was embedded (and none was added with addResource). It never reads a file at run time.
// - addResource adds or replaces a module for this process: for hosts that load a layout file
//   named on the command line and for tests. Texts added later win over embedded ones.
// - A module may be split over several resources: "<module>" and "<module>+<part>" (files
//   resources/KelRpt$KelRpt037.json and resources/KelRpt$KelRpt037+Upload.json), so that reports
//   kept in one module can live in files of their own. resourceParts answers every resource of a
//   module, the plain name first, then the parts in name order; moduleOf answers the module a
//   resource name belongs to.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel::re {

std::optional<std::string_view> resourceText(std::string_view module);
void addResource(std::string module, std::string text);

struct ResourcePart {
    std::string name;       // "KelRpt$KelRpt037+Upload"
    std::string_view text;  // alive for the process
};
std::vector<ResourcePart> resourceParts(std::string_view module);
std::string_view moduleOf(std::string_view resource);
// The module names known to this process (parts folded into their module), sorted.
std::vector<std::string> resourceNames();

}  // namespace kel::re
