#pragma once
// PdfDocumentClass: the base of the two PDF library wrappers. It holds one library document handle
// and the last result, and offers opening a file with the desktop and the wide-text conversion.
//
// Rules every wrapper operation keeps (unless it says otherwise):
//  1. LASTERRORCODE := 0 at the start; 2. no document: -1 without a library call; 3. a failed
//  argument check: -1 without a library call; 4. the library's answer goes to LASTERRORCODE, and
//  the operation answers -1 when it is negative, else 0 ("exact" operations: 0 only for exactly 0).
// Nothing here shows a message or writes a log line; failures are answers.
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::pdf {

class PdfDocumentClass {
public:
    PdfDocumentClass() = default;
    virtual ~PdfDocumentClass() = default;  // derived destructors run Kill
    PdfDocumentClass(const PdfDocumentClass&) = delete;
    PdfDocumentClass& operator=(const PdfDocumentClass&) = delete;

    kel::rt::BYTE UNICODE = 0;
    kel::rt::LONG PDFDOC = 0;
    kel::rt::LONG LASTERRORCODE = 0;
    kel::rt::LONG IMAGECOUNT = 0;
    // The document's file name: UTF-8 (as the file system holds it), or, in the tools wrapper
    // after Init with a name, the wide form in FILENAMEW.
    std::string FILENAME;
    std::u16string FILENAMEW;
    kel::rt::BYTE WINCOMPATY = 1;
    kel::rt::LONG CODEPAGE = 0;

    virtual void Kill() { Close(); }
    virtual void Close() = 0;
    void Reset();
    kel::rt::LONG GetLastError() const { return LASTERRORCODE; }
    kel::rt::LONG GetImageCount() const { return PDFDOC == 0 ? -1 : IMAGECOUNT; }

    // Opens a file with the desktop. showMode -1 or another negative: nothing is opened, 0.
    // useDefaultViewer: the desktop's default program for the file; else appName (blank: the
    // default program) started with the file as its one argument, without a shell.
    // Headless, a missing file or an opener that fails: -1.
    kel::rt::LONG OpenWithShell(kel::rt::LONG showMode, kel::rt::BYTE useOwnName, kel::rt::BYTE useDefaultViewer,
                                std::string_view fileName, std::string_view appName);
};

// The answer by the top bit of a library answer.
inline kel::rt::LONG byTopBit(kel::rt::LONG answer) { return answer < 0 ? -1 : 0; }
// The text without trailing blanks.
std::string_view clipRight(std::string_view text);

}  // namespace kel::pdf
