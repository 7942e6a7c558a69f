#pragma once
// The module layout files of resources/, compiled into the kel_resources library by
// resources/embed.cmake. Each entry is a module name (the file name without ".json") and the
// file's bytes, in file-name order. Nothing here parses the texts: platform/reportengine does.
#include <span>
#include <string_view>

namespace kel::res {

struct Embedded {
    std::string_view name;
    std::string_view text;
};

std::span<const Embedded> embedded();

}  // namespace kel::res
