#pragma once
// CheckValidForm: whether a form-type code is a form of this installation (one of the form
// types of the dictionary's form table, builder.h's formTypes()). The second argument is the
// callers' BYTE 0. Answers 1 or 0; never fails.
#include "platform/runtime/values.h"

namespace kel::dict {

kel::rt::BYTE CheckValidForm(kel::rt::BYTE formType, kel::rt::BYTE reserved = 0);

}  // namespace kel::dict
