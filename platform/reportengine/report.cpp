/*
 * Turns a layout into page images: printBand() places bands down the body, drawBand() draws their
 * controls with the texts formattedText() makes, and finishPage() hands the page to a sink or to a
 * file. The report works on its own copy of the layout, so a setter shows from the next time its
 * control is drawn. Files after the first are written behind the drawing by a PageWriter, and
 * collectPages() brings their names into pages_. Paper, orientation, folder, sink and copy must be
 * chosen before the first page opens.
 */
#include "platform/reportengine/report.h"

#include <cairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/reportengine/barcode.h"
#include "platform/reportengine/page_writer.h"
#include "platform/reportengine/wmf_writer.h"
#include "platform/runtime/outcome.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
#include "platform/runtime/values.h"
#include "platform/runtime/workers.h"

namespace kel::re {
namespace {

std::string clipRight(std::string_view s) { return std::string(kel::rt::clipText(s)); }

TextAlign alignOf(Align a) {
    switch (a) {
        case Align::Center: return TextAlign::Centre;
        case Align::Right: return TextAlign::Right;
        default: return TextAlign::Left;
    }
}

// The names come last, so fonts that differ in a number are told apart without comparing strings.
bool sameFont(const Font& a, const Font& b) {
    return a.size == b.size && a.weight == b.weight && a.italic == b.italic && a.name == b.name;
}

// Points become thousandths of an inch (1000 / 72), plus 15 percent between lines. Dividing once
// at the end rounds down only once: 10 points give 1150000 / 7200 = 159.
int lineHeightOf(const Font& f) { return f.size * 1000 * 115 / (72 * 100); }

// A letter of the scripts drawn a whole em wide (CJK ideographs, kana, Hangul, full-width forms):
// it weighs as two letters of the Latin average.
bool wideLetter(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// An estimate of a text's width in page units, by its letters (not its UTF-8 bytes). The engine
// has no font metrics of its own; the estimate only decides where a long text in a control of
// several lines wraps.
int estimatedWidth(std::string_view text, const Font& f) {
    double em = f.size * 1000.0 / 72.0;
    // The average letter's share of the em. Ten Latin letters of 12 point Arial at normal weight
    // come to 10 * 166.67 * 0.52, cut to 866; at weight 600 or more the share is 0.55 and the
    // result 916.
    double per = f.name == "Courier New" ? 0.6 : (f.name == "Arial Narrow" ? 0.42 : 0.52);
    if (f.weight >= 600) per += 0.03;
    std::size_t letters = 0;
    for (std::size_t at = 0; at < text.size();) letters += wideLetter(rt::nextCodePoint(text, at)) ? 2 : 1;
    return static_cast<int>(static_cast<double>(letters) * em * per);
}

// Lines of `text` for a control `width` wide: at '\n' and at blanks when a line grows too wide.
std::vector<std::string> wrap(const std::string& text, const Font& f, int width) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The bound includes the end of the text, so an empty text gives one empty line and a text
    // ending in a line feed gives an empty last line.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!para.empty() && para.back() == '\r') para.pop_back();
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t j = para.find(' ', i);
            // A word keeps the blank after it, so words join up again without one being added, and
            // a run of blanks survives inside a line.
            std::string word = para.substr(i, j == std::string::npos ? std::string::npos : j - i + 1);
            // The width is measured on the clipped text, so that the blank ending a word doesn't
            // push it to the next line. A word too wide for the control still goes on a line of
            // its own, uncut, because an empty line is not broken.
            if (!line.empty() && estimatedWidth(clipRight(line + word), f) > width) {
                lines.push_back(clipRight(line));
                line.clear();
            }
            line += word;
            if (j == std::string::npos) break;
            i = j + 1;
        }
        lines.push_back(clipRight(line));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return lines;
}

WmfBitmap loadPng(const std::string& path, const std::string& where) {
    // Read through the file-system interface; cairo decodes the bytes.
    std::string bytes;
    if (const int err = kel::os::readWhole(path, bytes); err != 0)
        throw kel::Error(where + ": image " + path + " cannot be read as PNG: " + std::strerror(err));
    struct Source {
        const std::string& bytes;
        std::size_t at = 0;
    } source{bytes};
    const auto read = [](void* closure, unsigned char* data, unsigned int length) {
        auto* from = static_cast<Source*>(closure);
        // Subtracting keeps the test from overflowing, as the position never passes the size. A
        // file cut short ends as a read error, not as a read past the buffer.
        if (from->bytes.size() - from->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, from->bytes.data() + from->at, length);
        from->at += length;
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &source);
    // Cairo answers a surface in an error state rather than a null pointer, so the status must be
    // asked, and that surface is destroyed too.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        std::string why = cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        throw kel::Error(where + ": image " + path + " cannot be read as PNG: " + why);
    }
    // Cairo asks for a flush before the pixels are read directly.
    cairo_surface_flush(s);
    WmfBitmap bmp;
    bmp.width = cairo_image_surface_get_width(s);
    bmp.height = cairo_image_surface_get_height(s);
    bmp.bitsPerPixel = 24;
    int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    cairo_format_t fmt = cairo_image_surface_get_format(s);
    bmp.pixels.reserve(static_cast<size_t>(bmp.width) * bmp.height * 3);
    for (int y = 0; y < bmp.height; ++y) {
        // Rows are found by the stride, which can be larger than four bytes per pixel times the
        // width.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < bmp.width; ++x) {
            uint32_t p = row[x];
            // An RGB24 surface leaves the top byte undefined, so its pixels count as opaque.
            unsigned a = fmt == CAIRO_FORMAT_ARGB32 ? (p >> 24) & 0xFF : 0xFF;
            // Cairo's colours are already multiplied by alpha, so adding 255 - a lays them over
            // white: black at alpha 128 is stored as 0 and becomes 127. A colour is no larger than
            // its alpha, so the sum stays within a byte.
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Premultiplied over white.
            bmp.pixels.push_back(static_cast<uint8_t>(r + (255 - a)));
            bmp.pixels.push_back(static_cast<uint8_t>(g + (255 - a)));
            bmp.pixels.push_back(static_cast<uint8_t>(b + (255 - a)));
        }
    }
    cairo_surface_destroy(s);
    return bmp;
}

