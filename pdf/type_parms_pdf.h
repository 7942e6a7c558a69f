#pragma once
// TypeParmsPDF (ThisPDF in each report): the PDF options a report fills and the options dialog
// (SetOptionsForPDF) edits. The file name is held at any length: a path of this system is often
// longer than the record's old 127 characters, and a cut name would write (and later merge) the
// wrong file.
#include <string>

#include "platform/runtime/values.h"

namespace kel::pdf {

struct TypeParmsPDF {
    std::string FILENAME;
    kel::rt::CString<128> TITLE;
    kel::rt::CString<65> SUBJECT;
    kel::rt::CString<26> USER;
    kel::rt::CString<46> GENPROGRAM;
    kel::rt::CString<46> KEYWORDS;
    kel::rt::CString<46> USERPASSWORD;
    kel::rt::BYTE CREATEPDF = 0;
    kel::rt::BYTE USEPASSWORD = 0;
    kel::rt::BYTE PREVIEWPDF = 0;
    kel::rt::BYTE HARDCOPY = 0;
    kel::rt::BYTE ENCRYPTTYPE = 0;
    kel::rt::BYTE ENCRYPTKEYLEN = 0;
    kel::rt::BYTE SPECVERSIONPDF = 0;
    kel::rt::BYTE EMAIL = 0;
    kel::rt::CString<66> EMAILTO;
    kel::rt::BYTE DEFAULTPASSWORD = 0;
};

}  // namespace kel::pdf
