// The texts of form statuses, types of correction, payer types and session types.
#include <string>
#include "platform/runtime/values.h"

#include "platform/glo/glo.h"

namespace kel::glo {

namespace {

// Callers build the whole text first and shorten it here last, so whatever stands at the end, such
// as a bracketed number, is lost first.
std::string cut(std::string s, std::size_t width) {
    return std::string(rt::utf8First(s, width));
}

// Takes a single digit; 9 and anything out of range fall to the default. The correction flag
// changes the wording of digit 5 alone.
const char* baseStatus(int digit, bool correction) {
    switch (digit) {
        case 0: return "Pending";
        case 1: return "Printed";
        case 2: return "Deleted";
        case 3: return "Filed";
        case 4: return "Uploaded";
        // After "Corr " the long wording would take 18 characters, more than the 15 StatusString
        // keeps; with the short one, status 15 gives "Corr Ready (15)", exactly 15.
        case 5: return correction ? "Ready" : "Ready to File";
        case 6: return "Accepted";
        case 7: return "Rejected";
        case 8: return "Exported";
        default: return "Archived";
    }
}

}  // namespace

std::string StatusString(BYTE formStatus, BYTE brief, BYTE /*formType*/) {
    std::string text;
    // Below 10 the status is the digit itself. From 10 to 99 only the last digit picks the
    // wording, so 12 and 22 both give "Corr Deleted" and just the appended number tells them
    // apart. 100 and 105 must be tested before the general range below 150, which would otherwise
    // take them.
    if (formStatus < 10)
        text = baseStatus(formStatus, false);
    else if (formStatus < 100)
        text = std::string("Corr ") + baseStatus(formStatus % 10, true);
    else if (formStatus == 100)
        text = "HOLD";
    else if (formStatus == 105)
        text = "HOLD Zero Drop";
    else if (formStatus < 150)
        text = "HOLD " + std::to_string(formStatus);
    else
        text = "Status " + std::to_string(formStatus);
    // Only a brief of exactly 1 leaves the number off; 0 and other values append it, as in "Filed
    // (3)".
    if (brief != 1) text += " (" + std::to_string(formStatus) + ")";
    return cut(text, 15);
}

std::string GetCorrType(BYTE typeOfCorrection, char corrCode1, char corrCode2, char corrCode3, LONG /*reserved*/) {
    std::string text;
    switch (typeOfCorrection) {
        case 0: text = "Not Specified"; break;
        case 1: text = "Type 1 Amounts"; break;
        case 2: text = "Type 2 Name/TIN"; break;
        case 3: text = "Type 2 Wrong Form"; break;
        case 4: text = "Void/Not Filed"; break;
        case 5: text = "State Correction"; break;
        case 6: text = "Non-Fed Change"; break;
        case 7: text = "Reprint Only"; break;
        default: text = "Type " + std::to_string(typeOfCorrection); break;
    }
    std::string codes;
    // Blank and NUL codes are skipped and the rest close up: 'A', ' ', 'C' gives " (AC)", and
    // three unused codes give no brackets.
    for (char c : {corrCode1, corrCode2, corrCode3})
        if (c != ' ' && c != '\0') codes += c;
    if (!codes.empty()) text += " (" + codes + ")";
    return cut(text, 21);
}

std::string GetCorrType(BYTE typeOfCorrection, std::string_view corrCode1, std::string_view corrCode2,
                        std::string_view corrCode3, LONG reserved) {
    // An empty code becomes a blank, which the overload above skips; front() on an empty view
    // would be undefined. Characters after the first are ignored.
    auto first = [](std::string_view s) { return s.empty() ? ' ' : s.front(); };
    return GetCorrType(typeOfCorrection, first(corrCode1), first(corrCode2), first(corrCode3), reserved);
}

std::string GetPayerType(BYTE payerType, BYTE brief) {
    const bool shortText = brief == 1;
    switch (payerType) {
        case 0: return "";
        case 1: return "941";
        case 2: return shortText ? "Mil" : "Military";
        case 3: return "943";
        case 4: return "944";
        case 5: return "CT-1";
        case 6: return shortText ? "Hshld" : "Household";
        case 7: return shortText ? "MQGE" : "Medicare Govt. Emp.";
        default:
            // An unlisted type still shows its number: 9 gives "#9" in short form and "Payer Type
            // 9" otherwise.
            return (shortText ? "#" : "Payer Type ") + std::to_string(payerType);
    }
}

std::string GetSessionType(BYTE sessionType, BYTE /*style*/) {
    switch (sessionType) {
        case 1: return "Original";
        case 2: return "Amended";
        case 3: return "Corrected";
        case 4: return "Pro-Rata";
        case 5: return "Pro-Rata Amended";
        case 6: return "Pro-Rata Corrected";
        // 0 lands here along with every value above 6.
        default: return "All";
    }
}

}  // namespace kel::glo