// Removes the report's own page folder and every page in it. The pages of a long report are
// unlinked by a few threads at once: freeing the blocks of thousands of files is most of the time
// and the file system does it in parallel. Never throws.
void removePageFolder(const std::string& folder) noexcept {
    try {
        // One listing shared by the threads, read a name at a time: a list of every page's name
        // would be the largest thing a long report holds.
        kel::os::Env& env = kel::os::env();
        std::mutex mutex;
        std::unique_ptr<kel::os::FolderListing> listing;
        // If the listing can't be opened, no name is handed out and removeTree() below does the
        // whole job.
        bool more = env.openListing(folder, listing) == 0;
        const auto next = [&](std::string& path) {
            std::lock_guard lock(mutex);
            std::string name;
            // The flag falls at the first failed read and stays down, so no thread asks a finished
            // listing again. Only this reading is locked; the removals run side by side.
            if (!more || !listing->next(name)) return more = false;
            path = folder + "/" + name;
            return true;
        };
        const auto unlinkRest = [&]() noexcept {
            try {
                std::string path;
                while (next(path)) (void)env.remove(path);
            } catch (...) {
                // Out of memory for a name: what is left goes below.
            }
        };
        // A short folder is emptied here; what is left after its first pages, by four threads.
        constexpr unsigned kThreads = 4;
        std::string path;
        // A folder of fewer than 512 entries is emptied by this loop alone and starts no threads.
        for (int n = 0; n < 512 && next(path); ++n) (void)env.remove(path);
        if (more) kel::forEachOnCores(kThreads, [&](std::size_t) { unlinkRest(); }, kThreads);
        listing.reset();
        (void)env.removeTree(folder);  // whatever is left, and the folder itself
        // This comes last, so that an exception on the way here leaves the folder registered for
        // the cleanup at exit.
        kel::os::forgetScratchFolder(folder);
    } catch (...) {
        // What is left stays for the run's cleanup at exit (a destructor cannot fail).
    }
}

// The kinds whose text goes into the band log; lines, boxes and images leave no entry there.
bool showsText(ControlKind k) {
    return k == ControlKind::Text || k == ControlKind::String || k == ControlKind::Check ||
           k == ControlKind::Barcode;
}

}  // namespace

