#include "platform/reportengine/layout_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include <unistd.h>

#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/reportengine/report.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"

namespace kel::re {
namespace {

// Ink that merely touches is no overlap: a tolerance of two page units (1/500 inch).
constexpr double kTolerance = 2.0;
// Less than this between two texts of one line (page units; a blank of 8 points is about 30).
constexpr double kMinimumGap = 12.0;
// A check box stands a blank's width from the text beside it and two points from the lines above
// and below (closer, it reads as touching them).
constexpr double kCheckBoxSpace = 20.0;
constexpr double kCheckBoxLead = 20.0;
// A value this far after its caption (half an inch), and this close before the next one, is read
// with the next one.
constexpr double kFarFromCaption = 500.0;
constexpr double kNearCaption = 150.0;
// A value within two blanks of its caption (of an 8-point font) reads with it, however near the
// next caption stands ("Ch 3: WV Ch 4:"): the colon leads the eye to what follows it.
constexpr double kBesideCaption = 60.0;
// Closer than this to a vertical rule beside it, a text touches the rule (a hundredth of an inch).
constexpr double kRuleGap = 10.0;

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
    const std::string name = rt::upperAscii(use.substr(use.find(':') == std::string::npos ? 0 : use.find(':') + 1));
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
    std::vector<std::size_t> ends;  // where each letter ends (UTF-8)
    for (std::size_t i = 1; i <= full.size(); ++i)
        if (i == full.size() || (static_cast<unsigned char>(full[i]) & 0xC0) != 0x80) ends.push_back(i);
    std::size_t lo = 0, hi = ends.size();
    while (lo < hi) {  // the most letters whose ink fits
        const std::size_t mid = (lo + hi + 1) / 2;
        if (inkWidth(c.font, full.substr(0, ends[mid - 1])) <= c.width) lo = mid;
        else hi = mid - 1;
    }
    std::string out = full.substr(0, lo == 0 ? 0 : ends[lo - 1]);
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

// `text` repeated, as many whole letters of it as `bytes` bytes hold (a field of that size holds
// no more; the texts are UTF-8).
std::string firstLetters(const std::string& text, std::size_t bytes) {
    std::string out;
    for (std::size_t i = 0;; ++i) {
        std::size_t n = 1;  // the letter's bytes
        while ((static_cast<unsigned char>(text[(i + n) % text.size()]) & 0xC0) == 0x80) ++n;
        if (out.size() + n > bytes) break;
        for (std::size_t k = 0; k < n; ++k) out += text[(i + k) % text.size()];
        i += n - 1;
    }
    return out;
}

// The long values of real data (payroll imports in upper case): a company name of 40 characters,
// a street line of 35, an account number of 20 (each as much as the field holds), and accented capitals and marks below the line in
// every other text field, so that what rises above or hangs below the capitals is seen.
std::string longText(const Control& c, std::size_t chars) {
    const std::string name = rt::upperAscii(c.use.empty() ? c.label : c.use);
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    const char* text = "JOSÉ GONÇALVES-PEÑA, QUÅRTÜ ";
    if (has("ACCOUNT") || has("ACCT") || has("CONTROLNO")) text = "ACCT-2024-0098765432";
    else if (has("ADD") || has("STREET") || (has("PRINTLINE") && !has("PRINTLINE1"))) text = "1200 AVENIDA DE LA CONSTITUCIÓN #45";
    else if (has("NAME") || has("FLRLINE") || has("PRINTLINE1") || has("HEADER")) text = "ÉTABLISSEMENTS PEÑA-MÜLLER & FILS, LTÉE.";
    return firstLetters(text, chars);
}

std::optional<rt::ExprValue> sampleOf(const Control& c, bool clipped, SampleSet set = SampleSet::Widest) {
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
            const std::size_t chars = static_cast<std::size_t>(std::max(p.width(), 1));
            const std::string full = set == SampleSet::Long && !holdsDigits(c.use) ? longText(c, chars) : widestText(c, chars);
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

// A caption: a text that ends with a colon or an equals sign ("Box 1:", "Q1 (Jan - Mar) =").
bool isCaption(const std::string& s) {
    const std::size_t end = s.find_last_not_of(' ');
    return end != std::string::npos && (s[end] == ':' || s[end] == '=');
}

// A caption followed by its description on one text ("Box 1: Gross distribution").
bool startsCaption(const std::string& s) {
    const std::size_t colon = s.find(": ");
    return colon != std::string::npos && colon > 0 && colon <= 8;
}

bool sameLine(const DrawnText& a, const DrawnText& b) { return overlap(a.top, a.bottom, b.top, b.bottom); }

// A value between two captions of one line reads with the caption nearer to it: a value that
// stands far after its own caption and close before the next one ("Code D:        4,049.00 Code E:"),
// or nearer the next one than its own, is read as the next caption's.
std::vector<std::string> captionFaults(const PageDrawing& d) {
    std::vector<std::string> faults;
    auto nextRight = [&](const DrawnText& a) -> const DrawnText* {
        const DrawnText* best = nullptr;
        for (const DrawnText& t : d.texts)
            if (&t != &a && sameLine(a, t) && t.left >= a.right - kTolerance && (!best || t.left < best->left)) best = &t;
        return best;
    };
    for (const DrawnText& caption : d.texts) {
        if (!isCaption(caption.text)) continue;
        const DrawnText* value = nextRight(caption);
        if (!value || isCaption(value->text)) continue;
        const DrawnText* next = nextRight(*value);
        if (!next || !(isCaption(next->text) || startsCaption(next->text))) continue;
        const double own = value->left - caption.right, other = next->left - value->right;
        // A rule or a frame's edge (a check box among them) between two texts parts them.
        auto parted = [&](const DrawnText& a, const DrawnText& b) {
            auto between = [&](double x) { return x >= a.right - kTolerance && x <= b.left + kTolerance; };
            return std::any_of(d.lines.begin(), d.lines.end(),
                               [&](const DrawnSegment& l) {
                                   return std::fabs(l.x1 - l.x2) < 0.5 && between(l.x1) &&
                                          overlap(std::min(l.y1, l.y2), std::max(l.y1, l.y2), a.top, a.bottom);
                               }) ||
                   std::any_of(d.frames.begin(), d.frames.end(), [&](const DrawnFrame& f) {
                       return overlap(f.top, f.bottom, a.top, a.bottom) && (between(f.left) || between(f.right));
                   });
        };
        if (parted(caption, *value)) continue;
        const bool ruled = parted(*value, *next);
        // Far from its caption and close before the next one; or, even at its widest, nearer the
        // next caption than its own (a shorter value of a right-aligned column only drifts further
        // from its own caption: "1:      1,234.56 2:").
        const bool far = own > kFarFromCaption && own > 4 * other;
        const bool nearer = own > kBesideCaption && other < own;
        if (!ruled && other < kNearCaption && (far || nearer))
            faults.push_back(quoted(value->text) + " reads with " + quoted(next->text) + " (" + std::to_string(static_cast<int>(other)) +
                             " after it) rather than with its own caption " + quoted(caption.text) + " (" +
                             std::to_string(static_cast<int>(own)) + " before it)");
    }
    return faults;
}

bool printsText(const Control& c) {
    return !c.hidden && (c.kind == ControlKind::Text || c.kind == ControlKind::String) && !(c.kind == ControlKind::Text && c.text.empty());
}

// Across which part of its frame a control's text lies: a static text as wide as its ink, placed
// by its alignment; a field across its whole frame (its value may fill it).
std::pair<double, double> inkSpan(const Control& c) {
    if (c.kind != ControlKind::Text || c.height >= 2 * (c.font.size * 1000 * 115 / (72 * 100))) return {c.x, c.x + c.width};
    const double w = std::min<double>(inkWidth(c.font, c.text), c.width);
    if (c.align == Align::Right) return {c.x + c.width - w, c.x + c.width};
    if (c.align == Align::Center) return {c.x + (c.width - w) / 2, c.x + (c.width + w) / 2};
    return {c.x, c.x + w};
}

std::string nameOf(const Control& c) { return c.label.empty() ? quoted(c.text) : c.label; }

// A text whose ink ends less than a hundredth of an inch before a vertical rule beside it (or
// begins as close after one) reads as touching the rule ("3,204,170.85|15a:").
std::vector<std::string> ruleGapFaults(const PageDrawing& d) {
    std::vector<std::string> faults;
    for (const DrawnText& t : d.texts)
        for (const DrawnSegment& s : d.lines) {
            if (std::fabs(s.x1 - s.x2) >= 0.5 || !overlap(std::min(s.y1, s.y2), std::max(s.y1, s.y2), t.top, t.bottom) || crosses(s, t)) continue;
            const double gap = s.x1 >= t.right - kTolerance ? s.x1 - t.right : s.x1 <= t.left + kTolerance ? t.left - s.x1 : kRuleGap;
            if (gap < kRuleGap)
                faults.push_back(quoted(t.text) + " touches the rule at " + std::to_string(static_cast<int>(s.x1)) + " (" +
                                 std::to_string(static_cast<int>(std::max(gap, 0.0))) + " from it)");
        }
    return faults;
}

// What the layout itself says wrong, before anything prints: a body that reaches into the page
// header or footer (its last band prints over the footer's lines), a header or footer past the
// page, and two texts of one band stacked closer than a line of the upper one's font (capitals
// and descenders: the lines touch).
std::vector<std::string> geometryFaults(const ReportLayout& r) {
    std::vector<std::string> faults;
    const Rect body = r.body;
    auto span = [](int a, int b) { return std::to_string(a) + " to " + std::to_string(b); };
    auto placed = [](const Band& b) { return !b.controls.empty(); };
    if (placed(r.header) && r.header.y < body.y + body.height && body.y < r.header.y + r.header.height)
        faults.push_back("the body (" + span(body.y, body.y + body.height) + ") overlaps the page header (" +
                         span(r.header.y, r.header.y + r.header.height) + ")");
    if (placed(r.footer) && r.footer.y < body.y + body.height && body.y < r.footer.y + r.footer.height)
        faults.push_back("the body (" + span(body.y, body.y + body.height) + ") runs into the page footer (" +
                         span(r.footer.y, r.footer.y + r.footer.height) + ")");
    for (const Band* b : {&r.header, &r.footer}) {
        if (!placed(*b)) continue;
        if (b->x + b->width > r.pageWidth() || b->y + b->height > r.pageHeight())
            faults.push_back(b->label + " (" + span(b->x, b->x + b->width) + ", " + span(b->y, b->y + b->height) + ") runs past the page (" +
                             std::to_string(r.pageWidth()) + " x " + std::to_string(r.pageHeight()) + ")");
    }
    std::vector<const Band*> bands = {&r.header, &r.footer};
    for (const Band& b : r.bands) bands.push_back(&b);
    // Nothing past a band's right edge (and so past the page): a field's frame, or a static
    // text's ink (a field shows its value within its frame).
    for (const Band* b : bands) {
        const int left = b == &r.header || b == &r.footer ? b->x : r.body.x;
        for (const Control& c : b->controls) {
            if (c.hidden || (c.kind == ControlKind::Text && c.text.empty())) continue;
            double right = c.kind == ControlKind::Line ? std::max(c.x, c.x + c.width) : c.x + c.width;
            if (c.kind == ControlKind::Text && c.align == Align::Left) right = std::max(right, c.x + inkWidth(c.font, c.text));
            if (right > b->width + kTolerance)
                faults.push_back(b->label + ": " + nameOf(c) + " runs past the band's right edge (to " + std::to_string(static_cast<int>(right)) +
                                 " of " + std::to_string(b->width) + (left + right > r.pageWidth() ? ", past the page's edge" : "") + ")");
        }
    }
    for (const Band* b : bands)
        for (std::size_t i = 0; i < b->controls.size(); ++i)
            for (std::size_t j = 0; j < b->controls.size(); ++j) {
                const Control &upper = b->controls[i], &lower = b->controls[j];
                if (i == j || !printsText(upper) || !printsText(lower) || lower.y <= upper.y) continue;
                // Closer than half a line they are one line, and the drawn texts say whether they meet.
                const int pitch = lower.y - upper.y, line = upper.font.size * 1000 * 93 / (72 * 100);
                if (pitch >= line || pitch < line / 2) continue;
                const auto [a0, a1] = inkSpan(upper);
                const auto [b0, b1] = inkSpan(lower);
                if (overlap(a0, a1, b0, b1))
                    faults.push_back(b->label + ": " + nameOf(lower) + " stands " + std::to_string(pitch) + " below " + nameOf(upper) +
                                     ", less than a line of its " + std::to_string(upper.font.size) + "-point font (" +
                                     std::to_string(line) + ")");
            }
    return faults;
}

// A static text (a caption) whose ink is wider than its own frame: the page cuts it at the
// frame's edges. A text of several lines wraps and is left out.
std::vector<std::string> captionWidthFaults(const ReportLayout& r) {
    std::vector<std::string> faults;
    std::vector<const Band*> bands = {&r.header, &r.footer};
    for (const Band& b : r.bands) bands.push_back(&b);
    for (const Band* b : bands)
        for (const Control& c : b->controls) {
            if (!printsText(c) || c.kind != ControlKind::Text || c.height >= 2 * (c.font.size * 1000 * 115 / (72 * 100))) continue;
            const double ink = inkWidth(c.font, c.text);
            if (ink > c.width + kTolerance)
                faults.push_back(b->label + ": " + nameOf(c) + " is cut at its frame (its text " + std::to_string(static_cast<int>(ink)) +
                                 " wide in a frame of " + std::to_string(c.width) + ")");
        }
    return faults;
}

// A text past the right end of its band's closing rule (a horizontal line across most of the band):
// the rule and the frames above it bound the band's columns. `top` is where the band prints on
// the page, `left` the body's left edge.
std::vector<std::string> closingRuleFaults(const Band& band, const PageDrawing& d, double left, double top) {
    std::vector<std::string> faults;
    double ruleLeft = 0, ruleRight = -1;  // the rule's ends, in the band
    for (const Control& c : band.controls) {
        if (c.kind != ControlKind::Line || c.hidden || c.height != 0 || std::abs(c.width) * 4 < band.width * 3) continue;
        ruleLeft = std::min(c.x, c.x + c.width), ruleRight = std::max(c.x, c.x + c.width);
    }
    if (ruleRight < 0) return faults;
    for (const DrawnText& t : d.texts) {
        if (t.top < top - kTolerance || t.bottom > top + band.height + kTolerance) continue;
        if (t.right > left + ruleRight + kTolerance)
            faults.push_back(quoted(t.text) + " runs past the band's closing rule (its ink from " + std::to_string(static_cast<int>(t.left - left)) +
                             " to " + std::to_string(static_cast<int>(t.right - left)) + ", the rule from " + std::to_string(static_cast<int>(ruleLeft)) +
                             " to " + std::to_string(static_cast<int>(ruleRight)) + ")");
    }
    return faults;
}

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
            else if (overlap(b->left - kCheckBoxSpace, b->right + kCheckBoxSpace, t.left, t.right) &&
                     overlap(b->top - kCheckBoxLead, b->bottom + kCheckBoxLead, t.top, t.bottom))
                faults.push_back(quoted(t.text) + " touches a check box at (" + std::to_string(static_cast<int>(b->left)) + ", " +
                                 std::to_string(static_cast<int>(b->top)) + ")");
    for (const std::string& f : ruleGapFaults(d)) faults.push_back(f);
    for (const std::string& f : captionFaults(d)) faults.push_back(f);
    return faults;
}

std::vector<std::string> CheckLayout(const ReportLayout& layout, const std::set<std::string>& clipped, SampleSet set) {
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
            if (auto v = sampleOf(c, clipped.count(c.label) > 0, set); v && !c.use.empty()) samples.add(c.use, *v);
        }
    };
    prepare(shown.header);
    prepare(shown.footer);
    for (Band& b : shown.bands) prepare(b);

