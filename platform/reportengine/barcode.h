#pragma once
// Code 39 bars for the barcode controls of a layout (the characters and their elements are
// platform/runtime's code39.h).
#include <string_view>
#include <vector>

namespace kel::re {

// The bars of `text` framed by the start and stop character '*': for each bar its left edge and
// width in modules of a narrow element, with wide elements three modules. Letters are taken in
// upper case. A character Code 39 cannot encode is a kel::Error naming it.
struct Bar {
    int left = 0, width = 0;
};
struct Code39 {
    std::vector<Bar> bars;
    int modules = 0;  // the total width, quiet zones not included
};
Code39 code39(std::string_view text);

}  // namespace kel::re