Report::Report(const ReportLayout& layout) : layout_(layout) {
    pages_.bandLog = std::make_shared<BandLog>();
    // The index holds pointers into layout_, so its bands and their control lists must not grow,
    // shrink or move once the report is built.
    auto index = [&](Band& band) {
        for (auto& c : band.controls) {
            // A control without a label is still drawn, but can't be reached by name.
            if (c.label.empty()) continue;
            if (!controls_.emplace(c.label, Slot{&band, &c}).second)
                throw LayoutError(resourceName() + ": control " + c.label + " appears twice");
        }
    };
    index(layout_.header);
    index(layout_.footer);
    for (auto& b : layout_.bands) index(b);
    // One list of cached values per band, with one slot per control at the same index: the header
    // first, the footer second, then the bands in layout order.
    prepared_.reserve(2 + layout_.bands.size());
    prepared_.emplace_back(layout_.header.controls.size());
    prepared_.emplace_back(layout_.footer.controls.size());
    for (const auto& b : layout_.bands) prepared_.emplace_back(b.controls.size());
}

// Finds the band's list by its address, so `band` must be an element of layout_ itself, not a
// copy. The third body band is at offset 2 and gets list 4.
std::vector<Report::Prepared>& Report::preparedOf(const Band& band) const {
    if (&band == &layout_.header) return prepared_[0];
    if (&band == &layout_.footer) return prepared_[1];
    return prepared_[2 + static_cast<std::size_t>(&band - layout_.bands.data())];
}

std::unique_ptr<Report> Report::open(std::string_view module, std::string_view label) {
    return std::make_unique<Report>(findLayout(module, label));
}

Report::~Report() {
    try {
        // Finishes a report its caller left open, last page and band log included; after an
        // earlier close() it does nothing.
        close();
    } catch (const std::exception& e) {
        // A destructor cannot throw: the failure becomes the outcome of the call this report
        // ran in (the host exits 1), unless a failure already on its way out is reported instead.
        const std::string message = resourceName() + ": " + e.what();
        std::fprintf(stderr, "%s\n", message.c_str());
        if (std::uncaught_exceptions() == 0) kel::rt::noteFailure(message, false);
    }
    // No page file may be made once the folder is being removed.
    writer_.reset();
    // A folder named by the caller stays, with its pages.
    if (ownFolder_) removePageFolder(pageFolder_);
}

std::string Report::resourceName() const { return layout_.module + " " + layout_.label; }

void Report::requireNoPage(const char* what) const {
    // The page number stays above zero once a page was opened, so this refuses between two pages
    // as well, when page_ is empty.
    if (pageNumber_ > 0 || page_)
        throw kel::Error(resourceName() + ": " + what + " must be set before the first page");
}

void Report::setCopies(int copies) {
    if (copies < 1) throw kel::Error(resourceName() + ": copies must be 1 or more, not " + std::to_string(copies));
    layout_.copies = copies;
}

void Report::setPaper(int code) {
    requireNoPage("the paper");
    int w = 0, h = 0;
    // Checked before anything is stored, so an unknown code leaves the old paper in place.
    if (!paperSize(code, w, h)) throw kel::Error(resourceName() + ": unknown paper code " + std::to_string(code));
    layout_.paperCode = code;
    layout_.paperWidth = w;
    layout_.paperHeight = h;
}

void Report::setPaperSize(int width, int height) {
    requireNoPage("the paper");
    // 32767 is the largest value of a signed 16-bit metafile coordinate.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
        throw kel::Error(resourceName() + ": paper size " + std::to_string(width) + " x " + std::to_string(height) +
                         " is out of range");
    layout_.paperCode = 256;
    layout_.paperWidth = width;
    layout_.paperHeight = height;
}

void Report::setLandscape(bool on) {
    requireNoPage("the orientation");
    layout_.landscape = on;
}

// Changes made through this reference skip the range checks of the setters and show the next time
// the control is drawn.
Control& Report::control(std::string_view label) {
    auto it = controls_.find(label);
    if (it == controls_.end()) throw LayoutError(resourceName() + ": no control " + std::string(label));
    return *it->second.control;
}

const Control& Report::control(std::string_view label) const {
    auto it = controls_.find(label);
    if (it == controls_.end()) throw LayoutError(resourceName() + ": no control " + std::string(label));
    return *it->second.control;
}

bool Report::hasControl(std::string_view label) const { return controls_.count(label) != 0; }

std::string Report::text(std::string_view label) const { return control(label).text; }
void Report::setText(std::string_view label, std::string text) { control(label).text = std::move(text); }
std::string Report::picture(std::string_view label) const { return control(label).picture; }

