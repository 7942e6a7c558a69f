#pragma once
// The job record as a JSON object with the record's field names, for hosts that keep jobs in
// files (kelrpt run, kelrpt job) and for tests.
//
// JobFromJson starts from a cleared record and sets the fields the object names. It refuses,
// with a kel::Error naming the field: a text that is not a JSON object, an unknown field name, a
// number field given as anything but a whole number in its range (BYTE 0..255, LONG 32 bits), a
// text field given as anything but a string or longer than the field holds (FilterState 2,
// Barcode 30, PDFFileName 255).
// JobToJson answers all 28 fields in record order; STRING fields as stored (blanks included).
#include <string>
#include <string_view>

#include "kelrpt.h"

namespace kel::entry {

TypeRptJobParms JobFromJson(std::string_view json, const std::string& name = "job");
std::string JobToJson(const TypeRptJobParms& job);
// The 325 bytes as 650 lowercase hexadecimal digits.
std::string JobToHex(const TypeRptJobParms& job);

}  // namespace kel::entry
