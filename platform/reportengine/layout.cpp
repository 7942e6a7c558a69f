/*
 * Turns JSON layout resources into checked report and window layouts and finds them by module and
 * label. findLayout and findWindow go through loadModule, which parses a module's parts at first
 * use, merges them and keeps the result in a catalogue guarded by a mutex. Parsing runs from
 * parseLayoutFile down through reportOf or windowOf to bands, controls and fonts, each step
 * handing on its defaults and a Where that names the place for errors. Shared windows and bands
 * are put in as JSON before they are parsed, so they pass the same checks as a module's own. A
 * fault in the layout ends the load with a LayoutError.
 */
#include "platform/reportengine/layout.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "platform/reportengine/resources.h"
#include "platform/runtime/picture.h"

namespace kel::re {
namespace {

using nlohmann::json;

// The module that holds what every module repeats: the progress window and the bands every
// report prints the same way. A module refers to them with {"shared": "<label>"}.
constexpr const char* kSharedModule = "KelRpt$KelRptShared";

// Where in the resource a value sits, for the error messages: "KelRpt$KelRpt002: P1$REPORT:
// band ?DETAILBAND: control ?FORM1098E:RCPTIN".
struct Where {
    std::string text;
    // Returns a longer copy and leaves this one as it is, so a parent's place can be reused for
    // each of its children.
    Where at(const std::string& more) const { return Where{text + ": " + more}; }
    [[noreturn]] void fail(const std::string& what) const { throw LayoutError(text + ": " + what); }
};

// Null means that the key is absent. A key written with JSON null does give a pointer, and the
// typed readers below then refuse its value instead of taking the default.
const json* member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Without a default the key is required; with one, only an absent key takes it, while a value of
// the wrong type still fails.
int intOf(const json& obj, const char* key, const Where& w, std::optional<int> def = {}) {
    const json* v = member(obj, key);
    if (!v) {
        if (def) return *def;
        w.fail(std::string("\"") + key + "\" is missing");
    }
    if (!v->is_number_integer()) w.fail(std::string("\"") + key + "\" must be a whole number");
    long long n = v->get<long long>();
    // The bound keeps later sums within an int: body.x + body.width, for instance, cannot exceed
    // 2,000,000.
    if (n < -1000000 || n > 1000000) w.fail(std::string("\"") + key + "\" is out of range");
    return static_cast<int>(n);
}

std::string strOf(const json& obj, const char* key, const Where& w, std::optional<std::string> def = {}) {
    const json* v = member(obj, key);
    if (!v) {
        if (def) return *def;
        w.fail(std::string("\"") + key + "\" is missing");
    }
    if (!v->is_string()) w.fail(std::string("\"") + key + "\" must be a text");
    return v->get<std::string>();
}

bool boolOf(const json& obj, const char* key, const Where& w, bool def) {
    const json* v = member(obj, key);
    if (!v) return def;
    if (!v->is_boolean()) w.fail(std::string("\"") + key + "\" must be true or false");
    return v->get<bool>();
}

// Refusing unknown keys reports a misspelt optional key, which would otherwise silently leave its
// default in force. It also establishes that the value is an object before its members are read.
void checkKeys(const json& obj, std::initializer_list<const char*> allowed, const Where& w) {
    if (!obj.is_object()) w.fail("must be a JSON object");
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; }))
            w.fail("unknown key \"" + it.key() + "\"");
    }
}

// Each part that is not given comes from `base`, so {"size": 10} over Arial 8 of weight 400 gives
// Arial 10 of weight 400. Without a "font" key the result is `base` unchanged.
Font fontOf(const json& obj, const Font& base, const Where& w) {
    Font f = base;
    const json* v = member(obj, "font");
    if (!v) return f;
    Where fw = w.at("font");
    checkKeys(*v, {"name", "size", "weight", "italic"}, fw);
    f.name = strOf(*v, "name", fw, base.name);
    f.size = intOf(*v, "size", fw, base.size);
    f.weight = intOf(*v, "weight", fw, base.weight);
    f.italic = boolOf(*v, "italic", fw, base.italic);
    // The checks run on the merged font, so inherited parts pass through them as well.
    const auto& known = knownFonts();
    if (std::find(known.begin(), known.end(), f.name) == known.end())
        fw.fail("unknown font \"" + f.name + "\"");
    if (f.size < 1 || f.size > 144) fw.fail("font size " + std::to_string(f.size) + " is out of range");
    if (f.weight < 100 || f.weight > 900) fw.fail("font weight " + std::to_string(f.weight) + " is out of range");
    return f;
}

