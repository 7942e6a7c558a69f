/*
 * Converts the fixed binary job record to and from JSON, and to hexadecimal digits. One table,
 * kFields, gives the name, kind, offset and size of each field, and both JSON directions work from
 * it on the raw bytes of the record. JobFromJson looks up every key of the object there and checks
 * the value before it writes the bytes; JobToJson walks the table in order. JobToHex needs no
 * table, as it prints the bytes as they lie.
 */
#include "entry/job_json.h"

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "reports/base/job_record.h"
#include "platform/runtime/error.h"
#include "platform/runtime/json_text.h"
#include "platform/runtime/limits.h"

namespace kel::entry {
using namespace kel::base;
namespace {

using json = nlohmann::ordered_json;

// The kind decides both the check and the storage: one unsigned byte, a signed 32-bit number, text
// filled up with blanks and without a terminator, or text that ends in a NUL.
enum class Kind { Byte, Long, String, CString };
struct FieldInfo {
    const char* name;
    Kind kind;
    std::size_t offset;
    std::size_t size;
};
// The member's own name becomes the JSON key, so renaming a member of the record also changes the
// job files that can be read.
#define KEL_JOB_FIELD(f, k) {#f, Kind::k, offsetof(TypeRptJobParms, f), sizeof(TypeRptJobParms::f)}
constexpr FieldInfo kFields[] = {
    KEL_JOB_FIELD(ReportMode, Byte),         KEL_JOB_FIELD(ReportOrder, Byte),
    KEL_JOB_FIELD(SessionID, Long),          KEL_JOB_FIELD(PreviewMode, Byte),
    KEL_JOB_FIELD(ValidationMode, Byte),     KEL_JOB_FIELD(PrintCustomNotes, Byte),
    KEL_JOB_FIELD(SkipNotesEntry, Byte),     KEL_JOB_FIELD(PrintTotalsOnly, Byte),
    KEL_JOB_FIELD(FormType, Byte),           KEL_JOB_FIELD(UseExtended, Byte),
    KEL_JOB_FIELD(SvcBureau, Byte),          KEL_JOB_FIELD(GenMagTotals, Byte),
    KEL_JOB_FIELD(IsCorrections, Byte),      KEL_JOB_FIELD(ForceVoidBox, Byte),
    KEL_JOB_FIELD(ForceCorrBox, Byte),       KEL_JOB_FIELD(IsPressureSeal, Byte),
    KEL_JOB_FIELD(PrintTransactions, Byte),  KEL_JOB_FIELD(TagFilers, Byte),
    KEL_JOB_FIELD(LogID, Long),              KEL_JOB_FIELD(PrintBatchJob, Long),
    KEL_JOB_FIELD(FilterState, String),      KEL_JOB_FIELD(Barcode, String),
    KEL_JOB_FIELD(CreditsNo, Long),          KEL_JOB_FIELD(HideProgressDisplay, Byte),
    KEL_JOB_FIELD(SuppressNoRecsMsg, Byte),  KEL_JOB_FIELD(EFileReportType, Byte),
    KEL_JOB_FIELD(PDFFileName, CString),     KEL_JOB_FIELD(OutputMode, Byte),
};
#undef KEL_JOB_FIELD
static_assert(sizeof kFields / sizeof kFields[0] == 28);

// The match is exact, including upper and lower case; nullptr means that no field has the name.
const FieldInfo* fieldNamed(std::string_view name) {
    for (const auto& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

}  // namespace

TypeRptJobParms JobFromJson(std::string_view text, const std::string& name) {
    const json j = kel::rt::parseOutsideJson<json>(text, name);
    if (!j.is_object()) throw kel::Error(name + ": a job is a JSON object of job record fields");
    TypeRptJobParms job = clearedJob();
    auto* bytes = reinterpret_cast<unsigned char*>(&job);
    for (const auto& [key, value] : j.items()) {
        const FieldInfo* f = fieldNamed(key);
        if (f == nullptr) throw kel::Error(name + ": \"" + key + "\" is not a field of the job record");
        const std::string where = name + ": " + key;
        switch (f->kind) {
        case Kind::Byte:
        case Kind::Long: {
            // A number written with a fraction or exponent, such as 1.0, is parsed as floating
            // point and refused here. Arrays and objects are refused without being quoted in the
            // message.
            if (!value.is_number_integer()) {
                const std::string shown = value.is_primitive() ? " (" + value.dump() + ")" : "";
                throw kel::Error(where + " must be a whole number" + shown);
            }
            const long long lo = f->kind == Kind::Byte ? 0 : std::numeric_limits<std::int32_t>::min();
            const long long hi = f->kind == Kind::Byte ? 255 : std::numeric_limits<std::int32_t>::max();
            long long v = 0;
            // Unsigned values are compared with the upper limit before the cast, because
            // 18446744073709551615 would turn into -1 as a long long and pass as a LONG. Negative
            // numbers take the other branch and meet the lower limit below.
            if (value.is_number_unsigned()) {
                auto u = value.get<unsigned long long>();
                if (u > static_cast<unsigned long long>(hi))
                    throw kel::Error(where + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) +
                                     "): " + std::to_string(u));
                v = static_cast<long long>(u);
            } else {
                v = value.get<long long>();
            }
            if (v < lo || v > hi)
                throw kel::Error(where + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) +
                                 "): " + std::to_string(v));
            if (f->kind == Kind::Byte) {
                bytes[f->offset] = static_cast<unsigned char>(v);
            } else {
                auto l = static_cast<std::int32_t>(v);
                // Copying the bytes works at any offset, even one not aligned for a 32-bit number.
                std::memcpy(bytes + f->offset, &l, sizeof l);  // the record is little-endian, as the machine
            }
            break;
        }
        case Kind::String:
        case Kind::CString: {
            if (!value.is_string()) throw kel::Error(where + " must be a text");
            const std::string s = value.get<std::string>();
            // A CSTRING gives up one byte to its terminator, so 256 bytes hold 255 characters,
            // while a STRING of 2 holds 2. The length is counted in bytes, so a non-ASCII
            // character in UTF-8 takes more than one.
            const std::size_t room = f->kind == Kind::String ? f->size : f->size - 1;
            if (s.size() > room) throw kel::Error(where + " holds at most " + std::to_string(room) + " characters");
            if (s.find('\0') != std::string::npos) throw kel::Error(where + " may not hold a NUL character");
            // The whole field is filled before the text is copied over its start: "N" in
            // FilterState is stored as N and a blank, and a CSTRING always keeps a zero after its
            // text.
            std::memset(bytes + f->offset, f->kind == Kind::String ? ' ' : 0, f->size);
            std::memcpy(bytes + f->offset, s.data(), s.size());
            break;
        }
        }
    }
    return job;
}

// The ordered JSON type keeps the order of insertion, so the keys come out in the order of
// kFields.
std::string JobToJson(const TypeRptJobParms& job) {
    json j = json::object();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&job);
    for (const auto& f : kFields) {
        switch (f.kind) {
        case Kind::Byte: j[f.name] = bytes[f.offset]; break;
        case Kind::Long: {
            std::int32_t l;
            std::memcpy(&l, bytes + f.offset, sizeof l);
            j[f.name] = l;
            break;
        }
        case Kind::String: j[f.name] = std::string(reinterpret_cast<const char*>(bytes + f.offset), f.size); break;
        // This reads PDFFileName whatever entry f is, which fits as long as it is the only CSTRING
        // in the table.
        case Kind::CString: j[f.name] = pdfFileName(job); break;
        }
    }
    // Bytes that are not valid UTF-8 are written as the replacement character instead of making
    // dump throw, so such a text does not read back as the same bytes.
    return j.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string JobToHex(const TypeRptJobParms& job) {
    static const char* digits = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(&job);
    std::string out;
    out.reserve(2 * sizeof job);
    for (std::size_t i = 0; i < sizeof job; ++i) {
        // The high half of the byte comes first: 0x2f gives "2", then "f".
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace kel::entry
