#pragma once
// Numbered warnings and the file open with recovery.
//
// ShowWarning(n, text1, text2) builds the error text from the file layer's last error (the
// driver's own message and code for error 90, else the runtime's message and number; 150
// characters at most), shows warning n (prompt id "warning.<n>") and, for the fatal ones, halts:
//   1 "Invalid File"        -> halt "Invalid File!"
//   2 "Invalid Key"         question; No halts "Invalid Key!", Yes answers 2
//   3 "Key Rebuild Error"   -> halt "Error Rebuilding Key!"
//   4, 5 "File Creation Error" -> halt "File Creation Error!"
//   30 "File Access Error"  answers the button (1)
//   35 "Record Retrieval Error", 36 "View Open Error": answer 1
// Another number is a kel::Error (the program uses no other).
//
// OpenFileChecked opens a table of the dictionary with the recoveries: a second try after a lock
// (with the driver option "Recover=10"), a damaged key rebuilt after the user agrees, and the
// warnings above for everything it cannot mend. It answers 0, or 52 when this thread had the
// file open already; every other outcome halts. The dictionary creates tables only with the
// database, so a missing table is the "File Creation Error" warning whatever `create` says.
#include <string>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::dict {
class File;
}

namespace kel::base {

kel::rt::LONG ShowWarning(kel::rt::LONG number, std::string_view text1, std::string_view text2);
inline kel::rt::LONG ShowWarning(kel::rt::LONG number, std::string_view text1) { return ShowWarning(number, text1, ""); }
inline kel::rt::LONG ShowWarning(kel::rt::LONG number) { return ShowWarning(number, "", ""); }

// The error text of the file layer's last error, as the warnings show it.
std::string WarningErrorText();

int OpenFileChecked(kel::dict::File& file, kel::rt::BYTE create, kel::rt::BYTE noCreate, kel::rt::BYTE openMode,
                    kel::rt::BYTE shared);

}  // namespace kel::base