ControlKind controlKindOf(const std::string& s, const Where& w) {
    static const std::map<std::string, ControlKind> kinds = {
        {"text", ControlKind::Text},   {"string", ControlKind::String}, {"line", ControlKind::Line},
        {"box", ControlKind::Box},     {"image", ControlKind::Image},   {"barcode", ControlKind::Barcode},
        {"check", ControlKind::Check}};
    auto it = kinds.find(s);
    if (it == kinds.end()) w.fail("unknown control kind \"" + s + "\"");
    return it->second;
}

Control controlOf(const json& obj, const Font& base, int bandWidth, const Where& parent, size_t index) {
    // The place is the control's number, counted from 1, until a usable label is found. This
    // happens before checkKeys so that even an unknown key is reported under the label; hence the
    // type tests on a value not yet checked.
    Where w = parent.at("control " + std::to_string(index + 1));
    if (obj.is_object() && obj.contains("label") && obj["label"].is_string() && !obj["label"].get<std::string>().empty())
        w = parent.at("control " + obj["label"].get<std::string>());
    checkKeys(obj, {"kind", "label", "x", "y", "width", "height", "font", "align", "picture", "text", "use",
                    "hidden", "pageno", "pen", "filled"}, w);
    Control c;
    c.kind = controlKindOf(strOf(obj, "kind", w), w);
    c.label = strOf(obj, "label", w, "");
    c.x = intOf(obj, "x", w);
    c.y = intOf(obj, "y", w);
    c.font = fontOf(obj, base, w);
    // Points become thousandths of an inch, 72 points to the inch, plus a fifth for leading.
    // Multiplying first keeps the precision in whole numbers: size 8 gives 8000 / 72 = 111, then
    // 111 * 6 / 5 = 133.
    int lineHeight = c.font.size * 1000 / 72 * 6 / 5;  // one line of the font, with leading
    bool rule = c.kind == ControlKind::Line;
    // A control without a width reaches to the band's right edge: x 500 in a band 7500 wide gives
    // 7000, and an x past the edge gives 0 instead of a negative width. A line defaults to 0 both
    // ways, so giving one of the two makes it horizontal or vertical.
    c.width = intOf(obj, "width", w, rule ? 0 : std::max(0, bandWidth - c.x));
    c.height = intOf(obj, "height", w, rule ? 0 : lineHeight);
    if (c.width < 0 || c.height < 0) w.fail("width and height must not be negative");
    std::string align = strOf(obj, "align", w, "left");
    if (align == "left") c.align = Align::Left;
    else if (align == "center") c.align = Align::Center;
    else if (align == "right") c.align = Align::Right;
    else w.fail("unknown alignment \"" + align + "\"");
    c.picture = strOf(obj, "picture", w, "");
    if (!c.picture.empty()) {
        // The parsed picture is thrown away; parsing here only makes a bad one fail at load, with
        // its place in the resource, instead of when a value is printed.
        try {
            (void)kel::rt::Picture::parse(c.picture);
        } catch (const kel::Error& e) {
            w.fail("bad picture \"" + c.picture + "\": " + e.what());
        }
    }
    if (c.kind == ControlKind::String && c.picture.empty()) w.fail("a string control needs a picture");
    c.text = strOf(obj, "text", w, "");
    c.use = strOf(obj, "use", w, "");
    c.hidden = boolOf(obj, "hidden", w, false);
    c.pageNo = boolOf(obj, "pageno", w, false);
    c.penWidth = intOf(obj, "pen", w, 10);
    c.filled = boolOf(obj, "filled", w, false);
    return c;
}

// Only kinds a body band may name are known here; Header and Footer come from the key the band
// stands under.
BandKind bandKindOf(const std::string& s, const Where& w) {
    if (s == "detail") return BandKind::Detail;
    if (s == "break") return BandKind::Break;
    if (s == "pagebreak") return BandKind::PageBreak;
    w.fail("unknown band kind \"" + s + "\"");
}

