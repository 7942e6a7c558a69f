#pragma once
// The layout resources of the program, one JSON text per module, embedded at build time from
// resources/<module>.json (the kel_resources library).
//
// What callers may rely on:
// - resourceText answers the text of a module exactly as the file held it, or nothing when no such
//   module was embedded (and none was added with addResource). It never reads a file at run time.
// - addResource adds or replaces a module for this process: for hosts that load a layout file
//   named on the command line and for tests. Texts added later win over embedded ones.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kel::re {

std::optional<std::string_view> resourceText(std::string_view module);
void addResource(std::string module, std::string text);
// The module names known to this process, sorted.
std::vector<std::string> resourceNames();

}  // namespace kel::re