void Report::setPicture(std::string_view label, std::string picture) {
    Control& c = control(label);
    if (!picture.empty()) {
        // The result is dropped, since this only tests the picture. The one used for formatting is
        // parsed at the next use, when pictureOf() sees that the text has changed.
        try {
            (void)kel::rt::Picture::parse(picture);
        } catch (const kel::Error& e) {
            throw kel::rt::PictureError(resourceName() + ": control " + std::string(label) + ": " + e.what());
        }
    } else if (c.kind == ControlKind::String) {
        throw kel::Error(resourceName() + ": control " + std::string(label) + ": a string control needs a picture");
    }
    c.picture = std::move(picture);
}

bool Report::hidden(std::string_view label) const { return control(label).hidden; }
void Report::setHidden(std::string_view label, bool hidden) { control(label).hidden = hidden; }
int Report::fontWeight(std::string_view label) const { return control(label).font.weight; }

void Report::setFontWeight(std::string_view label, int weight) {
    if (weight < 100 || weight > 900)
        throw kel::Error(resourceName() + ": control " + std::string(label) + ": font weight " +
                         std::to_string(weight) + " is out of range");
    control(label).font.weight = weight;
}

int Report::fontSize(std::string_view label) const { return control(label).font.size; }

void Report::setFontSize(std::string_view label, int points) {
    if (points < 1 || points > 144)
        throw kel::Error(resourceName() + ": control " + std::string(label) + ": font size " +
                         std::to_string(points) + " is out of range");
    control(label).font.size = points;
}

Rect Report::position(std::string_view label) const {
    const Control& c = control(label);
    return Rect{c.x, c.y, c.width, c.height};
}

// The position may be negative, the size may be zero. A visible control moved down or made taller
// can also make its band taller, see bandHeight().
void Report::setPosition(std::string_view label, Rect p) {
    if (p.width < 0 || p.height < 0)
        throw kel::Error(resourceName() + ": control " + std::string(label) + ": a size must not be negative");
    Control& c = control(label);
    c.x = p.x;
    c.y = p.y;
    c.width = p.width;
    c.height = p.height;
}

// The lookup is there to refuse an unknown label. The value then comes before a bound name or the
// control's own text until clearValue(), but a page number control ignores it.
void Report::setValue(std::string_view label, kel::rt::ExprValue value) {
    (void)control(label);
    values_.insert_or_assign(std::string(label), std::move(value));
}

// Clearing a label that has no value, or that no control has, is not an error.
void Report::clearValue(std::string_view label) {
    auto it = values_.find(label);
    if (it != values_.end()) values_.erase(it);
}

std::string Report::formatted(std::string_view label) const {
    auto it = controls_.find(label);
    if (it == controls_.end()) throw LayoutError(resourceName() + ": no control " + std::string(label));
    const Slot& slot = it->second;
    // The control's offset in its band is also the index of its cache slot, so the text is made
    // with the same cached picture and lookup as when it is drawn.
    return formattedText(*slot.control,
                         preparedOf(*slot.band)[static_cast<std::size_t>(slot.control - slot.band->controls.data())]);
}

std::string Report::formattedText(const Control& c, Prepared& prepared) const {
    auto where = [&] { return resourceName() + ": control " + (c.label.empty() ? c.text : c.label); };
    if (c.kind == ControlKind::Line || c.kind == ControlKind::Box) return {};
    if (c.kind == ControlKind::Text || c.kind == ControlKind::Image) {
        // Plain texts and images take a set value or their own text; bound names and pictures play
        // no part for them.
        if (!values_.empty() && !c.label.empty())
            if (auto it = values_.find(c.label); it != values_.end()) return it->second.toText();
        return c.text;
    }
    // Made in place: the value a bound name answers is not moved again.
    const std::optional<kel::rt::ExprValue> value = [&]() -> std::optional<kel::rt::ExprValue> {
        // Before the first page the number is still 0, so formatted() answers 1 then.
        if (c.pageNo) return kel::rt::ExprValue(std::max(pageNumber_, 1));
        if (auto it = c.label.empty() || values_.empty() ? values_.end() : values_.find(c.label); it != values_.end())
            return it->second;
        // A bound name that gives nothing, or a report without a resolver, ends in the error below
        // rather than in a blank on the page.
        if (!c.use.empty()) return resolver_ ? boundValue(c, prepared) : std::nullopt;
        return kel::rt::ExprValue(c.text);
    }();
    if (!value) throw kel::Error(where() + ": no value for its bound name " + c.use);
    // drawControl() compares against exactly this text to decide whether to draw the cross.
    if (c.kind == ControlKind::Check) return value->truthy() ? "[X]" : "[ ]";
    // A barcode encodes the value as it is, so a picture on it has no effect.
    if (c.kind == ControlKind::Barcode || c.picture.empty()) return value->toText();
    try {
        const kel::rt::Picture& pic = pictureOf(c, prepared);
        // A number under a text picture doesn't come this way and is formatted below. A picture 5
        // wide turns Anderson into Ander.
        if (pic.kind() == kel::rt::PictureKind::String && !value->isNumber()) {
            // A text picture cuts the text and pads it with blanks, which go again below: the
            // cut alone, without its surrounding blanks.
            const std::string_view cut = kel::rt::utf8First(value->text(), static_cast<std::size_t>(pic.width()));
            return std::string(kel::rt::trimSpaces(cut));
        }
        std::string out = value->isNumber() ? pic.format(value->number()) : pic.format(std::string_view(value->text()));
        // Numbers come right-justified in their picture's width; the control aligns them. The
        // blanks go in place, so the text is not copied again.
        const std::string_view kept = kel::rt::trimSpaces(out);
        // The view points into the string, so the offset is taken before the string changes. For
        // three blanks and 12.50 it is 3: the length stays 8, and removing the first three leaves
        // 12.50.
        const std::size_t from = static_cast<std::size_t>(kept.data() - out.data());
        out.resize(from + kept.size());
        out.erase(0, from);
        return out;
    } catch (const kel::Error& e) {
        throw kel::Error(where() + ": " + e.what());
    }
}