// The shared module's windows and bands as written (all its files), read once.
const json& sharedDefinitions() {
    // Initialised once, even with several threads calling. If reading throws, the static stays
    // unset and the next call tries again.
    static const json defs = [] {
        json d = json::object();
        d["windows"] = json::object();
        d["bands"] = json::object();
        for (const auto& part : resourceParts(kSharedModule)) {
            Where w{part.name};
            json doc;
            try {
                doc = json::parse(part.text.begin(), part.text.end());
            } catch (const json::parse_error& e) {
                w.fail(std::string("the layout is not valid JSON: ") + e.what());
            }
            for (const char* kind : {"windows", "bands"}) {
                const json* items = member(doc, kind);
                if (items == nullptr) continue;
                if (!items->is_object()) w.at(kind).fail("must be an object keyed by label");
                for (auto it = items->begin(); it != items->end(); ++it) {
                    // `d` collects from all parts of the module, so a label used in two of them is
                    // caught here.
                    if (d[kind].contains(it.key()))
                        w.fail(std::string(kind) + " " + it.key() + " is already defined in the module");
                    // Stored as raw JSON: a band's default width and font depend on the report
                    // that uses it, so parsing has to wait for the reference.
                    d[kind][it.key()] = it.value();
                }
            }
        }
        return d;
    }();
    return defs;
}

// `obj` itself, or the shared window or band it names with {"shared": "<label>"}. The shared
// module does not refer to itself; a name it does not hold is a fault. A window reference may
// change what its controls show: {"shared": "PROGRESSWINDOW", "controls": {"?PROGRESS:CANCEL":
// {"disabled": true}}}, each named control one of the shared window's, with "hidden" or
// "disabled" given as true or false.
json resolvedShared(const json& obj, const char* kind, const std::string& module, const Where& w) {
    // A value that is not an object passes through untouched, and the checkKeys of the caller's
    // parser reports it.
    if (!obj.is_object() || !obj.contains("shared")) return obj;
    const bool window = std::string(kind) == "windows";
    if (window) checkKeys(obj, {"shared", "controls"}, w);
    else checkKeys(obj, {"shared"}, w);
    const std::string name = strOf(obj, "shared", w);
    if (module == kSharedModule) w.fail("the shared module cannot refer to its own \"" + name + "\"");
    const json& items = sharedDefinitions()[kind];
    if (!items.contains(name))
        w.fail(std::string(kSharedModule) + " has no shared " + (window ? "window" : "band") + " \"" + name + "\"");
    // A copy, so that the changes below stay with this one reference and do not reach the shared
    // definitions.
    json resolved = items[name];
    const json* changes = member(obj, "controls");
    if (changes == nullptr) return resolved;
    const Where cw = w.at("controls");
    if (!changes->is_object()) cw.fail("must be an object keyed by control label");
    json* controls = resolved.is_object() && resolved.contains("controls") ? &resolved["controls"] : nullptr;
    for (auto it = changes->begin(); it != changes->end(); ++it) {
        const Where one = cw.at("control " + it.key());
        checkKeys(it.value(), {"hidden", "disabled"}, one);
        // Points into `resolved`, so writing through it changes the copy that is returned.
        json* target = nullptr;
        if (controls != nullptr && controls->is_array())
            for (json& c : *controls)
                if (c.is_object() && c.contains("label") && c["label"] == it.key()) target = &c;
        if (target == nullptr) one.fail("the shared window \"" + name + "\" has no such control");
        // Only a flag that is given is written, and false counts: {"hidden": false} shows a
        // control that the shared window hides.
        for (const char* flag : {"hidden", "disabled"})
            if (it.value().contains(flag)) (*target)[flag] = boolOf(it.value(), flag, one, false);
    }
    return resolved;
}

