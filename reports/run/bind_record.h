#pragma once
// The fields of a record buffer made known by name ("Form1099R:Box1Amt", "FLR:TIN") to the
// view filters and to the layout's controls, for the length of the run's scope of bound names.
//
// What a caller may rely on: a name reads the field's value at the moment it is asked for (the
// record as the last read left it); an amount is its exact decimal, a NULL number 0, a NULL text
// "". The record must outlive the scope.
#include <string_view>

#include "platform/dict/dict.h"
#include "platform/runtime/bind.h"

namespace kel::reports {

rt::ExprValue RecordFieldValue(const dict::Record& r, std::size_t field);
// Binds "<prefix>:<field>" for every field of `r` in rt::threadBindings().
void BindRecordFields(std::string_view prefix, const dict::Record& r);

}  // namespace kel::reports