// The cache is compared with the control's present picture, so setPicture() needn't reset it. The
// reference holds until another picture is parsed into the same slot.
const kel::rt::Picture& Report::pictureOf(const Control& c, Prepared& p) const {
    if (p.picture && p.pictureText == c.picture) [[likely]]
        return *p.picture;
    return parsedPicture(c, p);
}

const kel::rt::Picture& Report::parsedPicture(const Control& c, Prepared& p) const {
    p.picture = kel::rt::Picture::parse(c.picture);
    // Stored only after the parsing succeeded, so a picture that throws is never taken for the
    // cached one.
    p.pictureText = c.picture;
    return *p.picture;
}

const WmfFont& Report::pageFontOf(const Control& c, Prepared& p) const {
    // Comparing the whole font lets the setters change it without touching this cache.
    if (!p.font || !sameFont(*p.font, c.font)) [[unlikely]] {
        p.pageFont = WmfFont::fromPoints(c.font.name, c.font.size, c.font.weight, c.font.italic);
        p.font = c.font;
    }
    return p.pageFont;
}

std::optional<kel::rt::ExprValue> Report::boundValue(const Control& c, Prepared& p) const {
    if (!scopes_) return resolver_->resolve(c.use);
    // Only the lookup of the name is cached, and it is repeated when the scopes or their
    // generation change. The getter runs on each call, so the value is current. A name not found
    // is remembered in the same way.
    if (p.scopes != scopes_ || p.generation != scopes_->generation()) {
        p.getter = scopes_->lookup(c.use);
        p.scopes = scopes_;
        p.generation = scopes_->generation();
    }
    if (!p.getter) return std::nullopt;
    return (*p.getter)();
}

void Report::makeFolder() {
    if (!pageFolder_.empty()) return;
    // Registered with the run's cleanup: a signal that ends the run takes the pages with it.
    pageFolder_ = kel::os::makeScratchFolder("kelrpt-pages-");
    ownFolder_ = true;
}

void Report::setPageFolder(const std::string& folder) {
    requireNoPage("the page folder");
    // The new folder is made before the old one is removed, so a failure here leaves the report as
    // it was.
    if (const int err = kel::os::env().makeFolders(folder); err != 0)
        throw kel::Error("page folder " + folder + ": cannot be created: " + std::strerror(err));
    if (ownFolder_) removePageFolder(pageFolder_);
    pageFolder_ = folder;
    ownFolder_ = false;
}

// A band 200 high with a visible control at 150 that is 100 high counts as 250. Hiding that
// control brings it back to 200.
int Report::bandHeight(const Band& band) const {
    int h = band.height;
    // Bands grow to hold their visible controls (a note box made taller, an image).
    for (const auto& c : band.controls)
        if (!c.hidden) h = std::max(h, c.y + c.height);
    return h;
}

// With a sink no page folder is made and no page file written. The sink is not owned and must
// outlive the report, since the destructor may still hand it the last page.
void Report::setPageSink(PageSink* sink) {
    requireNoPage("the page sink");
    sink_ = sink;
}

