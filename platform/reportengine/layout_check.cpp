#include "platform/reportengine/layout_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <unistd.h>

#include "platform/reportengine/report.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/runtime/dates.h"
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

std::string fontKey(const Font& f) {
    return f.name + "/" + std::to_string(f.size) + "/" + std::to_string(f.weight) + (f.italic ? "i" : "");
}

// Of `candidates`, the text whose ink is widest in `font` (the first of equals).
std::string widestText(const Font& font, const std::vector<std::string>& candidates) {
    std::string best;
    double bestWidth = -1;
    for (const std::string& c : candidates)
        if (const double w = inkWidth(font, c); w > bestWidth + 0.01) bestWidth = w, best = c;
    return best;
}

// The character of `set` whose run is widest in `font` (a run of ten, so that side bearings
// weigh as they do in a long value).
char widestChar(const Font& font, const std::string& set) {
    static std::map<std::string, char> cache;
    const std::string key = fontKey(font) + "|" + set;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::vector<std::string> runs;
    for (char ch : set) runs.emplace_back(10, ch);
    return cache[key] = widestText(font, runs).at(0);
}

constexpr const char* kDigits = "0123456789";
// What text values hold: upper-case letters and digits (lower case is narrower in every face the
// page player draws).
constexpr const char* kTextChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// A text field whose name says it holds digits only (and their hyphens): a U.S. TIN, SSN, EIN
// or ZIP code. A foreign TIN may hold letters.
bool holdsDigits(const std::string& use) {
    std::string name = use.substr(use.find(':') == std::string::npos ? 0 : use.find(':') + 1);
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name.find("FOREIGN") != std::string::npos) return false;
    for (const char* end : {"TIN", "SSN", "EIN", "ZIP"})
        if (name.size() >= 3 && name.compare(name.size() - 3, 3, end) == 0) return true;
    return false;
}

// The widest a number picture shows: every digit position filled with the widest digit, at the
// value of most digits that does not overflow it - an amount (a picture with decimals) negative
// where the picture shows a sign, a count positive.
rt::Decimal widestNumber(const Control& c) {
    const rt::Picture picture = rt::Picture::parse(c.picture);
    const char d = widestChar(c.font, kDigits);
    const std::string places(static_cast<std::size_t>(picture.places()), d);
    rt::Decimal best;
    std::size_t bestWidth = 0;
    const bool amount = picture.places() > 0;
    for (int digits = 1; digits <= 30; ++digits) {
        bool any = false;
        for (const char* sign : {amount ? "-" : "", ""}) {
            const rt::Decimal v =
                rt::Decimal::parse(std::string(sign) + std::string(static_cast<std::size_t>(digits), d) + (places.empty() ? "" : "." + places));
            std::string out = picture.format(v);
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

// The date or time a picture prints widest in the control's font: the 28th of every month of
// 2028, or 58 minutes 58 seconds past every hour.
rt::Decimal widestMoment(const Control& c, bool date) {
    static std::map<std::string, rt::Decimal> cache;
    const std::string key = fontKey(c.font) + "|" + c.picture;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    const rt::Picture picture = rt::Picture::parse(c.picture);
    std::vector<std::string> texts;
    std::vector<rt::Decimal> values;
    for (int i = 0; i < (date ? 12 : 24); ++i) {
        const long n = date ? rt::dayNumber(2028, i + 1, 28) : ((i * 60L + 58) * 60 + 58) * 100 + 1;
        values.emplace_back(static_cast<std::int64_t>(n));
        texts.push_back(picture.format(values.back()));
    }
    const std::string widest = widestText(c.font, texts);
    return cache[key] = values[static_cast<std::size_t>(std::find(texts.begin(), texts.end(), widest) - texts.begin())];
}

// As much of `full` as fits `c`'s width: the sample of a control whose text the layout leaves
// to its own frame (see CheckLayout).
std::string fittingText(const Control& c, const std::string& full) {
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

// A text field's widest value: every position of its picture filled with the widest character
// its values use; in a control of several lines, words of eight with a blank between, so that
// the text wraps as real text does.
std::string widestText(const Control& c, std::size_t chars) {
    const char w = widestChar(c.font, holdsDigits(c.use) ? kDigits : kTextChars);
    const int lineHeight = c.font.size * 1000 * 115 / (72 * 100);
    std::string out(chars, w);
    if (c.height >= 2 * lineHeight)
        for (std::size_t i = 8; i < out.size(); i += 9) out[i] = ' ';
    return out;
}

std::optional<rt::ExprValue> sampleOf(const Control& c, bool clipped) {
    if (c.kind == ControlKind::Check) return rt::ExprValue(1);
    if (c.kind == ControlKind::Barcode) return rt::ExprValue("KEL0001");
    if (c.kind == ControlKind::Image) return rt::ExprValue("");
    if (c.kind != ControlKind::String || c.picture.empty()) return std::nullopt;
    const rt::Picture p = rt::Picture::parse(c.picture);
    switch (p.kind()) {
        case rt::PictureKind::Number: return rt::ExprValue(widestNumber(c));
        case rt::PictureKind::Date: return rt::ExprValue(widestMoment(c, true));
        case rt::PictureKind::Time: return rt::ExprValue(widestMoment(c, false));
        case rt::PictureKind::Pattern: {
            const char d = widestChar(c.font, kDigits);
            return rt::ExprValue(rt::Decimal::parse(std::string(static_cast<std::size_t>(std::max(p.width(), 1)), d)));
        }
        case rt::PictureKind::String: {
            const std::string full = widestText(c, static_cast<std::size_t>(std::max(p.width(), 1)));
            return rt::ExprValue(clipped ? fittingText(c, full) : full);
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

std::vector<std::string> CheckLayout(const ReportLayout& layout, const std::set<std::string>& clipped) {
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
            if (auto v = sampleOf(c, clipped.count(c.label) > 0); v && !c.use.empty()) samples.add(c.use, *v);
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
                if (auto v = sampleOf(c, clipped.count(c.label) > 0); v && !c.label.empty() && c.kind == ControlKind::String)
                    report.setValue(c.label, *v);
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
