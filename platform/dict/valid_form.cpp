/*
 * Refuses code 0 before the dictionary's lookup is asked about it.
 */
#include "platform/dict/valid_form.h"

#include "platform/dict/builder.h"

namespace kel::dict {

kel::rt::BYTE CheckValidForm(kel::rt::BYTE formType, kel::rt::BYTE /*reserved*/) {
    // The dict:: is needed because the parameter hides the function.
    return formType != 0 && dict::formType(formType) != nullptr ? 1 : 0;
}

}  // namespace kel::dict
