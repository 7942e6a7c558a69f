#pragma once
// Report and window layouts: what a layout resource says, read once and kept immutable.
//
// A layout file is one JSON document per module (resources/<module>.json, embedded at build
// time); it holds the module's reports and windows, each under its label ("P1$REPORT",
// "P1$PROGRESSWINDOW"). The form is documented in resources/LAYOUTS.md.
//
// What callers may rely on:
// - All positions and sizes are integers in thousandths of an inch (report layouts) or in dialog
//   units (window layouts), from the top left corner of the page (page header, body and footer)
//   or of the band (controls).
// - Every control has a kind, a label (possibly empty for captions), a position, a size, a
//   complete font (the report's default font filled in) and, for string controls, a picture
//   that kel::rt::Picture accepted at load.
// - A layout that does not parse, or that names an unknown kind, font, picture, paper, unit,
//   orientation or band, is refused at load with a LayoutError naming the resource (and the
//   label and control where it went wrong). Nothing is defaulted in place of a bad value.
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"

namespace kel::re {

class LayoutError : public kel::Error {
public:
    using kel::Error::Error;
};

enum class ControlKind { Text, String, Line, Box, Image, Barcode, Check };
enum class Align { Left, Center, Right };

struct Font {
    std::string name;   // a face the page player knows: see knownFonts()
    int size = 8;       // points
    int weight = 400;   // 400 normal, 700 bold
    bool italic = false;
};

struct Control {
    ControlKind kind = ControlKind::Text;
    std::string label;      // "?FORM1098E:RCPTIN"; may be empty for captions and rules
    int x = 0, y = 0, width = 0, height = 0;
    Font font;
    Align align = Align::Left;
    std::string picture;    // string controls: "@s11", "@N16.2"; empty otherwise
    std::string text;       // static text of text controls; default text of string controls;
                            // the image path of image controls
    std::string use;        // the bound variable, e.g. "FORM1098E:RcpTIN" (may be empty)
    bool hidden = false;
    bool pageNo = false;    // shows the current page number (formatted through the picture)
    int penWidth = 10;      // lines and boxes, thousandths of an inch
    bool filled = false;    // boxes: filled black
};

enum class BandKind { Header, Footer, Detail, Break, PageBreak };

struct Band {
    std::string label;      // "?DETAILBAND", "?PAGEHEADER"
    BandKind kind = BandKind::Detail;
    int x = 0, y = 0;       // header and footer: on the page; bands of the body: unused
    int width = 0, height = 0;
    std::vector<Control> controls;  // in print order
    // Bands of the body only. The bands this one starts a page with: it prints on the page in
    // progress only when they fit there after it (at the heights they have now).
    std::vector<std::string> keepWithNext;
    // A heading of that level (1 the outermost): a page that the report starts because a band
    // did not fit begins with the headings in force, as they printed, outer first. Printing a
    // heading drops those of its level and below; a band with `endsHeading` n drops the
    // headings of level n and below once it has printed (a group's totals).
    int heading = 0;
    int endsHeading = 0;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ReportLayout {
    std::string module, label;
    std::string caption;
    int paperCode = 1;               // 1 letter, 5 legal, 9 A4, ... 256 custom
    int paperWidth = 8500, paperHeight = 11000;  // portrait size, before landscape
    bool landscape = false;
    Font font;                       // the report's default font
    int copies = 1;
    bool collate = false;
    Band header, footer;             // an empty label and zero height: none
    Rect body;
    std::vector<Band> bands;         // detail, break and page-break bands

    // The paper as printed: width and height swapped in landscape.
    int pageWidth() const { return landscape ? paperHeight : paperWidth; }
    int pageHeight() const { return landscape ? paperWidth : paperHeight; }
    // The band of that label; throws LayoutError naming the resource when there is none.
    const Band& band(std::string_view bandLabel) const;
};

// Sheet: a wizard's sheet of pages; Tab: one page of a sheet (the controls naming it in `page`
// lie on it); Option: a radio group ("?ISCORRECTIONS") whose radios are labelled
// "<group>:RADIOn"; List: a drop list; Group: a frame with a caption; Browse: where a tagged list
// goes.
enum class WindowControlKind { Progress, String, Button, Prompt, Entry, Check, Image, Sheet, Tab, Option, Radio, List, Group, Browse };

struct WindowControl {
    WindowControlKind kind = WindowControlKind::String;
    std::string label;
    int x = 0, y = 0, width = 0, height = 0;
    std::string text;
    bool hidden = false;
    bool disabled = false;
    int rangeLow = 0, rangeHigh = 100;  // progress bars
    std::string page;                   // the tab the control lies on; empty: the window itself
    std::string value;                  // a radio's value
    std::string picture;                // an entry field's picture ("@d17", "@s200")
    // A check box's, radio group's or drop list's: the labels of the controls it enables while it
    // is ticked, has a radio chosen, or a choice that is not blank (they are disabled otherwise).
    std::vector<std::string> enables;
    // A radio's group: the label before ":RADIO" ("?ISCORRECTIONS"); empty for other controls.
    std::string radioGroup() const;
};

struct WindowLayout {
    std::string module, label;
    std::string caption;
    Font font;
    int width = 0, height = 0;      // dialog units
    int timer = 0;                  // hundredths of a second; 0 no timer
    std::vector<WindowControl> controls;

    const WindowControl& control(std::string_view controlLabel) const;
};

struct LayoutFile {
    std::string module;
    std::vector<ReportLayout> reports;
    std::vector<WindowLayout> windows;
};

// Reads a layout document; `resource` names it in every error ("KelRpt$KelRpt002").
LayoutFile parseLayoutFile(std::string_view json, const std::string& resource);

// The embedded layouts, read and checked once per process on first use (thread-safe).
// Throw LayoutError naming the module (and label) when either is missing or the resource is bad.
const ReportLayout& findLayout(std::string_view module, std::string_view label);
const WindowLayout& findWindow(std::string_view module, std::string_view label);

// The font faces a layout may name.
const std::vector<std::string>& knownFonts();

// Paper codes and their portrait sizes in thousandths of an inch; false for an unknown code.
bool paperSize(int code, int& width, int& height);

}  // namespace kel::re