// The copy gets the pages that go to files; with a sink set it is not called. It must outlive the
// report too.
void Report::setPageCopy(PageSink* copy) {
    requireNoPage("the page copy");
    copy_ = copy;
}

// Answers whether each count mark is the whole text of a left-aligned control, so that neither
// other text nor the alignment ties its place to its width. It reads the layout's texts alone,
// hidden controls included, not values set later.
bool pageCountMarksAlone(const ReportLayout& layout) {
    auto alone = [](const Band& band) {
        for (const Control& c : band.controls) {
            if (c.text.find(kPageCountMark) == std::string::npos) continue;
            if (c.text != kPageCountMark || c.align != Align::Left) return false;
        }
        return true;
    };
    if (!alone(layout.header) || !alone(layout.footer)) return false;
    for (const Band& band : layout.bands)
        if (!alone(band)) return false;
    return true;
}

void Report::ensurePage() {
    if (page_) return;
    if (!sink_) makeFolder();
    page_ = std::make_unique<WmfWriter>(layout_.pageWidth(), layout_.pageHeight());
    // Counted before the header is drawn, so a page number in the header is that of this page. The
    // page itself must exist by then, as drawControl() writes to it.
    ++pageNumber_;
    cursor_ = 0;
    footerDrawn_ = false;
    if (!layout_.header.label.empty() || !layout_.header.controls.empty())
        drawBand(layout_.header, layout_.header.x, layout_.header.y, true);
}

void Report::finishPage() {
    if (!page_) return;
    // A page the writer lost ends the report here, before anything more is drawn.
    collectPages(false);
    if (!footerDrawn_ && (!layout_.footer.label.empty() || !layout_.footer.controls.empty()))
        drawBand(layout_.footer, layout_.footer.x, layout_.footer.y, true);
    // Set before the page is handed over: if that throws, the page stays open and the next attempt
    // must not draw the footer twice.
    footerDrawn_ = true;
    if (sink_) {
        // A page the sink refused stays open: the next call that ends a page hands it over again.
        sink_->page(page_->bytes(), page_->holdsPageCountMark(), page_->pageCountMarksAlone());
        page_.reset();
        return;
    }
    char name[32];
    // Four digits at least: page 7 is page0007.wmf, and page 12345 simply gets a longer name.
    std::snprintf(name, sizeof name, "page%04d.wmf", pageNumber_);
    // Held for every page of the run: no spare room in it.
    std::string path;
    path.reserve(pageFolder_.size() + 1 + std::strlen(name));
    path.append(pageFolder_).append("/").append(name);
    const bool marked = page_->holdsPageCountMark();
    if (!writer_) {
        // The first page is written here: a folder that takes no file fails at the band that
        // ends it, and a report of one page starts no thread.
        page_->write(path);
        if (copy_) copy_->page(page_->bytes(), marked, page_->pageCountMarksAlone());
        page_.reset();
        // This page never passes through the writer, so it is put on the list here, ahead of those
        // collected later.
        addPage(std::move(path), marked);
        writer_ = std::make_unique<PageWriter>();
        return;
    }
    if (copy_) {
        std::vector<std::uint8_t> bytes = page_->bytes();
        const bool alone = page_->pageCountMarksAlone();
        // The writer comes first: when put() throws an earlier failure, the copy doesn't get this
        // page and the page stays open.
        writer_->put(PageWriter::Page{std::move(path), page_->bytes(), marked});
        copy_->page(std::move(bytes), marked, alone);
    } else {
        writer_->put(PageWriter::Page{std::move(path), page_->bytes(), marked});
    }
    page_.reset();
}

// With `wait` the pages handed over are all on disk or a failure is thrown; without it only those
// already written are taken, and drawing isn't held up.
void Report::collectPages(bool wait) {
    if (!writer_) return;
    std::exception_ptr failed;
    if (wait) {
        try {
            writer_->finish();
        } catch (...) {
            failed = std::current_exception();  // the pages written before it still go on the list
        }
    }
    for (auto& done : writer_->takeWritten()) addPage(std::move(done.path), done.marked);
    if (failed) std::rethrow_exception(failed);
    // Needed for the call that doesn't wait, where a failure has not been thrown yet.
    writer_->rethrowFailure();
}