// `placed` is true for the header and footer, which carry their own position on the page; body
// bands are parsed with false and get no x and y from the layout. `defaultWidth` applies when the
// band gives no width.
Band bandOf(const json& obj, BandKind kind, const Font& base, int defaultWidth, const Where& parent, bool placed) {
    Where w = parent;
    if (obj.is_object() && obj.contains("label") && obj["label"].is_string())
        w = parent.at("band " + obj["label"].get<std::string>());
    checkKeys(obj, {"label", "kind", "x", "y", "width", "height", "controls", "keepWithNext", "heading", "endsHeading"}, w);
    Band b;
    b.kind = kind;
    b.label = strOf(obj, "label", w);
    // A body band may choose its kind, while a band the caller passes as Header or Footer keeps
    // that kind. This must be settled before the height, whose default depends on it.
    if (member(obj, "kind") && kind != BandKind::Header && kind != BandKind::Footer)
        b.kind = bandKindOf(strOf(obj, "kind", w), w);
    if (placed) {
        b.x = intOf(obj, "x", w);
        b.y = intOf(obj, "y", w);
    }
    b.width = intOf(obj, "width", w, defaultWidth);
    // A page break may leave out its height and gets 0; for other kinds the empty optional makes
    // the key required.
    b.height = intOf(obj, "height", w, b.kind == BandKind::PageBreak ? 0 : std::optional<int>{});
    if (b.height < 0 || b.width < 0) w.fail("width and height must not be negative");
    if (const json* k = member(obj, "keepWithNext")) {
        if (!k->is_array()) w.at("keepWithNext").fail("must be a list of band labels");
        // Only the form of the labels is checked here. Whether the report has those bands is
        // checked in reportOf, once all of them are read.
        for (const auto& label : *k) {
            if (!label.is_string() || label.get<std::string>().empty()) w.at("keepWithNext").fail("must be a list of band labels");
            b.keepWithNext.push_back(label.get<std::string>());
        }
    }
    // 0 stands for no heading, which is why the range check below lets it pass although the levels
    // start at 1.
    b.heading = intOf(obj, "heading", w, 0);
    b.endsHeading = intOf(obj, "endsHeading", w, 0);
    if (b.heading < 0 || b.heading > 9 || b.endsHeading < 0 || b.endsHeading > 9)
        w.fail("\"heading\" and \"endsHeading\" are levels from 1 to 9");
    if ((placed || b.kind == BandKind::PageBreak) && (!b.keepWithNext.empty() || b.heading || b.endsHeading))
        w.fail("only bands of the body keep with others or are headings");
    if (const json* cs = member(obj, "controls")) {
        if (!cs->is_array()) w.at("controls").fail("must be a list");
        if (b.kind == BandKind::PageBreak && !cs->empty()) w.fail("a page-break band has no controls");
        // The band's width must already be set, since controls without a width of their own derive
        // theirs from it.
        for (size_t i = 0; i < cs->size(); ++i) b.controls.push_back(controlOf((*cs)[i], base, b.width, w, i));
    }
    return b;
}

