/*
 * Supplies what the library wrappers share: clearing their common state and handing a file to the
 * desktop while a document handle is held.
 */
#include "pdf/pdf_document.h"

#include "pdf/file_name_parts.h"
#include "platform/os/os.h"

namespace kel::pdf {

std::string_view clipRight(std::string_view text) { return kel::rt::clipText(text); }

// Only forgets the handle; a Close override must release the document first, or it is lost.
void PdfDocumentClass::Reset() {
    PDFDOC = 0;
    FILENAME.clear();
    FILENAMEW.clear();
    LASTERRORCODE = 0;
}

kel::rt::LONG PdfDocumentClass::OpenWithShell(kel::rt::LONG showMode, kel::rt::BYTE useOwnName,
                                              kel::rt::BYTE useDefaultViewer, std::string_view fileName,
                                              std::string_view appName) {
    LASTERRORCODE = 0;
    if (PDFDOC == 0) return LASTERRORCODE = -1;
    // Tested before the name, so -1 succeeds even with an empty one. Other negative modes are
    // tested later and need a name.
    if (showMode == -1) return 0;
    const std::string name(clipRight(useOwnName != 0 ? std::string_view(FILENAME) : fileName));
    if (name.empty()) return LASTERRORCODE = -1;
    if (showMode < 0) return 0;
    const std::string program(trimBlanks(appName));
    const auto result = useDefaultViewer == 0 && !program.empty() ? kel::os::openWithProgram(program, name)
                                                                  : kel::os::openWithDefaultProgram(name);
    if (!result.done()) return LASTERRORCODE = -1;
    return 0;
}

}  // namespace kel::pdf