void Report::addPage(std::string path, bool marked) {
    if (marked) pages_.withoutMark.erase(path);
    else pages_.withoutMark.insert(path);
    // The list of a long report grows by a quarter at a time, not double: less room left unused.
    std::vector<std::string>& files = pages_.files;
    // Starting empty, this asks for room for 64 names, then 144, then 244.
    if (files.size() == files.capacity()) files.reserve(files.size() + files.size() / 4 + 64);
    files.push_back(std::move(path));
}

PageQueue& Report::pages() {
    // Waits for the writer, so the files listed exist. A page still open is not among them.
    collectPages(true);
    return pages_;
}

void Report::printBand(std::string_view bandLabel) {
    if (ended_) throw kel::Error(resourceName() + ": band " + std::string(bandLabel) + " printed after the end of the report");
    const Band& band = layout_.band(bandLabel);
    if (band.kind == BandKind::PageBreak) {
        // Logged before the page is finished, so the break stands ahead of the footer in the log.
        if (bandLogKept()) pages_.bandLog->add(BandLogEntry{pageNumber_, band.label, {}});
        // No new page is opened here; the next band does that. Two breaks in a row, or one at the
        // end, therefore give no blank page.
        finishPage();
        return;
    }
    int h = bandHeight(band);
    if (h > layout_.body.height)
        throw kel::Error(resourceName() + ": band " + band.label + " is " + std::to_string(h) +
                         " high, more than the body's " + std::to_string(layout_.body.height));
    // Room for the bands it keeps with, when a page can hold them all.
    int kept = h;
    // In a body 9000 high with the cursor at 8500, a band of 300 would fit, but with a next band
    // of 400 it needs 700 and moves to a new page.
    for (const std::string& next : band.keepWithNext) kept += bandHeight(layout_.band(next));
    // A group too high for any page would force a break before this band wherever it stood, so
    // then only the band itself counts.
    if (kept > layout_.body.height) kept = h;
    // An untouched body is never broken. After endPage() or a page break there is no open page, so
    // this is false and the headings are not repeated.
    const bool broke = page_ && cursor_ > 0 && cursor_ + kept > layout_.body.height;
    if (broke) finishPage();
    ensurePage();
    if (broke) {
        // The new page says whose rows it holds: the headings in force, as they printed.
        for (const Heading& heading : headings_) {
            // A heading replaces those of its own level and deeper, so they are left out: with
            // levels 1 and 2 in force, a new level 2 heading repeats only level 1.
            if (band.heading && heading.band->heading >= band.heading) break;
            // The band must still fit below the headings. The outer ones come first, so the inner
            // ones give way.
            if (cursor_ + heading.height + h > layout_.body.height) break;
            // The kept texts are drawn, not the present values, which may already belong to the
            // next group.
            drawBand(*heading.band, layout_.body.x, layout_.body.y + cursor_, true, &heading.texts);
            cursor_ += heading.height;
        }
    }
    std::vector<std::optional<std::string>> texts;
    drawBand(band, layout_.body.x, layout_.body.y + cursor_, true, nullptr, band.heading ? &texts : nullptr);
    cursor_ += h;
    if (band.heading) {
        while (!headings_.empty() && headings_.back().band->heading >= band.heading) headings_.pop_back();
        // The headings of this level and deeper were removed just above, so the levels in the list
        // rise from first to last. The band is kept by pointer into layout_.
        headings_.push_back(Heading{&band, h, std::move(texts)});
    }
    // Done after drawing, so a closing band that moves to a new page still gets its headings
    // repeated there. With levels 1, 2 and 3 in force, ending level 2 leaves level 1.
    if (band.endsHeading)
        while (!headings_.empty() && headings_.back().band->heading >= band.endsHeading) headings_.pop_back();
}

void Report::endPage() { finishPage(); }

const PageQueue& Report::endReport() {
    if (!ended_) {
        finishPage();
        // Set only once the last page was finished, so a page that failed can be tried again by
        // another call.
        ended_ = true;
    }
    return pages();
}

void Report::close() {
    if (closed_) return;
    // Set first, so that after a failed close() the destructor doesn't run the ending a second
    // time.
    closed_ = true;
    endReport();
    // The report's own log path comes before the one of the process; with both empty no log is
    // written.
    std::string path = bandLogPath_.empty() ? processBandLog() : bandLogPath_;
    if (!path.empty()) pages_.bandLog->flushTo(path);
}

