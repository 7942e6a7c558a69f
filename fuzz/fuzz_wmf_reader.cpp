// Any bytes given to the page reader must end in a page or a WmfError: never a crash, a read
// out of bounds or undefined behaviour. Whatever it accepts, the accessors the player relies on
// must answer without throwing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/runtime/text.h"
#include "platform/reportengine/wmf_reader.h"

using namespace kel::re;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WmfPage page;
    try {
        page = readWmf(std::span<const std::uint8_t>(data, size), "fuzz");
    } catch (const WmfError&) {
        return 0;
    }
    if (page.records.empty() || page.records.back().function != wmf::META_EOF || page.inch == 0) std::abort();
    std::uint32_t sink = 0;
    for (const WmfRecord& r : page.records) {
        for (std::size_t i = 0; i < r.words(); ++i) sink += r.u16(i);
        switch (r.function) {
            case wmf::META_EXTTEXTOUT:
            case wmf::META_TEXTOUT: {
                const std::string text = recordText(r);
                const auto [x, y] = recordTextPoint(r);
                sink += static_cast<std::uint32_t>(text.size() + x + y);
                break;
            }
            case wmf::META_STRETCHDIB:
            case wmf::META_DIBSTRETCHBLT:
            case wmf::META_DIBBITBLT: {
                bool present = false;
                const WmfDib dib = recordDib(r, &present);
                if (present && dib.supported) {
                    if (dib.bits.size() != dib.stride * static_cast<std::size_t>(dib.height)) std::abort();
                    for (std::uint8_t b : dib.bits) sink += b;
                    for (std::uint8_t b : dib.palette) sink += b;
                }
                break;
            }
            default:
                break;
        }
    }
    // Every text read in the character set of its font is valid UTF-8.
    for (const std::string& text : pageTexts(page)) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t start = at;
            if (kel::rt::nextCodePoint(text, at) == 0xFFFD && text.compare(start, at - start, "\xEF\xBF\xBD") != 0) std::abort();
        }
        sink += static_cast<std::uint32_t>(text.size());
    }
    volatile std::uint32_t keep = sink;
    (void)keep;
    return 0;
}
