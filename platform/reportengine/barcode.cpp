/*
 * Turns a text into Code 39 bars by walking each character's nine elements, with the running
 * module count as the next left edge.
 */
#include "platform/reportengine/barcode.h"

#include <string>

#include "platform/runtime/code39.h"

namespace kel::re {

Code39 code39(std::string_view text) {
    Code39 out;
    for (char c : rt::code39Text(text)) {
        const char* elements = rt::code39Pattern(c);
        for (int i = 0; i < 9; ++i) {
            const int w = elements[i] == 'w' ? 3 : 1;
            // Odd elements are spaces and only advance the position.
            if (i % 2 == 0) out.bars.push_back(Bar{out.modules, w});
            out.modules += w;
        }
        out.modules += 1;  // the narrow gap between characters
    }
    // No gap follows the last character.
    out.modules -= 1;
    return out;
}

}  // namespace kel::re