ReportLayout reportOf(const std::string& module, const std::string& label, const json& obj, const Where& w) {
    checkKeys(obj, {"caption", "paper", "width", "height", "orientation", "units", "font", "copies", "collate",
                    "header", "body", "footer", "bands"}, w);
    ReportLayout r;
    r.module = module;
    r.label = label;
    r.caption = strOf(obj, "caption", w, "");
    std::string units = strOf(obj, "units", w, "thousandths");
    if (units != "thousandths") w.fail("unknown units \"" + units + "\" (only \"thousandths\" is supported)");
    const json* paper = member(obj, "paper");
    if (!paper) w.fail("\"paper\" is missing");
    static const std::map<std::string, int> paperNames = {{"letter", 1}, {"legal", 5}, {"a4", 9},
                                                          {"a3", 8},     {"a5", 11},   {"executive", 7},
                                                          {"tabloid", 3}, {"custom", 256}};
    // A name is only another way to write a code: "a4" becomes 9, and paperSize below turns that
    // into 8268 by 11693. "custom" and the number 256 both lead to the branch that reads the size
    // from the layout.
    if (paper->is_string()) {
        auto it = paperNames.find(paper->get<std::string>());
        if (it == paperNames.end()) w.fail("unknown paper \"" + paper->get<std::string>() + "\"");
        r.paperCode = it->second;
    } else if (paper->is_number_integer()) {
        r.paperCode = paper->get<int>();
    } else {
        w.fail("\"paper\" must be a paper name or code");
    }
    if (r.paperCode == 256) {
        r.paperWidth = intOf(obj, "width", w);
        r.paperHeight = intOf(obj, "height", w);
        if (r.paperWidth <= 0 || r.paperHeight <= 0) w.fail("a custom paper needs a positive width and height");
    } else if (!paperSize(r.paperCode, r.paperWidth, r.paperHeight)) {
        w.fail("unknown paper code " + std::to_string(r.paperCode));
    } else if (member(obj, "width") || member(obj, "height")) {
        w.fail("\"width\" and \"height\" belong to a custom paper only");
    }
    std::string orientation = strOf(obj, "orientation", w, "portrait");
    if (orientation == "landscape") r.landscape = true;
    else if (orientation != "portrait") w.fail("unknown orientation \"" + orientation + "\"");
    // The start of the font chain: these values fill what the report's font leaves out, and the
    // report's font in turn fills what its controls leave out.
    Font base{"Arial", 8, 400, false};
    r.font = fontOf(obj, base, w);
    r.copies = intOf(obj, "copies", w, 1);
    if (r.copies < 1) w.fail("\"copies\" must be 1 or more");
    r.collate = boolOf(obj, "collate", w, false);

    const json* body = member(obj, "body");
    if (!body) w.fail("\"body\" is missing");
    Where bw = w.at("body");
    checkKeys(*body, {"x", "y", "width", "height"}, bw);
    r.body = Rect{intOf(*body, "x", bw), intOf(*body, "y", bw), intOf(*body, "width", bw), intOf(*body, "height", bw)};
    if (r.body.width <= 0 || r.body.height <= 0) bw.fail("the body needs a positive width and height");
    // Paper and orientation are filled in before this, because the page's width and height are
    // asked of the same `r`. A body that ends exactly at the page's edge is accepted.
    if (r.body.x < 0 || r.body.y < 0 || r.body.x + r.body.width > r.pageWidth() ||
        r.body.y + r.body.height > r.pageHeight())
        bw.fail("the body does not fit the page");
    // The header and footer do not take the body's width: left out, theirs is 0, and their
    // controls then have no band width to fill.
    if (const json* h = member(obj, "header")) r.header = bandOf(*h, BandKind::Header, r.font, 0, w.at("header"), true);
    if (const json* f = member(obj, "footer")) r.footer = bandOf(*f, BandKind::Footer, r.font, 0, w.at("footer"), true);
    if (const json* bs = member(obj, "bands")) {
        if (!bs->is_array()) w.at("bands").fail("must be a list");
        for (const auto& b : *bs) {
            // The shared band is put in first and then parsed with this report's font and body
            // width, so one shared band can come out differently in two reports.
            Band band = bandOf(resolvedShared(b, "bands", module, w), BandKind::Detail, r.font, r.body.width, w, false);
            for (const auto& other : r.bands)
                if (other.label == band.label) w.fail("band " + band.label + " appears twice");
            // A band higher than the body could not fit on any page, even an empty one.
            if (band.height > r.body.height) w.fail("band " + band.label + " is higher than the body");
            r.bands.push_back(std::move(band));
        }
        // Runs after all bands are read, so a band may keep with one that stands later in the
        // list.
        for (const Band& band : r.bands)
            for (const std::string& next : band.keepWithNext)
                if (std::none_of(r.bands.begin(), r.bands.end(), [&](const Band& o) { return o.label == next; }))
                    w.fail("band " + band.label + " keeps with " + next + ", which the report has no band for");
    }
    return r;
}

WindowControlKind windowKindOf(const std::string& s, const Where& w) {
    static const std::map<std::string, WindowControlKind> kinds = {
        {"progress", WindowControlKind::Progress}, {"string", WindowControlKind::String},
        {"button", WindowControlKind::Button},     {"prompt", WindowControlKind::Prompt},
        {"entry", WindowControlKind::Entry},       {"check", WindowControlKind::Check},
        {"image", WindowControlKind::Image},       {"sheet", WindowControlKind::Sheet},
        {"tab", WindowControlKind::Tab},           {"option", WindowControlKind::Option},
        {"radio", WindowControlKind::Radio},       {"list", WindowControlKind::List},
        {"group", WindowControlKind::Group},       {"browse", WindowControlKind::Browse}};
    auto it = kinds.find(s);
    if (it == kinds.end()) w.fail("unknown window control kind \"" + s + "\"");
    return it->second;
}