    std::vector<std::string> faults;
    const std::string where = layout.module + " " + layout.label + " ";
    for (const std::string& f : geometryFaults(shown)) faults.push_back(where + f);
    for (const std::string& f : captionWidthFaults(shown)) faults.push_back(where + f);
    // A scratch folder of the run (a signal that ends it takes the folder too), a folder per band in it.
    const fs::path folder = kel::os::makeScratchFolder("kelrpt-layoutcheck-");
    struct Cleanup {
        std::string p;
        ~Cleanup() {
            (void)kel::os::env().removeTree(p);
            kel::os::forgetScratchFolder(p);
        }
    } cleanup{folder.string()};
    // One band per report, so that every fault names its band (the header and footer with the
    // first band).
    bool first = true;
    for (const Band& band : shown.bands) {
        if (band.kind == BandKind::PageBreak) continue;
        ReportLayout one = shown;
        one.bands = {band};
        one.bands[0].keepWithNext.clear();  // alone in its report: nothing to keep with
        if (!first) {
            one.header.controls.clear();
            one.footer.controls.clear();
        }
        const fs::path sub = folder / band.label.substr(band.label.find_first_not_of('?'));
        if (const int err = kel::os::env().makeFolders(sub.string()); err != 0)
            throw kel::Error("layout check: cannot create " + sub.string() + ": " + std::strerror(err));
        {
            Report report(one);
            report.setResolver(&samples);
            report.setPageFolder(sub.string());
            for (const Control& c : band.controls)
                if (auto v = sampleOf(c, clipped.count(c.label) > 0, set); v && !c.label.empty() && c.kind == ControlKind::String)
                    report.setValue(c.label, *v);
            report.printBand(band.label);
            const PageQueue& pages = report.endReport();
            for (const std::string& page : pages.files) {
                const PageDrawing drawing = measurePage(readWmfFile(page));
                for (const std::string& f : DrawingFaults(drawing))
                    faults.push_back(where + (first ? "?PAGEHEADER/" : "") + band.label + ": " + f);
                if (page == pages.files.front())
                    for (const std::string& f : closingRuleFaults(band, drawing, one.body.x, one.body.y))
                        faults.push_back(where + band.label + ": " + f);
            }
            report.close();
        }
        first = false;
    }
    return faults;
}

}  // namespace kel::re
