#pragma once
// The font files texts are drawn with, as fontconfig answers them: the file of a family and
// style, and, for a letter that file lacks, the file of the first font of fontconfig's list for
// that family and style that holds it (the fallback fonts, CJK among them). Both canvases ask
// here (canvas.h: cairo and the PDF writer), so a letter is drawn from the same file in a PNG
// and in a PDF.
#include <string>
#include <tuple>

namespace kel::re {

// A face in a font file: the file and the face's number in it (a collection holds several).
struct FontFile {
    std::string path;  // empty: none
    int index = 0;
    bool operator<(const FontFile& o) const { return std::tie(path, index) < std::tie(o.path, o.index); }
};

// The file fontconfig matches for (family, italic, bold), as cairo's own font selection asks
// for it; an empty path when it answers none.
FontFile matchFontFile(const std::string& family, bool italic, bool bold);

// The file of the font that draws `letter` for the face (family, italic, bold) that lacks it:
// the first font of fontconfig's sorted list for the face whose character set holds the letter;
// an empty path when none does. Fontconfig is asked for a face's list once; the answer for each
// letter is kept. Safe from any thread.
FontFile fallbackFontFile(const std::string& family, bool italic, bool bold, char32_t letter);

}  // namespace kel::re