// Works in two passes: the first reads each control and checks it alone, the second checks what
// controls say about one another. `label` is the key in the referring module, so a shared window
// takes the name it is given there.
WindowLayout windowOf(const std::string& module, const std::string& label, const json& obj, const Where& w) {
    checkKeys(obj, {"caption", "font", "width", "height", "timer", "controls"}, w);
    WindowLayout win;
    win.module = module;
    win.label = label;
    win.caption = strOf(obj, "caption", w, "");
    // A window starts from its own default font, not the one reports start from, and passes the
    // same checks in fontOf.
    win.font = fontOf(obj, Font{"MS Sans Serif", 8, 400, false}, w);
    win.width = intOf(obj, "width", w);
    win.height = intOf(obj, "height", w);
    win.timer = intOf(obj, "timer", w, 0);
    if (const json* cs = member(obj, "controls")) {
        if (!cs->is_array()) w.at("controls").fail("must be a list");
        for (size_t i = 0; i < cs->size(); ++i) {
            const json& c = (*cs)[i];
            Where cw = w.at("control " + std::to_string(i + 1));
            if (c.is_object() && c.contains("label") && c["label"].is_string())
                cw = w.at("control " + c["label"].get<std::string>());
            checkKeys(c, {"kind", "label", "x", "y", "width", "height", "text", "hidden", "disabled", "low", "high", "page",
                          "value", "picture", "enables"},
                      cw);
            WindowControl wc;
            wc.kind = windowKindOf(strOf(c, "kind", cw), cw);
            // Static texts and frames need no label; every other control has one.
            wc.label = strOf(c, "label", cw,
                             wc.kind == WindowControlKind::Prompt || wc.kind == WindowControlKind::Group ? std::optional<std::string>("")
                                                                                                          : std::nullopt);
            wc.x = intOf(c, "x", cw);
            wc.y = intOf(c, "y", cw);
            wc.width = intOf(c, "width", cw);
            wc.height = intOf(c, "height", cw);
            wc.text = strOf(c, "text", cw, "");
            wc.hidden = boolOf(c, "hidden", cw, false);
            wc.disabled = boolOf(c, "disabled", cw, false);
            wc.rangeLow = intOf(c, "low", cw, 0);
            wc.rangeHigh = intOf(c, "high", cw, 100);
            // The defaults 0 and 100 take part in this test for every kind of control: "low" of
            // 100 without a "high" fails, as 100 is not above 100.
            if (wc.rangeHigh <= wc.rangeLow) cw.fail("\"high\" must be above \"low\"");
            wc.page = strOf(c, "page", cw, "");
            wc.value = strOf(c, "value", cw, "");
            wc.picture = strOf(c, "picture", cw, "");
            if (!wc.value.empty() && wc.kind != WindowControlKind::Radio) cw.fail("only a radio has a \"value\"");
            if (!wc.picture.empty()) {
                if (wc.kind != WindowControlKind::Entry) cw.fail("only an entry field has a \"picture\"");
                // Parsed only to check it, so that a bad picture is reported with the control it
                // belongs to.
                try {
                    (void)kel::rt::Picture::parse(wc.picture);
                } catch (const std::exception& e) {
                    cw.fail("picture \"" + wc.picture + "\": " + e.what());
                }
            }
            if (const json* en = member(c, "enables")) {
                if (wc.kind != WindowControlKind::Check && wc.kind != WindowControlKind::Option && wc.kind != WindowControlKind::List)
                    cw.fail("only a check box, a radio group or a drop list has \"enables\"");
                if (!en->is_array() || en->empty()) cw.at("enables").fail("must be a list of control labels");
                for (const json& l : *en) {
                    if (!l.is_string() || l.get<std::string>().empty()) cw.at("enables").fail("must be a list of control labels");
                    wc.enables.push_back(l.get<std::string>());
                }
            }
            // radioGroup reads the kind and the label, so both must be set before this test. An
            // empty answer means that the label does not have the required form.
            if (wc.kind == WindowControlKind::Radio && wc.radioGroup().empty())
                cw.fail("a radio's label is its group's label and \":RADIOn\"");
            win.controls.push_back(std::move(wc));
        }
        // Pages name tabs, radios their group, and labels are the window's own.
        std::set<std::string> labels;
        // insert tells through `second` whether the label was new. Empty labels are skipped,
        // because several prompts and groups may go without one.
        for (const WindowControl& c : win.controls) {
            if (!c.label.empty() && !labels.insert(c.label).second)
                w.at("control " + c.label).fail("the label appears twice in the window");
        }
        // Answers no kind for an unknown label. Comparing that with a wanted kind is unequal too,
        // so the tests below catch a missing control and one of the wrong kind alike.
        auto kindOf = [&](const std::string& l) -> std::optional<WindowControlKind> {
            for (const WindowControl& c : win.controls)
                if (c.label == l) return c.kind;
            return std::nullopt;
        };
        // A second pass over the finished list, so a control may name a tab, option or other
        // control that is written after it.
        for (const WindowControl& c : win.controls) {
            // A prompt or group without a label is named by its text in the message.
            Where cw = w.at("control " + (c.label.empty() ? c.text : c.label));
            if (!c.page.empty() && kindOf(c.page) != WindowControlKind::Tab) cw.fail("page " + c.page + " is not a tab of the window");
            if (c.kind == WindowControlKind::Radio && kindOf(c.radioGroup()) != WindowControlKind::Option)
                cw.fail("the window has no option " + c.radioGroup() + " for the radio");
            for (const std::string& l : c.enables)
                if (l == c.label || !kindOf(l)) cw.at("enables").fail(l == c.label ? "the control enables itself" : "the window has no control " + l);
        }
    }
    return win;
}

