#pragma once
// The report display texts: seventeen library-wide texts, each named as its key in the section
// "DISPLAY STRINGS 2.0" of a settings file, loaded by every report as it starts.
//
// LoadDisplayStrings(ini, usrText, askTitle, askText) reads every key (a missing file or key
// takes its default; the three arguments are the defaults of ProgWinUsrText, AskPrvwDialogTitle
// and AskPrvwDialogText) and cuts each value to its size (CSTRING(n): n - 1 characters). A blank
// file name reads "WIN.INI". The file name is used whole, whatever its length. A settings file
// that is not an INI text is the runtime's IniError, never the defaults.
// Shared by all threads and not locked, as every report loads the same file with the same
// defaults.
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::base {

using kel::rt::CString;

inline CString<64> ProgWinTitlePrvw;
inline CString<64> ProgWinTitlePrnt;
inline CString<64> ProgWinPctText;
inline CString<64> ProgWinUsrText;
inline CString<64> AskPrvwDialogTitle;
inline CString<64> AskPrvwDialogText;
inline CString<64> CancelAreYouSureTitle;
inline CString<64> CancelAreYouSureText;
inline CString<64> CancelPrvwPartialTitle;
inline CString<128> CancelPrvwPartialText;
inline CString<64> NothingToPrvwTitle;
inline CString<64> NothingToPrvwText;
inline CString<64> NothingToPrntTitle;
inline CString<64> NothingToPrntText;
inline CString<64> ButtonYesNo;
inline CString<64> ButtonYesNoIgnore;
inline CString<64> ButtonOk;

inline constexpr std::string_view kDisplayStringsSection = "DISPLAY STRINGS 2.0";

void LoadDisplayStrings(std::string_view iniFile, std::string_view usrTextDefault, std::string_view askTitleDefault,
                        std::string_view askTextDefault);

// What every report procedure calls as it starts: GLO:SystemINI, "", "Preview",
// "Do you wish to PREVIEW this Report?".
void InitDisplayStrings();

}  // namespace kel::base
