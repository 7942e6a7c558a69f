#pragma once
// The layout check: prints a report layout's bands with sample values at their widest and looks
// at what the pages really draw (the page player's texts measured with the real fonts through
// cairo, its lines and frames), so that a layout whose texts would overlap or run out of their
// frames is found before a user sees it.
//
//   for (const std::string& fault : kel::re::CheckLayout(kel::re::findLayout(module, label)))
//       ...  // "KelRpt$KelRpt027 P1$REPORT ?PAGEHEADER: "Box 11 is Sec 457 ..." overlaps "Box 14: Other""
//
// What callers may rely on:
// - Every band prints once (the header and footer with the first page), each control with the
//   widest value its picture can print, measured in the control's own font: a number with every
//   digit position filled with the widest digit (the largest negative amount, or positive count,
//   that does not overflow it, with its sign and separators), a date or time at its widest (the
//   widest month and hour), a pattern full of digits, a check box ticked, the page-count mark as
//   "9999"; a text field with every position of its picture filled with the widest upper-case
//   letter or digit (the widest digit where its name says it holds digits only: a TIN, SSN, EIN,
//   ZIP code), in words of eight in a control of several lines. Static texts show as they
//   stand. Hidden controls are shown too (a report may show them), except one in the place of a
//   shown control: the two are alternatives, printed one at a time.
// - The page player clips a text at its control's left and right edges; the check looks at
//   what shows. A control named in `clipped` is given only as much of its widest value as fits
//   its own width.
// - A fault is reported, one text each, when on one page of one band: the ink of two texts
//   overlaps; a line crosses a text's ink; a text lies partly inside a frame (a box) and partly
//   outside; two check boxes touch or overlap; a text comes within a blank's width beside, or two
//   points above or below, a check box; a text's ink comes within a hundredth of an inch of a
//   vertical rule beside it; or a value stands close before the next caption of its
//   line, no rule or frame between, and far after its own caption ("Code D:  ...  4,049.00
//   Code E:") or, at its widest, nearer the next caption than its own ("1:  (1,234.56) 2:"); a
//   text of a band ends past the right end of the band's closing rule (a horizontal line across
//   three quarters of the band or more). Barcodes and images are not looked at.
// - And, from the layout itself: a body that reaches into the page header or footer; a header or
//   footer past the page; a control's frame, or a static text's ink, past its band's right edge
//   (so past the page); two texts of one band stacked closer than a line of the upper one's font;
//   a static text of one line whose ink is wider than its frame (the page cuts it there).
// - A layout that cannot be printed (a bad picture value) throws as printing would.
#include <set>
#include <string>
#include <vector>

#include "platform/reportengine/layout.h"
#include "platform/reportengine/page_player.h"

namespace kel::re {

// The faults of one page's drawing, each naming the texts or frames concerned.
std::vector<std::string> DrawingFaults(const PageDrawing& drawing);

// Prints `layout` as above into a temporary folder (removed again) and answers the faults of
// every page, each prefixed with the module, the report label and the band; `clipped` holds
// control labels as above.
// Which values the fields show: the widest their pictures print, or the long values of real
// data (see above).
enum class SampleSet { Widest, Long };
std::vector<std::string> CheckLayout(const ReportLayout& layout, const std::set<std::string>& clipped = {},
                                     SampleSet set = SampleSet::Widest);

}  // namespace kel::re
