/*
 * Converts JSON text into fixed-size queue records, checking each value before it is stored.
 * ReadStateQtrRows finds the list and passes the fields of each row to putText, putNumber or
 * putAmount according to their kind. The first unacceptable value throws with the path and, inside
 * a row, its number, so the caller receives all the rows or none. A field left out is not an
 * error: it becomes an empty text or zero.
 */
#include "entry/stateqtr_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/runtime/bcd.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/error.h"
#include "platform/runtime/json_text.h"

namespace kel::entry {
namespace {

constexpr std::size_t kMaxRows = 100000;
using nlohmann::json;

// N comes from the array itself, so the length limit follows the field's declared size.
template <std::size_t N>
void putText(char (&field)[N], const json& row, const char* name, const std::string& where, bool zeroTerminated = true) {
    std::string text;
    if (row.contains(name)) {
        // A JSON null is refused here; only leaving the field out gives an empty text.
        if (!row[name].is_string()) throw kel::Error(where + ": " + name + " must be a text");
        text = row[name].get<std::string>();
    }
    // With a terminator, a field of N bytes holds N - 1 characters. Without one all N are usable
    // and the rest is filled with blanks. The length counts bytes, so an accented letter in UTF-8
    // takes two.
    std::size_t room = zeroTerminated ? N - 1 : N;
    if (text.size() > room) throw kel::Error(where + ": " + name + " holds " + std::to_string(text.size()) + " characters, at most " + std::to_string(room) + " fit");
    std::memset(field, zeroTerminated ? 0 : ' ', N);
    std::memcpy(field, text.data(), text.size());
}

long long putNumber(const json& row, const char* name, const std::string& where, long long lo, long long hi) {
    if (!row.contains(name)) return 0;
    // A number written with a fraction is refused even when it is whole, such as 3.0.
    if (!row[name].is_number_integer()) throw kel::Error(where + ": " + name + " must be a whole number");
    long long v = row[name].get<long long>();
    // Callers narrow the result with a cast, so the range must be settled here: 256 would
    // otherwise turn into 0 in a one-byte field.
    if (v < lo || v > hi) throw kel::Error(where + ": " + name + " " + std::to_string(v) + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
}

void putAmount(std::uint8_t (&field)[7], const json& row, const char* name, const std::string& where) {
    std::string text = "0";
    if (row.contains(name)) {
        // A JSON number with a fraction is refused because binary floating point cannot hold an
        // amount like 0.10 exactly; as a text it stays exact.
        if (row[name].is_string()) text = row[name].get<std::string>();
        else if (row[name].is_number_integer()) text = std::to_string(row[name].get<long long>());
        else throw kel::Error(where + ": " + name + " must be an amount written as a text (\"1234.56\") or a whole number");
    }
    try {
        // Thirteen digits and a sign, at half a byte each, fill the 7 bytes. Two digits follow the
        // point, so the largest amount is 99999999999.99.
        rt::encodeBcd(rt::Decimal::parse(text), 13, 2, field);
    } catch (const rt::DecimalError& e) {
        throw kel::Error(where + ": " + name + ": " + e.what());
    }
}

}  // namespace

std::vector<TypeStateQTRQueue> ReadStateQtrRows(std::string_view text, const std::string& path) {
    const json doc = kel::rt::parseOutsideJson<json>(text, path);
    // Refers into doc without copying, so doc must outlive the loop. An object without "rows"
    // stands for itself and fails the list test.
    const json& list = doc.is_object() && doc.contains("rows") ? doc["rows"] : doc;
    if (!list.is_array()) throw kel::Error(path + ": the rows must be a list (or an object with \"rows\")");
    if (list.size() > kMaxRows) throw kel::Error(path + ": " + std::to_string(list.size()) + " rows, at most " + std::to_string(kMaxRows));
    static const char* const known[] = {"FILERID", "EINTINSUBKEY", "FILERNAME", "FORMTYPE", "LRCPNAME", "FRCPNAME", "RCPTIN",
                                        "STATE", "TAXABLEWAGES", "TAXWITHHELD", "QNO", "RCPTINTYPE"};
    std::vector<TypeStateQTRQueue> rows;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& r = list[i];
        std::string where = path + ": row " + std::to_string(i + 1);
        if (!r.is_object()) throw kel::Error(where + " is not an object");
        // A misspelt name would otherwise pass unnoticed and leave its field at the default.
        for (auto it = r.begin(); it != r.end(); ++it)
            if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known)) throw kel::Error(where + ": unknown field " + it.key());
        TypeStateQTRQueue q;
        // Clears any padding as well, so the record's bytes depend only on the row.
        std::memset(&q, 0, sizeof q);
        q.FILERID = static_cast<std::int32_t>(putNumber(r, "FILERID", where, INT32_MIN, INT32_MAX));
        putText(q.EINTINSUBKEY, r, "EINTINSUBKEY", where);
        putText(q.FILERNAME, r, "FILERNAME", where);
        q.FORMTYPE = static_cast<std::uint8_t>(putNumber(r, "FORMTYPE", where, 0, 255));
        putText(q.LRCPNAME, r, "LRCPNAME", where);
        putText(q.FRCPNAME, r, "FRCPNAME", where);
        putText(q.RCPTIN, r, "RCPTIN", where);
        putText(q.STATE, r, "STATE", where, false);
        putAmount(q.TAXABLEWAGES, r, "TAXABLEWAGES", where);
        putAmount(q.TAXWITHHELD, r, "TAXWITHHELD", where);
        q.QNO = static_cast<std::uint8_t>(putNumber(r, "QNO", where, 0, 255));
        q.RCPTINTYPE = static_cast<std::uint8_t>(putNumber(r, "RCPTINTYPE", where, 0, 255));
        rows.push_back(q);
    }
    return rows;
}


}  // namespace kel::entry