// Modules already loaded. Entries are added and not removed, which is what lets findLayout and
// findWindow return references. std::less<> allows a lookup by string_view without building a
// string.
struct Catalogue {
    std::mutex mu;
    std::map<std::string, std::unique_ptr<LayoutFile>, std::less<>> files;
};

Catalogue& catalogue() {
    static Catalogue c;
    return c;
}

const LayoutFile& loadModule(std::string_view module) {
    Catalogue& c = catalogue();
    // Held while the module is read and parsed, so each module is loaded by one thread only. The
    // mutex is not recursive: nothing called from here may come back through findLayout or
    // findWindow, or it would wait for itself.
    std::lock_guard<std::mutex> lock(c.mu);
    auto it = c.files.find(module);
    if (it != c.files.end()) return *it->second;
    std::vector<ResourcePart> parts = resourceParts(module);
    // A missing module is not remembered, so asking for it again looks for its parts again.
    if (parts.empty()) throw LayoutError("layout resource " + std::string(module) + " does not exist");
    auto file = std::make_unique<LayoutFile>();
    file->module = std::string(module);
    // The parts are merged into one file. parseLayoutFile sees a single part, so labels repeated
    // between parts can only be caught here.
    for (const auto& part : parts) {
        LayoutFile one = parseLayoutFile(part.text, part.name);
        for (auto& r : one.reports) {
            for (const auto& have : file->reports)
                if (have.label == r.label)
                    throw LayoutError(part.name + ": report " + r.label + " is already defined in the module");
            file->reports.push_back(std::move(r));
        }
        for (auto& w : one.windows) {
            for (const auto& have : file->windows)
                if (have.label == w.label)
                    throw LayoutError(part.name + ": window " + w.label + " is already defined in the module");
            file->windows.push_back(std::move(w));
        }
    }
    // Taken before the pointer is moved into the map; the object itself stays where it is on the
    // heap. A load that throws earlier leaves no entry, so the next request starts afresh.
    const LayoutFile& ref = *file;
    c.files.emplace(std::string(module), std::move(file));
    return ref;
}

}  // namespace

// The reference points into this layout's own list and lasts no longer than the layout does. An
// unknown label throws, so the caller needs no test for a missing band.
const Band& ReportLayout::band(std::string_view bandLabel) const {
    for (const auto& b : bands)
        if (b.label == bandLabel) return b;
    throw LayoutError(module + ": " + label + ": no band " + std::string(bandLabel));
}

std::string WindowControl::radioGroup() const {
    if (kind != WindowControlKind::Radio) return {};
    // "?SORT:RADIO2" gives "?SORT". The search runs from the end, so a group label may itself
    // contain \":RADIO\". A label with nothing before it has no group, and that gives the same
    // empty answer as a label without the marker.
    const auto at = label.rfind(":RADIO");
    return at == std::string::npos || at == 0 ? std::string() : label.substr(0, at);
}

// Throws for an unknown label, naming module and window, so the reference returned is always a
// control of this window.
const WindowControl& WindowLayout::control(std::string_view controlLabel) const {
    for (const auto& c : controls)
        if (c.label == controlLabel) return c;
    throw LayoutError(module + ": " + label + ": no control " + std::string(controlLabel));
}

