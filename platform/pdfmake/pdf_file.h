#pragma once
// The PDF creation library's own writer: a document's objects are written to a spool file (in
// a scratch folder of the run) as soon as they are made: each page's content stream and page
// object when the page ends, each picture once. Nothing per page stays in memory but the page's
// object number. write() copies the spool into the target and adds what can only be known at the
// end: the fonts (subsets of the glyphs used), the page tree, the catalog, the document
// information and the cross-reference table. The document can go on and be written again.
// Streams are Flate-compressed. Internal to platform/pdfmake.
#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <memory>

#include "platform/pdfmake/font_program.h"
#include "platform/pdfmake/pdf_security.h"
#include "platform/reportengine/canvas.h"

namespace kel::os {
class AtomicFile;
class FileOutput;
}

namespace kel::pdfmake {

// Texts are UTF-8; empty ones are left out.
struct DocumentInfo {
    std::string title, subject, author, keywords, creator, producer;
    // How a viewer opens it: layout 0..6, mode 0..6 and preference bits 0..0xFF as
    // PDM_SetViewerSettings takes them.
    int layout = 0, mode = 0, preferences = 0;
};

// What a content stream uses: resource name numbers (/F3, /X3, /G3) to object numbers.
struct Resources {
    std::map<int, int> fonts, xobjects, states;
    std::map<int, int> counts;  // /C3: the page-count forms (PdfFile::pageCountForm)
    std::string dictionary() const;
};

// An image stream made away from the file: the dictionary entries besides /Length, /Filter and
// /SMask, and its data, Flate-compressed when `deflated`; a soft mask of its own when `mask`.
struct ImageStream {
    std::string dict;
    std::string data;
    bool deflated = true;
    std::unique_ptr<ImageStream> mask;
};

// A font a content stream shows texts in, and the glyphs it shows (each with the letter it
// showed first, for a reader's text extraction).
struct FontUse {
    const FontProgram* program = nullptr;
    std::vector<std::pair<std::uint16_t, char32_t>> glyphs;  // each glyph once, in the order shown
    std::vector<bool> noted;  // by glyph: in glyphs already (a text's glyphs are noted once)
};

// What a content stream drawn away from the file refers to. It names them /F1, /F2 ..., /X1 ...
// and /G1 ... by their places here (first use in the stream), so the stream does not depend on
// what the file holds already or on when it is drawn.
struct StreamUses {
    std::vector<FontUse> fonts;
    std::vector<ImageStream> images;
    std::vector<re::Blend> states;
    std::vector<const FontFace*> counts;  // /C1 ...: the page count, shown in these faces
};

// Flate (a zlib stream, by libdeflate) at its fastest level. Throws kel::Error when it fails.
std::string deflate(std::string_view data);

class PdfFile {
public:
    PdfFile();  // makes the spool; throws kel::Error
    // A file written straight into the hidden partial file of `target` (os::AtomicFile), with no
    // spool: its header names `version` ("1.7" ...) from the start, and finish() completes and
    // renames it, once. Throws kel::Error when the partial file can't be made.
    PdfFile(const std::string& target, const std::string& version);
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // Strings and streams written from now on are encrypted with it, and the file gets its
    // encryption dictionary (and version 1.7 at least). Set it before the first stream.
    void encryptWith(std::shared_ptr<const Aes256Security> security) { security_ = std::move(security); }

    int reserve();
    void object(int number, std::string_view body);
    // dict: the entries besides /Length and /Filter. compress false: data is already encoded.
    void stream(int number, std::string_view dict, std::string_view data, bool compress = true);
    // The same for data deflate() made already.
    void deflatedStream(int number, std::string_view dict, std::string_view deflated);

    int pagesObject() const { return pages_; }
    void addPage(int pageObject) { pageObjects_.push_back(pageObject); }
    std::size_t pageCount() const { return pageObjects_.size(); }

    // The font's object number; the glyphs are noted for the subset and its character map.
    int useFont(const FontProgram& font, const std::vector<std::pair<std::uint16_t, char32_t>>& glyphs);
    // An ExtGState object with the blend mode.
    int blendState(re::Blend blend);
    // The image written (its mask first); its object number.
    int image(const ImageStream& image);
    // What a stream drawn away from the file uses, written or noted here; the stream's resources.
    Resources place(const StreamUses& uses);
    // The form that shows the page count (the number of pages when the file is written) in
    // `face`: one per face, its content written by write(). Its space is the text space of a
    // text of size 1 with its origin at the form's.
    int pageCountForm(const FontFace& face);

    // Any write to the spool failed (a full disk): the document can't be written.
    bool failed() const { return failed_; }
    // The system's error number (ENOSPC ...) of the first write into the spool or the target, or
    // of the target's sync or rename, that failed; 0 while none is known.
    int error() const { return error_; }

    // The complete file onto out: version is "1.4", "1.7" ... Throws kel::Error. Not for a
    // file written straight into its target.
    void write(std::ostream& out, const DocumentInfo& info, const std::string& asked);
    // A file written straight into its target: what only the end knows is added, the file
    // committed under its name. Once; throws kel::Error (the partial file is then removed).
    void finish(const DocumentInfo& info);
    // The target of a file written straight into it (empty for a spooled one), its version.
    const std::string& target() const { return target_; }
    const std::string& version() const { return version_; }

private:
    class Writer;
    void notePageCountGlyphs();
    void writeTail(Writer& w, const DocumentInfo& info, const std::string& version);
    void put(std::string_view bytes);
    void writeStream(int number, std::string_view dict, std::string_view bytes, bool flate);

    struct UsedFont {
        const FontProgram* program = nullptr;
        int font = 0, cidFont = 0, descriptor = 0, file = 0, toUnicode = 0;
        std::vector<bool> glyphs;
        std::map<std::uint16_t, char32_t> letters;
    };

    std::string folder_, path_;
    std::unique_ptr<os::FileOutput> spool_;
    std::string target_, version_;
    std::unique_ptr<os::AtomicFile> direct_;  // the target's partial file, when written straight into it
    std::uint64_t size_ = 0;
    bool failed_ = false;
    int error_ = 0;
    // By object number; 0 = not (yet) in the spool. A deque: a table of a million objects grows
    // without copies and without twice its size held at once.
    std::deque<std::uint64_t> offsets_;
    int pages_ = 0, catalog_ = 0, info_ = 0;
    std::vector<int> pageObjects_;
    std::map<const FontProgram*, UsedFont> fonts_;
    std::map<re::Blend, int> states_;
    std::map<const FontFace*, int> countForms_;
    std::shared_ptr<const Aes256Security> security_;
};

}  // namespace kel::pdfmake
