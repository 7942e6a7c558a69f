/*
 * Keeps a text's Code 39 characters from one Init until the next Init or Kill.
 */
#include "platform/dict/barcode.h"

#include "platform/runtime/code39.h"
#include "platform/runtime/error.h"

namespace kel::dict {

void BarcodeClass::Init(std::string_view text, bool checkDigit) {
    // Cleared before anything can fail, so a blank or refused text never leaves the previous bars.
    encoded_.clear();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    if (text.empty()) return;
    try {
        encoded_ = rt::code39Text(text, checkDigit);
    } catch (const kel::Error& e) {
        throw kel::Error(std::string("BarcodeClass.Init: ") + e.what());
    }
}

void BarcodeClass::Kill() { encoded_.clear(); }

}  // namespace kel::dict
