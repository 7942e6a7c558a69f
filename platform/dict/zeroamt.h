#pragma once
// CheckZeroAmtForm(record ID, form type, 0, 0): nonzero when the form has no amounts, that is
// when every amount box of its form record (the DECIMAL columns of the form table) is 0 or empty.
// The comparison is done on the stored cents in SQL, exactly.
// A form type without a form table, or a record ID that the table does not hold, is a DictError:
// a form that cannot be read is never taken for a form without amounts.
#include "platform/runtime/values.h"

namespace kel::dict {

kel::rt::BYTE CheckZeroAmtForm(kel::rt::LONG taxRecID, kel::rt::BYTE formType, kel::rt::LONG reserved1 = 0,
                               kel::rt::LONG reserved2 = 0);

}  // namespace kel::dict
