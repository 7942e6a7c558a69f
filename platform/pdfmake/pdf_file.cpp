/*
 * Writes a PDF as a run of numbered objects, each appended as soon as its content is known, while
 * offsets_ remembers where each one begins. Numbers come from reserve() ahead of the bodies, so an
 * object can point at one that is written later. What depends on the whole document (font subsets,
 * page-count forms, page tree, cross-references) waits for the nested Writer, which produces it in
 * a fixed order. A PdfFile works in one of two modes: it either collects objects in a scratch
 * spool that write() copies out, as often as wanted, or writes straight into the target, which
 * finish() completes once.
 */
#include "platform/pdfmake/pdf_file.h"
#include "platform/pdfmake/pdf_numbers.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>

#include <libdeflate.h>
#include <zlib.h>

#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/runtime/text.h"
#include "platform/runtime/error.h"

namespace kel::pdfmake {

// Works on an integer count of ten-thousandths, so the result has at most four decimals and no
// exponent. 12.5 becomes 125000, which splits into 12 and 5000 and comes out as "12.5". NaN and
// infinities are written as 0.
void appendNumber(std::string& out, double v) {
    if (!std::isfinite(v)) v = 0;
    // Far past any page's room (a reader takes about +-3.4e38 and no page holds more than a few
    // thousand points): held at a value whose ten-thousandths still fit a long long.
    constexpr double kLargest = 1e14;
    // The clamp has to come before the multiplication: 1e14 times 10000 is 1e18, which a long long
    // still holds.
    if (std::fabs(v) > kLargest) v = std::copysign(kLargest, v);
    long long scaled = llroundHalfAway(v * 10000.0);
    char buf[48];
    std::size_t n = 0;
    // The sign is written separately because the whole part may be zero: -0.5 is -5000, whose
    // quotient 0 would show no minus. A negative value that rounds to nothing has scaled == 0 and
    // gets no sign either.
    if (scaled < 0) {
        buf[n++] = '-';
        scaled = -scaled;
    }
    n = static_cast<std::size_t>(std::to_chars(buf + n, buf + 32, scaled / 10000).ptr - buf);
    long long frac = scaled % 10000;
    // The fraction is laid out as four digits so that its leading zeros survive: 1.05 gives frac
    // 500, digits 0500, and ".05" once the tail is cut. As frac is not zero, at least one digit
    // remains after the point.
    if (frac != 0) {
        const char digits[4] = {char('0' + frac / 1000), char('0' + frac / 100 % 10), char('0' + frac / 10 % 10),
                                char('0' + frac % 10)};
        int d = 4;
        while (d > 0 && digits[d - 1] == '0') --d;
        buf[n++] = '.';
        for (int k = 0; k < d; ++k) buf[n++] = digits[k];
    }
    out.append(buf, n);
}

// A number as the files this system wrote before had the text positions: six decimals (more for
// one below 0.1, six significant), trailing zeros cut.
void appendPrecise(std::string& out, double v) {
    if (!std::isfinite(v)) v = 0;
    if (v == 0) {
        out += '0';
        return;
    }
    // Most numbers are positions and sizes of a few digits: their six decimals come from one
    // multiplication when it leaves no doubt how they round (the exact decimal expansion is not
    // within a hundred-thousandth of a last digit's half); the others as printf's "%.*f" does.
    if (std::fabs(v) >= 0.1 && std::fabs(v) < 1e9) {
        const double scaled = std::fabs(v) * 1e6;
        const double whole = static_cast<double>(static_cast<long long>(scaled)), frac = scaled - whole;  // floor: scaled > 0
        if (std::fabs(frac - 0.5) > 1e-5) {
            // For 12.3456789 scaled is about 12345678.9, so whole is 12345678, the fraction rounds
            // it up to 12345679 units, and the output is "12.345679".
            auto units = static_cast<long long>(whole) + (frac > 0.5 ? 1 : 0);
            char buf[48];
            std::size_t n = 0;
            if (v < 0) buf[n++] = '-';
            n = static_cast<std::size_t>(std::to_chars(buf + n, buf + 32, units / 1000000).ptr - buf);
            long long decimals = units % 1000000;
            // The loop that cuts zeros has no lower bound of its own; it stops because a nonzero
            // remainder has at least one nonzero digit. 1.5 leaves 500000 here and keeps just the
            // 5.
            if (decimals != 0) {
                char digits[6];
                for (int k = 5; k >= 0; --k, decimals /= 10) digits[k] = static_cast<char>('0' + decimals % 10);
                int d = 6;
                while (digits[d - 1] == '0') --d;
                buf[n++] = '.';
                for (int k = 0; k < d; ++k) buf[n++] = digits[k];
            }
            out.append(buf, n);
            return;
        }
    }
    // printf's "%.*f", cut to the 63 characters a 64-byte buffer holds; to_chars writes the same
    // digits without the locale and the formatting machinery.
    char buf[400];
    std::size_t n = 0;
    auto fixed = [&](int precision) {
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
        n = r.ec == std::errc() ? std::min<std::size_t>(static_cast<std::size_t>(r.ptr - buf), 63) : 0;
    };
    if (std::fabs(v) >= 0.1) {
        fixed(6);
    } else {
        // A first pass with 18 decimals only serves to count the zeros after the point; the second
        // asks for six digits beyond them. 0.00123456789 has two zeros, so it is formatted with
        // eight decimals as 0.00123457. From twelve zeros on, the first pass stands as it is.
        fixed(18);
        std::size_t p = 0;
        if (p < n && (buf[p] == '-' || buf[p] == '+')) ++p;
        while (p < n && buf[p] >= '0' && buf[p] <= '9') ++p;
        if (p < n && buf[p] == '.') ++p;
        int zeros = 0;
        while (p < n && buf[p++] == '0') ++zeros;
        if (zeros + 6 < 18) fixed(zeros + 6);
    }
    // Trailing zeros may be cut only when there is a point; without one they are digits of the
    // whole number.
    if (std::find(buf, buf + n, '.') != buf + n) {
        while (n > 0 && buf[n - 1] == '0') --n;
        if (n > 0 && buf[n - 1] == '.') --n;
    }
    // A tiny negative value such as -1e-20 prints as a minus sign and nothing but zeros, which the
    // trimming reduces to "-0"; it is written as a plain zero.
    if (n == 2 && buf[0] == '-' && buf[1] == '0') {
        out += '0';
        return;
    }
    out.append(buf, n);
}

void appendInt(std::string& out, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

namespace {


// Control characters count as not plain too, so a title with a line break or a tab takes the
// UTF-16 route. An empty string is plain.
bool plainAscii(const std::string& utf8) {
    for (unsigned char c : utf8)
        if (c >= 0x80 || c < 0x20) return false;
    return true;
}

// A text string's bytes: plain ASCII as it is, else UTF-16BE with its byte order mark.
std::string textBytes(const std::string& utf8) {
    if (plainAscii(utf8)) return utf8;
    std::string out = "\xFE\xFF";
    auto unit = [&](std::uint32_t u) {
        out += static_cast<char>((u >> 8) & 0xFF);
        out += static_cast<char>(u & 0xFF);
    };
    // The lead byte tells the length of the sequence and gives the top bits; each following byte
    // adds six more. The bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9, written as 00 E9.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) n = 4, cp = c & 0x07;
        else if (c >= 0xE0) n = 3, cp = c & 0x0F;
        else if (c >= 0xC0) n = 2, cp = c & 0x1F;
        // A sequence cut off by the end of the string stops the conversion; what was decoded
        // before it is kept.
        if (i + n > utf8.size()) break;
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        // Code points past 16 bits become a surrogate pair: U+1F600 leaves 0xF600, whose upper
        // bits give D83D and whose lower ten give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// A PDF text string: literal for plain ASCII, else UTF-16BE with its byte order mark.
std::string textString(const std::string& utf8) {
    // UTF-16 bytes can take the value of a parenthesis or a backslash, so that form goes out as
    // hexadecimal digits; the literal form below escapes those three characters instead.
    if (!plainAscii(utf8)) return hexString(textBytes(utf8));
    std::string out = "(";
    for (char c : utf8) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ')';
}

// The local time with its distance from UTC in the PDF form: an offset of -12600 seconds is -210
// minutes and ends the string with -03'30', while no offset ends it with Z.
std::string pdfDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%S", &local);
    long offset = local.tm_gmtoff / 60;
    std::string out = buf;
    if (offset == 0) return out + "Z";
    out += offset < 0 ? '-' : '+';
    // The sign is already written, so hours and minutes are taken from the absolute value;
    // otherwise both would carry a minus.
    offset = std::labs(offset);
    char zone[32];
    std::snprintf(zone, sizeof zone, "%02ld'%02ld'", offset / 60, offset % 60);
    return out + zone;
}

}  // namespace

// Each map leads from a resource's number in the content stream to its object number, so an entry
// 3 to 12 among the fonts becomes "/F3 12 0 R". The numbers must match the names the content uses.
std::string Resources::dictionary() const {
    std::string out = "<<";
    auto entries = [&](const char* prefix, const std::map<int, int>& objects) {
        for (const auto& [resource, object] : objects) {
            out += " /";
            out += prefix;
            appendInt(out, resource);
            out += ' ';
            appendInt(out, object);
            out += " 0 R";
        }
    };
    auto group = [&](const char* name, const char* prefix, const std::map<int, int>& objects,
                     const char* prefix2 = nullptr, const std::map<int, int>* objects2 = nullptr) {
        // A group is left out only when both of its maps are empty. Pictures and page-count forms
        // share one XObject dictionary, and their different prefixes keep equal numbers apart.
        if (objects.empty() && (!objects2 || objects2->empty())) return;
        out += " /";
        out += name;
        out += " <<";
        entries(prefix, objects);
        if (objects2) entries(prefix2, *objects2);
        out += " >>";
    };
    group("Font", "F", fonts);
    group("XObject", "X", xobjects, "C", &counts);  // the pictures and the page-count forms
    group("ExtGState", "G", states);
    return out + " >>";
}

std::string deflate(std::string_view data) {
    // One compressor per thread, made once (its tables are set up for each stream anyway). The
    // fastest level: page streams are small and many; the level changes the file by a few per
    // cent. The output is a zlib stream, what FlateDecode reads.
    struct Compressor {
        // The allocation can return null. The test after the thread_local runs at each call, so a
        // thread without a compressor gets the error every time and never reaches the library with
        // a null pointer.
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        std::vector<char> buffer;
        ~Compressor() {
            if (c) libdeflate_free_compressor(c);
        }
    };
    thread_local Compressor compressor;
    if (!compressor.c) throw kel::Error("PDF: the compressor could not start");
    std::vector<char>& buffer = compressor.buffer;
    // The bound is the worst case for this input, so the buffer has room even for data that does
    // not shrink. The buffer only grows here and is reused by the thread's next call.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor.c, data.size());
    if (buffer.size() < bound) buffer.resize(bound);
    const std::size_t n = libdeflate_zlib_compress(compressor.c, data.data(), data.size(), buffer.data(), buffer.size());
    if (n == 0) throw kel::Error("PDF: a stream could not be compressed");
    // A large picture's buffer is not kept for the pages after it.
    std::string out(buffer.data(), n);
    // Swapping with an empty vector gives the memory back; clear() or resize() would keep the
    // capacity.
    if (buffer.size() > (std::size_t{1} << 20)) std::vector<char>().swap(buffer);
    return out;
}

PdfFile::PdfFile() {
    folder_ = os::makeScratchFolder("kelspool");
    path_ = folder_ + "/spool.pdf";
    spool_ = std::make_unique<os::FileOutput>(1 << 20);
    // A destructor does not run for an object whose constructor throws, so the scratch folder has
    // to be removed here.
    if (spool_->open(path_, os::WriteMode::Truncate) != 0) {
        os::removeScratchFolder(folder_);
        throw kel::Error("PDF: no spool file in " + folder_);
    }
    // Entry 0 stands for object 0, which heads the free list in a PDF, so reserve() hands out
    // numbers from 1 on. Elsewhere in the table an offset of 0 means that the object has a number
    // but has not been placed yet.
    offsets_.assign(1, 0);
    // The version here is provisional: copySpool() overwrites its three characters in the copy.
    // The high bytes in the second line make transfer programs treat the file as binary.
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    pages_ = reserve();
    catalog_ = reserve();
    info_ = reserve();
}

// Writes straight into the target, so the header goes out at once and the version must be known
// now; it cannot be changed afterwards as it can in a spooled file. The reserved numbers are the
// same as in the other constructor.
PdfFile::PdfFile(const std::string& target, const std::string& version) : target_(target), version_(version) {
    if (version_.size() != 3) throw kel::Error("PDF: version " + version_);
    direct_ = std::make_unique<os::AtomicFile>(target);
    offsets_.assign(1, 0);
    put("%PDF-" + version_ + "\n%\xE2\xE3\xCF\xD3\n");
    pages_ = reserve();
    catalog_ = reserve();
    info_ = reserve();
}

PdfFile::~PdfFile() {
    // The spool is closed before its folder is removed. In direct mode both steps are skipped,
    // since there is neither a spool nor a folder.
    if (spool_) spool_->close();
    if (!folder_.empty()) os::removeScratchFolder(folder_);
}

// size_ counts the bytes accepted so far and thereby gives the offset of whatever comes next, so
// the document's bytes must pass through here. After a failure further bytes are dropped silently;
// write() and finish() report it later.
void PdfFile::put(std::string_view bytes) {
    if (failed_) return;
    if (direct_) {
        if (!direct_->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            failed_ = true;
            error_ = direct_->error();
        }
    } else if (!spool_->stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        failed_ = true;
        error_ = spool_->error();
    }
    size_ += bytes.size();
}

// The number is the index of a new, still empty entry in offsets_, so it can be used in references
// right away. One that is never written ends up as a free entry in the cross-references.
int PdfFile::reserve() {
    offsets_.push_back(0);
    return static_cast<int>(offsets_.size() - 1);
}

// The number must come from reserve(); at() throws for one outside the table. The offset is taken
// before the first byte goes out, as it must point at the object's own header. The body is written
// as given, without encryption, so strings in it must already be in their final form.
void PdfFile::object(int number, std::string_view body) {
    offsets_.at(static_cast<std::size_t>(number)) = size_;
    std::string head;
    appendInt(head, number);
    head += " 0 obj\n";
    put(head);
    put(body);
    put("\nendobj\n");
}

void PdfFile::stream(int number, std::string_view dict, std::string_view data, bool compress) {
    if (compress) {
        const std::string packed = deflate(data);
        writeStream(number, dict, packed, true);
    } else {
        writeStream(number, dict, data, false);
    }
}

// Takes data that is already a zlib stream; it is only labelled with the filter, not compressed
// again.
void PdfFile::deflatedStream(int number, std::string_view dict, std::string_view deflated) {
    writeStream(number, dict, deflated, true);
}

// Encryption is the last step, applied to data that is already compressed, since encrypted bytes
// no longer shrink. /Length therefore counts the encrypted bytes. The caller's dict must leave out
// /Length, and /Filter as well when flate is set.
void PdfFile::writeStream(int number, std::string_view dict, std::string_view data, bool flate) {
    std::string sealed;
    if (security_) sealed = security_->encrypt(data);
    // The view may point into sealed, which is declared outside the if so that it lives until the
    // bytes are written.
    const std::string_view bytes = security_ ? std::string_view(sealed) : data;
    offsets_.at(static_cast<std::size_t>(number)) = size_;
    std::string head;
    appendInt(head, number);
    head += " 0 obj\n<< ";
    head += dict;
    head += " /Length ";
    appendInt(head, static_cast<long long>(bytes.size()));
    if (flate) head += " /Filter /FlateDecode";
    head += " >>\nstream\n";
    put(head);
    put(bytes);
    put("\nendstream\nendobj\n");
}

// Notes which glyphs a stream shows and returns the font's object number; Writer::fonts() writes
// the five objects at the end, when the full set is known. Fonts are told apart by address, so a
// FontProgram must stay alive and in place until the last write.
int PdfFile::useFont(const FontProgram& font, const std::vector<std::pair<std::uint16_t, char32_t>>& glyphs) {
    UsedFont& f = fonts_[&font];
    // A new map entry has number 0, which reserve() never gives out, so 0 marks a font seen for
    // the first time.
    if (f.font == 0) {
        f.program = &font;
        f.font = reserve();
        f.cidFont = reserve();
        f.descriptor = reserve();
        f.file = reserve();
        f.toUnicode = reserve();
    }
    for (const auto& [g, letter] : glyphs) {
        if (g >= f.glyphs.size()) f.glyphs.resize(g + 1u, false);
        if (f.glyphs[g]) continue;  // its letter is the one it showed first
        f.glyphs[g] = true;
        f.letters.emplace(g, letter);
    }
    return f.font;
}

int PdfFile::image(const ImageStream& image) {
    std::string dict = image.dict;
    if (image.mask) {
        // The mask is a picture of its own, written first by the same method, so that its number
        // is known for the /SMask entry.
        const int mask = this->image(*image.mask);
        dict += " /SMask ";
        appendInt(dict, mask);
        dict += " 0 R";
    }
    const int n = reserve();
    writeStream(n, dict, image.data, image.deflated);
    return n;
}

// Resource numbers follow the order of each list in uses, counted from 1 for each kind: the second
// font is F2, the first picture X1. Content written for these uses must name them by the same
// positions.
Resources PdfFile::place(const StreamUses& uses) {
    Resources r;
    int name = 0;
    for (const FontUse& f : uses.fonts) r.fonts.emplace(++name, useFont(*f.program, f.glyphs));
    name = 0;
    for (const ImageStream& i : uses.images) r.xobjects.emplace(++name, image(i));
    name = 0;
    for (re::Blend b : uses.states) r.states.emplace(++name, blendState(b));
    name = 0;
    for (const FontFace* face : uses.counts) r.counts.emplace(++name, pageCountForm(*face));
    return r;
}

// One graphics state object per blend mode, written at its first use and shared afterwards. A mode
// other than Multiply and Lighten is written as Normal.
int PdfFile::blendState(re::Blend blend) {
    int& n = states_[blend];
    if (n == 0) {
        n = reserve();
        object(n, blend == re::Blend::Multiply  ? "<< /Type /ExtGState /BM /Multiply >>"
                  : blend == re::Blend::Lighten ? "<< /Type /ExtGState /BM /Lighten >>"
                                                : "<< /Type /ExtGState /BM /Normal >>");
    }
    return n;
}

// write() in named steps: the spool copied, the page-count forms, the fonts, the page tree, the
// catalog, the document information and the cross-references. The objects made here are placed
// in the spool's table for this write only (a copy of a table of many thousand pages would
// double it): the destructor takes them out again, so that the document can go on and be
// written again.
class PdfFile::Writer {
public:
    // Offsets go on from the bytes already put out, so at_ starts at the file's size_. Numbers
    // that must outlast this write have to be reserved before the constructor notes the table's
    // size, since the destructor cuts the table back to it.
    Writer(PdfFile& file, std::ostream& out) : f_(file), out_(out), size_(file.offsets_.size()), at_(file.size_) {}
    // Runs when a step throws as well, so a failed write leaves the table as it was. The size test
    // skips objects whose entries the resize has already removed.
    ~Writer() {
        f_.offsets_.resize(size_);
        for (int n : placed_)
            if (static_cast<std::size_t>(n) < size_) f_.offsets_[static_cast<std::size_t>(n)] = 0;
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void copySpool(const std::string& version);
    void pageCountForms();
    void fonts();
    void pageTree();
    void catalog(const DocumentInfo& info);
    void information(const DocumentInfo& info);
    void crossReferences(const std::string& version);

private:
    // Success is not checked here; write() and finish() look at the stream's state once the last
    // step is done.
    void emit(std::string_view bytes) {
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        at_ += bytes.size();
    }
    // Usable on its own for an object whose body goes out in pieces, as in pageTree(), which then
    // has to write the closing endobj itself. The index is not checked, so the number must already
    // be in the table.
    void open(int number) {
        placed_.push_back(number);
        f_.offsets_[static_cast<std::size_t>(number)] = at_;
        std::string head;
        appendInt(head, number);
        head += " 0 obj\n";
        emit(head);
    }
    void object(int number, std::string_view body) {
        open(number);
        emit(body);
        emit("\nendobj\n");
    }
    // A stream object: dict holds the entries besides /Length; data is sealed here.
    void streamObject(int number, const std::string& dict, std::string data) {
        const std::string packed = sealed(std::move(data));
        std::string body = "<< " + dict + " /Length ";
        appendInt(body, static_cast<long long>(packed.size()));
        body += " >>\nstream\n";
        body += packed;
        body += "\nendstream";
        object(number, body);
    }
    // Streams and strings made here are encrypted like the spooled ones; the encryption
    // dictionary and the cross-reference stream are not.
    std::string sealed(std::string data) const { return f_.security_ ? f_.security_->encrypt(data) : data; }
    // The cipher takes the bare string bytes, byte order mark included, not the escaped literal.
    // Its result can hold any byte value and is therefore written in hexadecimal.
    std::string text(const std::string& utf8) const {
        return f_.security_ ? hexString(f_.security_->encrypt(textBytes(utf8))) : textString(utf8);
    }

    PdfFile& f_;
    std::ostream& out_;
    const std::size_t size_;  // the table's size before the write
    std::vector<int> placed_;
    std::uint64_t at_;
};

void PdfFile::Writer::copySpool(const std::string& version) {
    std::unique_ptr<os::ReadableFile> in;
    if (os::env().openForReading(f_.path_, in) != 0) throw kel::Error("PDF: the spool " + f_.path_ + " could not be read");
    std::vector<char> buffer(1 << 20);
    std::uint64_t left = f_.size_;
    bool first = true;
    while (left > 0) {
        std::size_t n = 0;
        // A read error and an early end both leave the loop with bytes still due, which the test
        // after it turns into an error.
        if (in->read(buffer.data(), std::min<std::uint64_t>(left, buffer.size()), n) != 0 || n == 0) break;
        // The version begins at byte 5, after "%PDF-". It replaces three characters with three, so
        // the recorded offsets stay right.
        if (first && n >= 8) std::copy(version.begin(), version.end(), buffer.begin() + 5);
        first = false;
        // Written directly and not through emit(): at_ already counts the spooled bytes, and
        // adding them again would shift each offset that follows.
        out_.write(buffer.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    if (left != 0) throw kel::Error("PDF: the spool " + f_.path_ + " ended early");
}

// Each face's page-count form: the number of pages as glyphs of the face (or of the fallback
// font that has a digit the face lacks), one string per font, from the form's origin on. The
// glyphs are noted for the fonts' subsets, so this step comes before the fonts.
void PdfFile::Writer::pageCountForms() {
    const std::string count = std::to_string(f_.pageObjects_.size());
    for (const auto& [face, number] : f_.countForms_) {
        Resources resources;
        std::string content = "BT\n";
        const FontProgram* last = nullptr;
        bool inString = false;
        for (const char digit : count) {
            std::uint16_t glyph = 0;
            const FontProgram& program = face->draw(static_cast<char32_t>(digit), glyph);
            // A string can hold codes of one font only, so a change of font closes the string and
            // selects the new font. If a face lacks just the 7, the count 174 comes out as three
            // strings.
            if (&program != last) {
                if (inString) content += ") Tj\n";
                inString = false;
                // Here a font's resource name is its object number, unlike the running numbers of
                // place(): object 12 is /F12 in both the content and the dictionary. The glyph
                // itself was already noted by notePageCountGlyphs().
                const int font = f_.useFont(program, {{glyph, static_cast<char32_t>(digit)}});
                resources.fonts.emplace(font, font);
                content += "/F";
                appendInt(content, font);
                content += " 1 Tf\n";
                last = &program;
            } else {
                f_.useFont(program, {{glyph, static_cast<char32_t>(digit)}});
            }
            if (!inString) content += '(';
            inString = true;
            // Each glyph is a two-byte code, high byte first, and either byte may need escaping:
            // glyph 40 is 00 28, whose second byte is an opening parenthesis. A raw carriage
            // return would be read back as a line feed, so it is spelled out.
            for (const auto byte : {static_cast<unsigned char>(glyph >> 8), static_cast<unsigned char>(glyph & 0xFF)}) {
                if (byte == '(' || byte == ')' || byte == '\\') content += '\\';
                if (byte == '\r') content += "\\r";
                else content += static_cast<char>(byte);
            }
        }
        if (inString) content += ") Tj\n";
        content += "ET\n";
        std::string dict = "/Type /XObject /Subtype /Form /BBox [-1 -1 ";
        // The font size is 1, so the box is measured in ems and allows two for each digit plus a
        // margin: a count of four digits reaches to 9.
        appendInt(dict, static_cast<long long>(count.size()) * 2 + 1);
        dict += " 2] /Resources " + resources.dictionary();
        streamObject(number, dict, std::move(content));
    }
}

// A subset of each font used, its descriptor, its character map and its widths.
void PdfFile::Writer::fonts() {
    char line[32];
    // A subset's name carries a tag of six capitals made of the glyphs it keeps.
    for (const auto& [program, f] : f_.fonts_) {
        const FontProgram& p = *f.program;
        const std::vector<unsigned char> subset = subsetFont(p, f.glyphs);
        // The tag is a hash of the kept glyph numbers in ascending order, turned into letters by
        // repeated division by 26. The same set of glyphs thus gets the same tag at each write.
        std::uint32_t h = 2166136261u;
        for (std::size_t g = 0; g < f.glyphs.size(); ++g)
            if (f.glyphs[g]) h = (h ^ static_cast<std::uint32_t>(g)) * 16777619u;
        std::string name;
        for (int k = 0; k < 6; ++k, h /= 26) name += static_cast<char>('A' + h % 26);
        name += '+';
        name += p.postScriptName;

        const std::string packed =
            sealed(deflate(std::string_view(reinterpret_cast<const char*>(subset.data()), subset.size())));
        // /Length1 is the size of the plain font file, while /Length is that of the bytes really
        // stored, after compression and encryption.
        std::string body = "<< /Length1 ";
        appendInt(body, static_cast<long long>(subset.size()));
        body += " /Length ";
        appendInt(body, static_cast<long long>(packed.size()));
        body += " /Filter /FlateDecode >>\nstream\n";
        body += packed;
        body += "\nendstream";
        object(f.file, body);

        // The bounding box is in font units and needs this factor: at 2048 units per em, 1900
        // becomes 927.7 and is written as 927. Ascent, descent and advances are in ems and are
        // multiplied by 1000 instead.
        const double unit = 1000.0 / p.unitsPerEm;
        body = "<< /Type /FontDescriptor /FontName /" + name + " /Flags ";
        // The flags are separate bits, so their sum combines them: a fixed-pitch italic font gets
        // 32 + 1 + 64 = 97.
        appendInt(body, 32 + (p.fixedPitch ? 1 : 0) + (p.italic ? 64 : 0));
        // Metrics in whole thousandths of an em, cut toward zero, so that a reader lays the text
        // out exactly as the files this system wrote before did.
        body += " /FontBBox [";
        for (int k = 0; k < 4; ++k) {
            body += ' ';
            appendInt(body, static_cast<long long>(p.bbox[k] * unit));
        }
        body += " ] /ItalicAngle ";
        appendInt(body, p.italicAngle);
        body += " /Ascent ";
        appendInt(body, static_cast<long long>(p.ascent * 1000));
        body += " /Descent ";
        appendInt(body, -static_cast<long long>(p.descent * 1000));
        body += " /CapHeight ";
        appendInt(body, static_cast<long long>(p.bbox[3] * unit));
        body += " /StemV 80 /StemH 80 /FontFile2 ";
        appendInt(body, f.file);
        body += " 0 R >>";
        object(f.descriptor, body);

        // What each glyph shown means, for a reader's text extraction (UTF-16BE).
        std::vector<std::string> pairs;
        for (const auto& [g, letter] : f.letters) {
            if (letter >= 0x10000) {
                const std::uint32_t v = letter - 0x10000;
                // The longest line, with a surrogate pair, has 18 characters and fits the buffer
                // of 32.
                std::snprintf(line, sizeof line, "<%04X> <%04X%04X>\n", g, 0xD800 + (v >> 10), 0xDC00 + (v & 0x3FF));
            } else {
                std::snprintf(line, sizeof line, "<%04X> <%04X>\n", g, static_cast<unsigned>(letter));
            }
            pairs.emplace_back(line);
        }
        std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
        // A beginbfchar block may hold no more than 100 entries, so 250 glyphs go out as blocks of
        // 100, 100 and 50.
        for (std::size_t i = 0; i < pairs.size(); i += 100) {
            const std::size_t n = std::min<std::size_t>(100, pairs.size() - i);
            appendInt(cmap, static_cast<long long>(n));
            cmap += " beginbfchar\n";
            for (std::size_t k = i; k < i + n; ++k) cmap += pairs[k];
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        const std::string packedMap = sealed(deflate(cmap));
        body = "<< /Length ";
        appendInt(body, static_cast<long long>(packedMap.size()));
        body += " /Filter /FlateDecode >>\nstream\n";
        body += packedMap;
        body += "\nendstream";
        object(f.toUnicode, body);

        // The widths of the glyphs shown, in runs of consecutive glyph numbers.
        body = "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
               " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
        appendInt(body, f.descriptor);
        body += " 0 R /CIDToGIDMap /Identity /W [";
        // Starts at -2 and not -1, because glyph 0 would otherwise look like the continuation of a
        // run and get no opening bracket.
        int previous = -2;
        for (const auto& [g, letter] : f.letters) {
            // A gap in the glyph numbers ends one run and begins the next with its first glyph: 3,
            // 4 and 7 give " 3 [ w w ] 7 [ w ]", with w for each width.
            if (g != previous + 1) {
                if (previous >= 0) body += " ]";
                body += ' ';
                appendInt(body, g);
                body += " [";
            }
            body += ' ';
            // A glyph past the end of the advance table gets width 0 instead of a read out of
            // range.
            appendInt(body, g < p.advance.size() ? static_cast<long long>(p.advance[g] * 1000) : 0);
            previous = g;
        }
        if (previous >= 0) body += " ]";
        body += " ] >>";
        object(f.cidFont, body);

        // With Identity-H here and an identity CIDToGIDMap in the descendant font, the two-byte
        // codes in the content are glyph numbers themselves. The subset must therefore keep the
        // glyph numbers of the full font.
        body = "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [";
        appendInt(body, f.cidFont);
        body += " 0 R] /ToUnicode ";
        appendInt(body, f.toUnicode);
        body += " 0 R >>";
        object(f.font, body);
    }

}

void PdfFile::Writer::pageTree() {
    // The page list goes out in pieces: a long report's is megabytes.
    open(f_.pages_);
    std::string body = "<< /Type /Pages /Count ";
    appendInt(body, static_cast<long long>(f_.pageObjects_.size()));
    body += " /Kids [";
    for (std::size_t i = 0; i < f_.pageObjects_.size(); ++i) {
        body += i % 10 == 0 ? "\n" : " ";
        appendInt(body, f_.pageObjects_[i]);
        body += " 0 R";
        // Each piece goes out once it reaches 64 KB. emit() keeps at_ right across the pieces, so
        // the offset of the next object is still correct.
        if (body.size() >= 1 << 16) {
            emit(body);
            body.clear();
        }
    }
    body += " ] >>\nendobj\n";
    emit(body);
}

void PdfFile::Writer::catalog(const DocumentInfo& info) {
    std::string body = "<< /Type /Catalog /Pages ";
    appendInt(body, f_.pages_);
    body += " 0 R";
    static const char* const layouts[] = {nullptr,          "/SinglePage",     "/OneColumn",  "/TwoColumnLeft",
                                          "/TwoColumnRight", "/TwoPageLeft",   "/TwoPageRight"};
    static const char* const modes[] = {nullptr,      "/UseNone", "/UseOutlines",   "/UseThumbs",
                                        "/FullScreen", "/UseOC",  "/UseAttachments"};
    static const char* const preferences[] = {"/HideToolbar", "/HideMenubar",  "/HideWindowUI",
                                              "/FitWindow",   "/CenterWindow", "/DisplayDocTitle"};
    // 0 means that no wish was set and the entry is left out, as is a value out of range; this
    // test also keeps the null first element from being used.
    if (info.layout > 0 && info.layout <= 6) body += std::string(" /PageLayout ") + layouts[info.layout];
    if (info.mode > 0 && info.mode <= 6) body += std::string(" /PageMode ") + modes[info.mode];
    if (info.preferences != 0) {
        body += " /ViewerPreferences <<";
        // Bits 0 to 5 pick the names in the order of the array, so 0x21 writes /HideToolbar and
        // /DisplayDocTitle. The two bits above them stand apart because their entries take a name
        // as value and not true.
        for (int i = 0; i < 6; ++i)
            if (info.preferences & (1 << i)) body += std::string(" ") + preferences[i] + " true";
        if (info.preferences & 0x40) body += " /Direction /R2L";
        if (info.preferences & 0x80) body += " /PrintScaling /None";
        body += " >>";
    }
    if (f_.security_) body += " /Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 8 >> >>";
    body += " >>";
    object(f_.catalog_, body);
}

void PdfFile::Writer::information(const DocumentInfo& info) {
    std::string body = "<<";
    const std::pair<const char*, const std::string*> entries[] = {{"Title", &info.title},     {"Subject", &info.subject},
                                                                  {"Author", &info.author},   {"Keywords", &info.keywords},
                                                                  {"Creator", &info.creator}, {"Producer", &info.producer}};
    for (const auto& [key, value] : entries) {
        if (value->empty()) continue;
        body += " /";
        body += key;
        body += ' ';
        body += text(*value);
    }
    // The date is taken when the tail is written, so two writes of the same document can differ in
    // it.
    body += " /CreationDate " + text(pdfDate()) + " >>";
    object(f_.info_, body);
}

// Reads the final offset of each object, so it must be the last step. The numbers it adds at the
// table's end belong to this write alone and vanish with the Writer.
void PdfFile::Writer::crossReferences(const std::string& version) {
    char line[32];
    std::random_device random;
    std::string id;
    // Four random 32-bit values of eight hexadecimal digits each make an identifier of 16 bytes.
    // Both halves of /ID get the same one, and each write makes a new one.
    for (int k = 0; k < 4; ++k) {
        std::snprintf(line, sizeof line, "%08X", random());
        id += line;
    }
    std::string trailer = " /Root ";
    appendInt(trailer, f_.catalog_);
    trailer += " 0 R /Info ";
    appendInt(trailer, f_.info_);
    trailer += " 0 R /ID [<" + id + "> <" + id + ">]";
    if (f_.security_) {
        const int encryption = static_cast<int>(f_.offsets_.size());
        f_.offsets_.push_back(0);
        // Written without encryption, as a reader needs this dictionary before it can decrypt
        // anything.
        object(encryption, f_.security_->dictionary());
        trailer += " /Encrypt ";
        appendInt(trailer, encryption);
        trailer += " 0 R";
    }
    // Taken only after the encryption dictionary is out, because startxref must give the exact
    // start of the section that follows.
    const std::uint64_t xref = at_;
    // Comparing the text is enough, since versions are three characters long: "1.4" sorts before
    // "1.5", and "2.0" after it.
    if (version >= "1.5") {
        // A cross-reference stream: read in one piece (a table is read entry by entry).
        const std::size_t size = f_.offsets_.size() + 1;  // and the stream's own object
        f_.offsets_.push_back(xref);
        // Its entries are made and compressed a few thousand at_ a time, each row of six bytes as
        // its difference from the row before (the PNG "Up" predictor): f_.offsets_ that grow steadily
        // leave little but zeros, a tenth of the size the plain rows compress to.
        z_stream z{};
        if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw kel::Error("PDF: zlib could not start");
        std::string packed, entries;
        char chunk[1 << 16];
        unsigned char previous[6] = {};
        std::size_t n = 0;
        int rc = Z_OK, flush = Z_NO_FLUSH;
        while (flush != Z_FINISH && rc != Z_STREAM_ERROR) {
            entries.clear();
            // A row takes seven bytes with its predictor mark, so a piece holds up to 4682 rows.
            // The row before is kept across pieces, as the differences run through the whole
            // stream.
            for (; n < size && entries.size() < (1 << 15); ++n) {
                const std::uint64_t offset = f_.offsets_[n];
                unsigned char row[6];
                // One type byte (0 for free, 1 for placed) and the offset in five bytes, high byte
                // first, which is what /W [1 5 0] and /Columns 6 announce. Offset 74565, or
                // 0x12345, gives 01 00 00 01 23 45. Five bytes reach just short of 2 to the 40th.
                row[0] = static_cast<unsigned char>(n == 0 || offset == 0 ? 0 : 1);
                for (int k = 1; k < 6; ++k) row[k] = static_cast<unsigned char>((offset >> (8 * (5 - k))) & 0xFF);
                entries += '\x02';  // the row's predictor: Up
                // The subtraction wraps at 256 and the reader's addition wraps back: from F0 to 10
                // is stored as 20.
                for (int k = 0; k < 6; ++k) entries += static_cast<char>(static_cast<unsigned char>(row[k] - previous[k]));
                std::memcpy(previous, row, sizeof row);
            }
            z.next_in = reinterpret_cast<Bytef*>(entries.data());
            z.avail_in = static_cast<uInt>(entries.size());
            // Only the last piece asks zlib to finish; ending the stream sooner would cut off the
            // rows after it.
            flush = n == size ? Z_FINISH : Z_NO_FLUSH;
            do {  // until zlib leaves room in the buffer: it took the whole piece
                z.next_out = reinterpret_cast<Bytef*>(chunk);
                z.avail_out = sizeof chunk;
                // The leading :: picks zlib's function; without it the name would find this
                // namespace's own deflate(). Z_BUF_ERROR, which appears when a piece ended exactly
                // with the chunk, is harmless, so only Z_STREAM_ERROR stops the loop.
                rc = ::deflate(&z, flush);
                packed.append(chunk, sizeof chunk - z.avail_out);
            } while (z.avail_out == 0 && rc != Z_STREAM_ERROR);
        }
        // Frees zlib's state before the result is tested, so the throw below leaks nothing.
        deflateEnd(&z);
        if (rc != Z_STREAM_END) throw kel::Error("PDF: zlib could not compress the cross-reference stream");
        std::string body;
        // The header is put together by hand, as the stream's offset is already in the table. Its
        // number is the last one: with ten entries before it, size is 11 and the stream is object
        // 10.
        appendInt(body, static_cast<long long>(size - 1));
        body += " 0 obj\n<< /Type /XRef /Size ";
        appendInt(body, static_cast<long long>(size));
        body += " /W [1 5 0]" + trailer + " /Length ";
        appendInt(body, static_cast<long long>(packed.size()));
        body += " /Filter /FlateDecode /DecodeParms << /Columns 6 /Predictor 12 >> >>\nstream\n";
        emit(body);
        emit(packed);
        std::string tail = "\nendstream\nendobj\nstartxref\n";
        appendInt(tail, static_cast<long long>(xref));
        tail += "\n%%EOF\n";
        emit(tail);
    } else {
        std::string table = "xref\n0 ";
        appendInt(table, static_cast<long long>(f_.offsets_.size()));
        table += "\n0000000000 65535 f \n";
        for (std::size_t n = 1; n < f_.offsets_.size(); ++n) {
            if (f_.offsets_[n] == 0) {
                table += "0000000000 00000 f \n";
            } else {
                // Each entry must take exactly 20 bytes, with the space before the line break
                // included, because readers find an entry by multiplying its number. Ten digits
                // hold offsets below 10,000,000,000.
                std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(f_.offsets_[n]));
                table += line;
            }
        }
        table += "trailer\n<< /Size ";
        appendInt(table, static_cast<long long>(f_.offsets_.size()));
        table += trailer + " >>\nstartxref\n";
        appendInt(table, static_cast<long long>(xref));
        table += "\n%%EOF\n";
        emit(table);
    }
}

// Must run before a Writer is made. A font first used by the count reserves its objects here;
// reserved later, they would be cut from the table by the Writer's destructor while fonts_ still
// held their numbers.
void PdfFile::notePageCountGlyphs() {
    const std::string count = std::to_string(pageObjects_.size());
    for (const auto& [face, number] : countForms_) {
        for (const char digit : count) {
            std::uint16_t glyph = 0;
            const FontProgram& program = face->draw(static_cast<char32_t>(digit), glyph);
            useFont(program, {{glyph, static_cast<char32_t>(digit)}});
        }
    }
}

// Only the number is given out, so a page can show the count before it is known;
// Writer::pageCountForms() writes the content. Faces are told apart by address and must stay alive
// until the last write.
int PdfFile::pageCountForm(const FontFace& face) {
    int& n = countForms_[&face];
    if (n == 0) n = reserve();
    return n;
}

// May be called again after more pages, since the spool is only read and the Writer takes its
// entries back out of the table.
void PdfFile::write(std::ostream& out, const DocumentInfo& info, const std::string& asked) {
    // AES 256-bit encryption is a 1.7 extension.
    const std::string version = security_ && asked < "1.7" ? std::string("1.7") : asked;
    if (direct_) throw kel::Error("PDF: a file written straight into " + target_ + " is finished, not copied");
    // The flush has to succeed before the copy, as copySpool() opens the spool anew by its path
    // and would miss bytes still held in the output buffer.
    if (failed_ || !spool_->stream().flush()) {
        if (error_ == 0) error_ = spool_->error();
        throw kel::Error("PDF: the spool " + path_ + " could not be written");
    }
    // The version overwrites three characters of the header in place, so another length cannot be
    // accepted.
    if (version.size() != 3) throw kel::Error("PDF: version " + version);
    // The count's glyphs join the fonts for good: a font first used here gets its objects.
    notePageCountGlyphs();
    Writer w(*this, out);
    w.copySpool(version);
    writeTail(w, info, version);
    if (!out) throw kel::Error("PDF: the file could not be written");
}

void PdfFile::finish(const DocumentInfo& info) {
    if (!direct_) throw kel::Error("PDF: a spooled file is written, not finished");
    if (failed_) throw kel::Error("PDF: the file " + target_ + " could not be written");
    notePageCountGlyphs();
    {
        // The block ends the Writer, and with it the clean-up of the table, before the stream is
        // checked and the file committed.
        Writer w(*this, direct_->stream());
        writeTail(w, info, version_);
    }
    if (!direct_->stream()) {
        error_ = direct_->error();
        throw kel::Error("PDF: the file " + target_ + " could not be written");
    }
    std::unique_ptr<os::AtomicFile> done = std::move(direct_);
    // put() must turn back at this flag: direct_ is empty from here on and there is no spool in
    // this mode, so it would otherwise follow a null pointer.
    failed_ = true;  // nothing more goes into a finished file
    try {
        done->commit();
    } catch (...) {
        error_ = done->error();
        throw;
    }
}

// The steps shared by both modes. Cross-references come last because each step before them still
// places objects.
void PdfFile::writeTail(Writer& w, const DocumentInfo& info, const std::string& version) {
    w.pageCountForms();
    w.fonts();
    w.pageTree();
    w.catalog(info);
    w.information(info);
    w.crossReferences(version);
}

}  // namespace kel::pdfmake
