/*
 * Fills the shared report texts from one section of a settings file, with a built-in or
 * caller-given default for each key. InitDisplayStrings passes the program's settings file and the
 * usual defaults to LoadDisplayStrings, so the global file name must be set before a report
 * starts.
 */
#include "reports/base/display_strings.h"

#include <string>

#include "platform/dict/globals.h"
#include "platform/runtime/ini.h"

namespace kel::base {

void LoadDisplayStrings(std::string_view iniFile, std::string_view usrTextDefault, std::string_view askTitleDefault,
                        std::string_view askTextDefault) {
    std::string name(kel::rt::clipText(iniFile));
    if (name.empty()) name = "WIN.INI";
    // The file is read once and every lookup uses that copy. If loading throws, no text has been
    // assigned yet and the earlier ones remain.
    const kel::rt::IniFile ini = kel::rt::IniFile::load(name);
    // Captures the loaded file by reference and is used only within this call.
    auto get = [&](std::string_view key, std::string_view fallback) {
        return ini.get(kDisplayStringsSection, key, fallback);
    };
    ProgWinTitlePrvw = get("ProgWinTitlePrvw", "Generating Report");
    ProgWinTitlePrnt = get("ProgWinTitlePrnt", "Printing Report");
    ProgWinPctText = get("ProgWinPctText", "% Completed");
    ProgWinUsrText = get("ProgWinUsrText", usrTextDefault);
    AskPrvwDialogTitle = get("AskPrvwDialogTitle", askTitleDefault);
    AskPrvwDialogText = get("AskPrvwDialogText", askTextDefault);
    CancelAreYouSureTitle = get("CancelAreYouSureTitle", "Question");
    CancelAreYouSureText = get("CancelAreYouSureText", "Are you sure you want to CANCEL this Report?");
    CancelPrvwPartialTitle = get("CancelPrvwPartialTitle", "Question");
    CancelPrvwPartialText = get("CancelPrvwPartialText", "Report Cancellation Requested!||Preview Report generated so far?");
    NothingToPrvwTitle = get("NothingToPrvwTitle", "NOTE...");
    NothingToPrvwText = get("NothingToPrvwText", "Nothing to Preview.");
    NothingToPrntTitle = get("NothingToPrntTitle", "NOTE...");
    NothingToPrntText = get("NothingToPrntText", "Nothing to Print.");
    ButtonYesNo = get("ButtonYesNo", "&Yes|&No");
    ButtonYesNoIgnore = get("ButtonYesNoIgnore", "&Yes|&No|&Ignore");
    ButtonOk = get("ButtonOk", "&Ok");
}

void InitDisplayStrings() {
    // The empty first default leaves ProgWinUsrText blank unless the file sets it.
    LoadDisplayStrings(kel::dict::GLO::SystemINI, "", "Preview", "Do you wish to PREVIEW this Report?");
}

}  // namespace kel::base
