#pragma once
// PaperSizeTable: the Windows paper-size codes 1..41 with their sizes in points (inches x 72;
// millimetres x 72 / 25.4, rounded to three decimals) and their Windows descriptions (CP1252
// bytes; data only, nothing shows them). Row 42 is "User-Defined Paper Size", code 0, size 0.
#include <array>
#include <string_view>

#include "platform/runtime/values.h"

namespace kel::pdf {

struct PaperSize {
    kel::rt::BYTE code = 0;
    kel::rt::REAL width = 0;
    kel::rt::REAL height = 0;
    std::string_view name;
};

// The 42 rows in table order (row n at index n - 1).
const std::array<PaperSize, 42>& PaperSizeTable();

// The first row among rows 1..41 whose code equals `code`; null when none does.
const PaperSize* findPaperSize(int code);

}  // namespace kel::pdf