// Draws in one of two ways. Without `given`, hidden controls are skipped and texts are made from
// present values. With it, each entry is the text of the control at that index, and an empty entry
// is one that was hidden. `printed` collects the entries in that same form for a later repeat.
void Report::drawBand(const Band& band, int x, int y, bool logIt, const std::vector<std::optional<std::string>>* given,
                      std::vector<std::optional<std::string>>* printed) {
    logIt = logIt && bandLogKept();
    BandLogEntry entry;
    if (logIt) entry = BandLogEntry{pageNumber_, band.label, {}, given != nullptr};
    std::vector<Prepared>& prepared = preparedOf(band);
    if (printed) printed->assign(band.controls.size(), std::nullopt);
    for (std::size_t i = 0; i < band.controls.size(); ++i) {
        const Control& c = band.controls[i];
        if (given ? !(*given)[i] : c.hidden) continue;
        std::string text = given ? *(*given)[i] : formattedText(c, prepared[i]);
        if (printed) (*printed)[i] = text;
        if (logIt && showsText(c.kind)) entry.controls.emplace_back(c.label, text);
        drawControl(c, prepared[i], x, y, text);
    }
    // Added after the last control is drawn, so a band that throws halfway leaves no entry.
    if (logIt) pages_.bandLog->add(std::move(entry));
}

void Report::drawControl(const Control& c, Prepared& p, int bx, int by, const std::string& text) {
    // Controls are placed relative to their band, so the same layout serves wherever the band
    // lands.
    int x = bx + c.x, y = by + c.y;
    WmfWriter& w = *page_;
    auto where = [&] { return resourceName() + ": control " + (c.label.empty() ? c.text : c.label); };
    switch (c.kind) {
        case ControlKind::Text:
        case ControlKind::String: {
            if (text.empty()) return;
            const WmfFont& font = pageFontOf(c, p);
            int lh = lineHeightOf(c.font);
            // Only a control with room for two lines wraps its text: at 10 points a line takes
            // 159, so the height must be 318 or more.
            if (c.height >= 2 * lh) {
                int ly = y;
                for (const auto& line : wrap(text, c.font, c.width)) {
                    // A line that would not fit whole is left out, and so are those after it.
                    if (ly + lh > y + c.height) break;
                    w.text(WmfBox{x, ly, x + c.width, ly + lh}, line, font, alignOf(c.align));
                    ly += lh;
                }
            } else {
                w.text(WmfBox{x, y, x + c.width, y + c.height}, text, font, alignOf(c.align));
            }
            return;
        }
        case ControlKind::Line:
            // Width and height are the distances to the end point, so a height of 0 gives a
            // horizontal line.
            w.line(x, y, x + c.width, y + c.height, c.penWidth);
            return;
        case ControlKind::Box:
            w.rectangle(WmfBox{x, y, x + c.width, y + c.height}, c.penWidth, Rgb{}, c.filled, Rgb{});
            return;
        case ControlKind::Check: {
            // The box is a square on the shorter side, at the control's top left corner. The cross
            // keeps a fifth away from the edges: with a side of 100 it runs from 20 to 80.
            int side = std::min(c.width, c.height);
            w.rectangle(WmfBox{x, y, x + side, y + side}, 10);
            if (text == "[X]") {
                w.line(x + side / 5, y + side / 5, x + side * 4 / 5, y + side * 4 / 5, 10);
                w.line(x + side * 4 / 5, y + side / 5, x + side / 5, y + side * 4 / 5, 10);
            }
            return;
        }
        case ControlKind::Image:
            if (text.empty()) return;
            // The file is read again each time the control is drawn, so it must still be there
            // when a later page shows it.
            w.image(WmfBox{x, y, x + c.width, y + c.height}, loadPng(text, where()));
            return;
        case ControlKind::Barcode: {
            if (text.empty()) return;
            Code39 code;
            try {
                code = code39(text);
            } catch (const kel::Error& e) {
                // Adds the control's name, which the encoder doesn't know.
                throw kel::Error(where() + ": " + e.what());
            }
            // Modules as wide as the control allows, at least one page unit.
            int module = std::max(1, c.width / std::max(1, code.modules));
            // Whole units per module keep the bars' proportions exact: a control 2000 wide with
            // 181 modules gets 11 each, and the 9 left over stay blank at the right. A bar at
            // module 3 that is 2 wide then runs from 33 to 55.
            for (const auto& bar : code.bars)
                w.rectangle(WmfBox{x + bar.left * module, y, x + (bar.left + bar.width) * module, y + c.height}, -1,
                            Rgb{}, true, Rgb{});
            return;
        }
    }
}

}  // namespace kel::re