// `resource` serves twice: it starts the place shown in errors, and it decides which module the
// text must belong to.
LayoutFile parseLayoutFile(std::string_view text, const std::string& resource) {
    Where w{resource};
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        w.fail(std::string("the layout is not valid JSON: ") + e.what());
    }
    checkKeys(doc, {"module", "reports", "windows", "bands"}, w);
    LayoutFile file;
    file.module = strOf(doc, "module", w);
    // Compares the name inside the text with the one the resource was found under, so a file
    // stored under the wrong module is refused before anything in it is used.
    if (file.module != moduleOf(resource)) w.fail("the file says it is module \"" + file.module + "\"");
    if (member(doc, "bands") && file.module != kSharedModule)
        w.at("bands").fail(std::string("only ") + kSharedModule + " holds shared bands");
    if (const json* bs = member(doc, "bands")) {
        // Checked here as a letter-size body would hold them; a report checks them again in its own.
        if (!bs->is_object()) w.at("bands").fail("must be an object keyed by label");
        // The parsed band is dropped after its label is compared with the key. The pass only makes
        // a fault in a shared band show when its own file is loaded, whether or not a report uses
        // it.
        for (auto it = bs->begin(); it != bs->end(); ++it)
            if (bandOf(it.value(), BandKind::Detail, Font{"Arial", 8, 400, false}, 7500, w.at("bands"), false).label !=
                it.key())
                w.at("bands").at(it.key()).fail("the band's label differs from its key");
    }
    if (const json* rs = member(doc, "reports")) {
        if (!rs->is_object()) w.at("reports").fail("must be an object keyed by label");
        // The JSON library keeps object keys sorted, so the reports come in the order of their
        // labels, not in the order they are written.
        for (auto it = rs->begin(); it != rs->end(); ++it)
            file.reports.push_back(reportOf(file.module, it.key(), it.value(), w.at(it.key())));
    }
    if (const json* ws = member(doc, "windows")) {
        if (!ws->is_object()) w.at("windows").fail("must be an object keyed by label");
        // A reference is replaced by the shared window's JSON before windowOf sees it, so the
        // result holds no trace of where the window was defined.
        for (auto it = ws->begin(); it != ws->end(); ++it)
            file.windows.push_back(
                windowOf(file.module, it.key(), resolvedShared(it.value(), "windows", file.module, w.at(it.key())), w.at(it.key())));
    }
    return file;
}

// The first request for a module loads all of it, so a fault in another report or window of that
// module also throws here. The reference stays valid for the process, as the catalogue keeps what
// it has loaded.
const ReportLayout& findLayout(std::string_view module, std::string_view label) {
    const LayoutFile& f = loadModule(module);
    for (const auto& r : f.reports)
        if (r.label == label) return r;
    throw LayoutError("layout resource " + std::string(module) + " has no report " + std::string(label));
}

// Loads and keeps the module in the same way as findLayout, and its reference lasts as long.
const WindowLayout& findWindow(std::string_view module, std::string_view label) {
    const LayoutFile& f = loadModule(module);
    for (const auto& w : f.windows)
        if (w.label == label) return w;
    throw LayoutError("layout resource " + std::string(module) + " has no window " + std::string(label));
}

// The names fontOf accepts, compared exactly, including upper and lower case. A layout using a
// font not listed here does not load.
const std::vector<std::string>& knownFonts() {
    static const std::vector<std::string> fonts = {"Arial", "Arial Narrow", "Courier New", "Times New Roman",
                                                   "MS Sans Serif", "Microsoft Sans Serif"};
    return fonts;
}

// Sizes are in thousandths of an inch: A4's 210 mm is 8.268 inches, so 8268. For an unknown code
// it returns false and leaves `width` and `height` as they were.
bool paperSize(int code, int& width, int& height) {
    struct Paper { int code, w, h; };
    static const Paper papers[] = {
        {1, 8500, 11000},   // letter
        {2, 8500, 11000},   // letter small
        {3, 11000, 17000},  // tabloid
        {4, 17000, 11000},  // ledger
        {5, 8500, 14000},   // legal
        {6, 5500, 8500},    // statement
        {7, 7250, 10500},   // executive
        {8, 11693, 16535},  // A3
        {9, 8268, 11693},   // A4
        {10, 8268, 11693},  // A4 small
        {11, 5827, 8268},   // A5
    };
    for (const auto& p : papers) {
        if (p.code == code) {
            width = p.w;
            height = p.h;
            return true;
        }
    }
    return false;
}

}  // namespace kel::re
