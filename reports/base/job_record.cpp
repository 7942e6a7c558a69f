/*
 * Clears the job record and moves text in and out of its fixed-size character fields. Blank-padded
 * fields carry no terminator and are read at full length, while the PDF name ends at its first
 * zero byte.
 */
#include "reports/base/job_record.h"

#include <algorithm>
#include <cstring>

namespace kel::base {
namespace {
// Fills the whole array and adds no terminator. With N = 2, "ABC" is stored as "AB" and "A" as "A"
// plus one blank, so nothing of the former value remains.
template <std::size_t N>
void putString(char (&field)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, ' ', N - n);
}
}  // namespace

TypeRptJobParms clearedJob() {
    TypeRptJobParms job;
    clearJob(job);
    return job;
}

void clearJob(TypeRptJobParms& job) {
    // The zero fill covers the whole record, so it must come before the blank fills or it would
    // wipe them out.
    std::memset(&job, 0, sizeof job);
    std::memset(job.FilterState, ' ', sizeof job.FilterState);
    std::memset(job.Barcode, ' ', sizeof job.Barcode);
}

void setFilterState(TypeRptJobParms& job, std::string_view text) { putString(job.FilterState, text); }
std::string filterState(const TypeRptJobParms& job) { return std::string(job.FilterState, sizeof job.FilterState); }
void setBarcode(TypeRptJobParms& job, std::string_view text) { putString(job.Barcode, text); }
std::string barcode(const TypeRptJobParms& job) { return std::string(job.Barcode, sizeof job.Barcode); }

void setPdfFileName(TypeRptJobParms& job, std::string_view text) {
    // Without a zero byte in the text, find returns npos, the largest size, which drops out of the
    // minimum. A text of 300 characters is cut to 255, leaving room for the terminator.
    std::size_t n = std::min({text.size(), sizeof job.PDFFileName - 1, text.find('\0')});
    std::memcpy(job.PDFFileName, text.data(), n);
    std::memset(job.PDFFileName + n, 0, sizeof job.PDFFileName - n);
}

std::string pdfFileName(const TypeRptJobParms& job) {
    const void* nul = std::memchr(job.PDFFileName, 0, sizeof job.PDFFileName - 1);
    std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - job.PDFFileName)
                          : sizeof job.PDFFileName - 1;
    return std::string(job.PDFFileName, len);
}

bool isTransactionMode(BYTE mode) { return mode >= 32 && mode <= 38; }
bool isEFileMode(BYTE mode) { return mode == 9 || mode == 20 || mode == 46 || mode == 47; }

}  // namespace kel::base
