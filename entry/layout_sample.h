#pragma once
// A report layout printed with sample values, for the eye and for tests (kelrpt layout render,
// kelrpt_layout_render in include/kelrpt.h): texts show their bound name, numbers 1234.56, dates
// and times a fixed day and clock, so the output does not change from run to run.
#include <ostream>
#include <string>

namespace kel::entry {

// Prints layout `label` of module `module` into folder `out` with the first detail band `rows`
// times and every other band once, in layout order; writes a PNG of each page at `dpi` and the
// band log `bandLog`, and puts each page image's path, its PNG's and the band log's on `paths`,
// one a line. kel::Error for a layout that is not there.
void RenderLayoutSample(const std::string& module, const std::string& label, const std::string& out,
                        const std::string& bandLog, int rows, double dpi, std::ostream& paths);

}  // namespace kel::entry
