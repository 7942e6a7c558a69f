#include "platform/reportengine/layout_check.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include <unistd.h>

#include "platform/reportengine/report.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/runtime/picture.h"

namespace kel::re {
namespace {

// Ink that merely touches is no overlap: a tolerance of two page units (1/500 inch).
constexpr double kTolerance = 2.0;
// Less than this between two texts of one line (page units; a blank of 8 points is about 30).
constexpr double kMinimumGap = 12.0;

bool overlap(double a0, double a1, double b0, double b1) { return a0 < b1 - kTolerance && b0 < a1 - kTolerance; }

bool overlaps(const DrawnText& a, const DrawnText& b) {
    return overlap(a.left, a.right, b.left, b.right) && overlap(a.top, a.bottom, b.top, b.bottom);
}

// Two texts of one line with less than a blank's width between them read as one ("1 of31").
bool runTogether(const DrawnText& a, const DrawnText& b) {
    if (!overlap(a.top, a.bottom, b.top, b.bottom)) return false;
    const double gap = a.right <= b.left ? b.left - a.right : b.right <= a.left ? a.left - b.right : -1;
    return gap >= 0 && gap < kMinimumGap;
}

// A straight horizontal or vertical line through the text's ink (other lines are ignored).
bool crosses(const DrawnSegment& s, const DrawnText& t) {
    if (std::fabs(s.y1 - s.y2) < 0.5) {
        const double y = s.y1;
        return y > t.top + kTolerance && y < t.bottom - kTolerance && overlap(std::min(s.x1, s.x2), std::max(s.x1, s.x2), t.left, t.right);
    }
    if (std::fabs(s.x1 - s.x2) < 0.5) {
        const double x = s.x1;
        return x > t.left + kTolerance && x < t.right - kTolerance && overlap(std::min(s.y1, s.y2), std::max(s.y1, s.y2), t.top, t.bottom);
    }
    return false;
}

bool inside(double v, double lo, double hi) { return v >= lo - kTolerance && v <= hi + kTolerance; }

// Partly inside the frame: the ink meets its interior but does not lie within it.
bool straddles(const DrawnFrame& f, const DrawnText& t) {
    const bool meets = overlap(f.left, f.right, t.left, t.right) && overlap(f.top, f.bottom, t.top, t.bottom);
    const bool within = inside(t.left, f.left, f.right) && inside(t.right, f.left, f.right) && inside(t.top, f.top, f.bottom) &&
                        inside(t.bottom, f.top, f.bottom);
    return meets && !within;
}

// A check box: a small square frame (at most a quarter of an inch).
bool checkBox(const DrawnFrame& f) {
    const double w = f.right - f.left, h = f.bottom - f.top;
    return w > 0 && h > 0 && w <= 250 && h <= 250 && std::fabs(w - h) < 2;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The widest a number picture shows: the value of most digits that does not overflow it - an
// amount (a picture with decimals) negative where the picture shows a sign, a count positive.
rt::Decimal widestNumber(const std::string& picture) {
    rt::Decimal best;
    std::size_t bestWidth = 0;
    const bool amount = picture.find('.') != std::string::npos;
    for (int digits = 1; digits <= 30; ++digits) {
        bool any = false;
        for (const char* sign : {amount ? "-" : "", ""}) {
            const rt::Decimal v = rt::Decimal::parse(std::string(sign) + std::string(static_cast<std::size_t>(digits), '9') + ".99");
            std::string out = rt::formatPicture(picture, v);
            if (out.find('#') != std::string::npos) continue;
            out.erase(0, std::min(out.size(), out.find_first_not_of(' ')));
            if (out.size() > bestWidth) bestWidth = out.size(), best = v;
            any = true;
            break;
        }
        if (!any) break;
    }
    return best;
}

// The ink width of a text in `font`, drawn as the engine draws it.
double inkWidth(const Font& font, const std::string& text) {
    if (text.empty()) return 0;
    WmfWriter w(20000, 2000);
    w.text(WmfBox{0, 0, 20000, 2000}, text, WmfFont::fromPoints(font.name, font.size, font.weight, font.italic), TextAlign::Left);
    const std::vector<std::uint8_t> bytes = w.bytes();
    const PageDrawing d = measurePage(readWmf(bytes, "measure"));
    double right = 0;
    for (const DrawnText& t : d.texts) right = std::max(right, t.right);
    return right;
}

// As much of a long sample text as fits `c`'s width.
std::string fittingText(const Control& c, std::size_t maxChars) {
    static const std::string kSample = "Sample Wide Text Mwmw 0123456789 ";
    std::string full;
    while (full.size() < maxChars) full += kSample;
    full.resize(maxChars);
    std::size_t lo = 0, hi = full.size();
    while (lo < hi) {  // the longest prefix whose ink fits
        const std::size_t mid = (lo + hi + 1) / 2;
        if (inkWidth(c.font, full.substr(0, mid)) <= c.width) lo = mid;
        else hi = mid - 1;
    }
    std::string out = full.substr(0, lo);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::optional<rt::ExprValue> sampleOf(const Control& c) {
    if (c.kind == ControlKind::Check) return rt::ExprValue(1);
    if (c.kind == ControlKind::Barcode) return rt::ExprValue("KEL0001");
    if (c.kind == ControlKind::Image) return rt::ExprValue("");
    if (c.kind != ControlKind::String || c.picture.empty()) return std::nullopt;
    const rt::Picture p = rt::Picture::parse(c.picture);
    switch (p.kind()) {
        case rt::PictureKind::Number: return rt::ExprValue(widestNumber(c.picture));
        case rt::PictureKind::Date: return rt::ExprValue(rt::Decimal(80354));   // 12/28/2020
        case rt::PictureKind::Time: return rt::ExprValue(rt::Decimal(8280001)); // 11:00 PM
        case rt::PictureKind::Pattern: return rt::ExprValue(rt::Decimal(999999999));
        case rt::PictureKind::String: {
            std::size_t width = 0;
            for (char ch : c.picture)
                if (ch >= '0' && ch <= '9') width = width * 10 + static_cast<std::size_t>(ch - '0');
            return rt::ExprValue(fittingText(c, std::max<std::size_t>(width, 1)));
        }
    }
    return std::nullopt;
}

// Bound names resolve to the sample of the first control that names them.
class Samples : public rt::NameResolver {
public:
    std::optional<rt::ExprValue> resolve(std::string_view name) const override {
        auto it = values_.find(std::string(name));
        if (it == values_.end()) return rt::ExprValue(std::string());
        return it->second;
    }
    void add(const std::string& name, rt::ExprValue v) { values_.emplace(name, std::move(v)); }

private:
    std::map<std::string, rt::ExprValue> values_;
};

}  // namespace

std::vector<std::string> DrawingFaults(const PageDrawing& d) {
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < d.texts.size(); ++i)
        for (std::size_t j = i + 1; j < d.texts.size(); ++j)
            if (overlaps(d.texts[i], d.texts[j]))
                faults.push_back(quoted(d.texts[i].text) + " overlaps " + quoted(d.texts[j].text));
            else if (runTogether(d.texts[i], d.texts[j]))
                faults.push_back(quoted(d.texts[i].text) + " runs into " + quoted(d.texts[j].text));
    for (const DrawnText& t : d.texts) {
        for (const DrawnSegment& s : d.lines)
            if (crosses(s, t))
                faults.push_back("a line crosses " + quoted(t.text) + " (line (" + std::to_string(static_cast<int>(s.x1)) + ", " +
                                 std::to_string(static_cast<int>(s.y1)) + ")-(" + std::to_string(static_cast<int>(s.x2)) + ", " +
                                 std::to_string(static_cast<int>(s.y2)) + "), text from (" + std::to_string(static_cast<int>(t.left)) +
                                 ", " + std::to_string(static_cast<int>(t.top)) + ") to (" + std::to_string(static_cast<int>(t.right)) +
                                 ", " + std::to_string(static_cast<int>(t.bottom)) + "))");
        for (const DrawnFrame& f : d.frames)
            if (!checkBox(f) && straddles(f, t))
                faults.push_back(quoted(t.text) + " runs out of its frame (" + std::to_string(static_cast<int>(t.left)) + ", " +
                                 std::to_string(static_cast<int>(t.top)) + ")-(" + std::to_string(static_cast<int>(t.right)) + ", " +
                                 std::to_string(static_cast<int>(t.bottom)) + ") in (" + std::to_string(static_cast<int>(f.left)) +
                                 ", " + std::to_string(static_cast<int>(f.top)) + ")-(" + std::to_string(static_cast<int>(f.right)) +
                                 ", " + std::to_string(static_cast<int>(f.bottom)) + ")");
    }
    std::vector<const DrawnFrame*> boxes;
    for (const DrawnFrame& f : d.frames)
        if (checkBox(f)) boxes.push_back(&f);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const DrawnFrame &a = *boxes[i], &b = *boxes[j];
            if (a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom)
                faults.push_back("two check boxes touch at (" + std::to_string(static_cast<int>(a.left)) + ", " +
                                 std::to_string(static_cast<int>(a.top)) + ")");
        }
    for (const DrawnText& t : d.texts)
        for (const DrawnFrame* b : boxes)
            if (overlap(b->left, b->right, t.left, t.right) && overlap(b->top, b->bottom, t.top, t.bottom))
                faults.push_back(quoted(t.text) + " overlaps a check box");
    return faults;
}

std::vector<std::string> CheckLayout(const ReportLayout& layout) {
    namespace fs = std::filesystem;
    ReportLayout shown = layout;
    Samples samples;
    auto prepare = [&](Band& band) {
        // A hidden control is shown (a report may show it), unless a shown one stands in its place:
        // then the two are alternatives, printed one at a time.
        for (Control& c : band.controls) {
            const bool alternative = c.hidden && std::any_of(band.controls.begin(), band.controls.end(), [&](const Control& o) {
                return !o.hidden && &o != &c && o.x == c.x && o.y == c.y;
            });
            if (!alternative) c.hidden = false;
            if (c.text.find("?PP?") != std::string::npos) c.text = "9999";  // the page count the previewer writes there
            if (c.kind == ControlKind::Barcode || c.kind == ControlKind::Image) c.hidden = true;  // not looked at
            if (auto v = sampleOf(c); v && !c.use.empty()) samples.add(c.use, *v);
        }
    };
    prepare(shown.header);
    prepare(shown.footer);
    for (Band& b : shown.bands) prepare(b);

    std::vector<std::string> faults;
    const std::string where = layout.module + " " + layout.label + " ";
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path() / ("kel-layout-check-" + std::to_string(::getpid()) + "-" +
                                                         std::to_string(reinterpret_cast<std::uintptr_t>(&layout)));
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(p, e);
        }
    } cleanup{folder};
    // One band per report, so that every fault names its band (the header and footer with the
    // first band).
    bool first = true;
    for (const Band& band : shown.bands) {
        if (band.kind == BandKind::PageBreak) continue;
        ReportLayout one = shown;
        one.bands = {band};
        if (!first) {
            one.header.controls.clear();
            one.footer.controls.clear();
        }
        const fs::path sub = folder / band.label.substr(band.label.find_first_not_of('?'));
        fs::create_directories(sub);
        {
            Report report(one);
            report.setResolver(&samples);
            report.setPageFolder(sub.string());
            for (const Control& c : band.controls)
                if (auto v = sampleOf(c); v && !c.label.empty() && c.kind == ControlKind::String) report.setValue(c.label, *v);
            report.printBand(band.label);
            const PageQueue& pages = report.endReport();
            for (const std::string& page : pages.files)
                for (const std::string& f : DrawingFaults(measurePage(readWmfFile(page))))
                    faults.push_back(where + (first ? "?PAGEHEADER/" : "") + band.label + ": " + f);
            report.close();
        }
        first = false;
    }
    return faults;
}

}  // namespace kel::re
