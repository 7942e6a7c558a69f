/*
 * Fills the balancing reports' option record from JSON and converts filer lists between text and
 * numbers. For each JSON key the field table gives a member pointer, and the member's type selects
 * the reader and its range check. The filer list is stored as plain text at that stage; its syntax
 * is checked when ReadFilerList parses it, and JoinFilerIds writes such numbers back as text.
 */
#include "reports/balancing/bal_rpt_job_parms.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <variant>

#include "platform/runtime/error.h"
#include "platform/runtime/json_text.h"

namespace kel::reports {
namespace {

using json = nlohmann::ordered_json;
using P = BalRptJobParms;

// The member types a table row can point to. A text field of another size needs its own
// alternative here.
template <std::size_t N>
using Text = rt::CString<N> P::*;
using Field = std::variant<rt::BYTE P::*, rt::LONG P::*, std::string P::*, Text<201>>;

struct FieldInfo {
    const char* name;
    Field field;
};

// A member without a row here is refused as an unknown field when JSON names it.
const FieldInfo kFields[] = {
    {"SELECTOPTION", &P::SELECTOPTION},       {"SQLSELECTFILERS", &P::SQLSELECTFILERS},
    {"PAGEBREAK", &P::PAGEBREAK},             {"CUTOFFDATE", &P::CUTOFFDATE},
    {"GENEXPORTFILE", &P::GENEXPORTFILE},     {"GENFILEPATH", &P::GENFILEPATH},
    {"PROCFEDERAL", &P::PROCFEDERAL},         {"PROCSTATE", &P::PROCSTATE},
    {"ISCOMPREHENSIVE", &P::ISCOMPREHENSIVE}, {"ISCORRECTIONS", &P::ISCORRECTIONS},
    {"OPENEXCELFILES", &P::OPENEXCELFILES},   {"FILEDORIGINALS", &P::FILEDORIGINALS},
};

long long wholeNumber(const json& value, long long lo, long long hi, const std::string& where) {
    if (!value.is_number_integer()) throw kel::Error(where + " must be a whole number");
    // Large values are compared unsigned, since 18446744073709551615 read as long long would
    // become -1 and pass as a LONG. That branch skips the lower bound, so lo must not be above 0
    // and hi must not be negative.
    bool inRange = value.is_number_unsigned() ? value.get<unsigned long long>() <= static_cast<unsigned long long>(hi)
                                              : value.get<long long>() >= lo && value.get<long long>() <= hi;
    if (!inRange) throw kel::Error(where + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    return value.get<long long>();
}

std::string textOf(const json& value, const std::string& where) {
    if (!value.is_string()) throw kel::Error(where + " must be a text");
    std::string s = value.get<std::string>();
    if (s.find('\0') != std::string::npos) throw kel::Error(where + " may not hold a NUL character");
    return s;
}

void setText(std::string& field, const json& value, const std::string& where) { field = textOf(value, where); }

template <std::size_t N>
void setText(rt::CString<N>& field, const json& value, const std::string& where) {
    const std::string s = textOf(value, where);
    // One place is kept for the terminator, so a CString<201> takes 200. size() counts bytes, and
    // a longer text is refused, not cut.
    if (s.size() > N - 1) throw kel::Error(where + " holds at most " + std::to_string(N - 1) + " characters");
    field = s;
}

// An item of digits as it is quoted in a message: long ones shortened.
std::string quoted(std::string_view item) {
    constexpr std::size_t kShown = 12;  // characters shown before "..."
    return "\"" + std::string(item.substr(0, kShown)) + (item.size() > kShown ? "..." : "") + "\"";
}

}  // namespace

FilerIds ReadFilerList(std::string_view filerList) {
    FilerIds out;
    const std::string_view list = rt::clipText(filerList);
    if (list.empty()) return out;
    std::size_t start = 0;
    // The loop runs one step past the last character so that the end closes an item as a comma
    // does. For "12,57" the comma at index 2 closes "12" and index 5 closes "57"; for "12," the
    // end meets an item with no digits and reports it.
    for (std::size_t i = 0; i <= list.size(); ++i) {
        const bool end = i == list.size();
        if (!end && list[i] >= '0' && list[i] <= '9') continue;
        if (!end && list[i] != ',') {
            out.problem = std::string("the character '") + list[i] + "' at position " + std::to_string(i + 1);
            break;
        }
        if (i == start) {
            out.problem = end ? "an empty item at its end" : "an empty item at position " + std::to_string(i + 1);
            break;
        }
        const std::string_view item = list.substr(start, i - start);
        long long id = 0;
        const auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
        // The item holds digits only, so from_chars can fail only by overflow. "0" and
        // "2147483648" convert but are refused by the range, while "007" is read as 7.
        if (ec != std::errc() || id < 1 || id > std::numeric_limits<std::int32_t>::max()) {
            out.problem = quoted(item) + " at position " + std::to_string(start + 1) + ", which is not a FilerID";
            break;
        }
        out.ids.push_back(static_cast<rt::LONG>(id));
        start = i + 1;
    }
    // Items before the bad one were already added; they are dropped so that "12,x" does not yield
    // a partial selection.
    if (!out.problem.empty()) out.ids.clear();
    return out;
}

std::string FilerListProblem(std::string_view filerList) { return ReadFilerList(filerList).problem; }

std::string JoinFilerIds(const std::vector<rt::LONG>& ids) {
    std::string out;
    out.reserve(ids.size() * 8);
    for (rt::LONG id : ids) {
        // out is empty only before the first number, so no comma leads or trails, and no ids give
        // an empty string.
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

BalRptJobParms BalRptJobParmsFromJson(std::string_view text, const std::string& name) {
    const json j = rt::parseOutsideJson<json>(text, name);
    if (!j.is_object()) throw kel::Error(name + ": the balancing parameters are a JSON object of their fields");
    // Starts cleared, so "{}" gives a record of defaults. An error thrown below leaves the caller
    // with no half-filled record.
    BalRptJobParms parms;
    for (const auto& item : j.items()) {
        const std::string& key = item.key();
        const json& value = item.value();
        const FieldInfo* info = nullptr;
        // Names must match exactly, including case: "PageBreak" is refused.
        for (const auto& f : kFields)
            if (key == f.name) info = &f;
        if (info == nullptr) throw kel::Error(name + ": \"" + key + "\" is not a field of the balancing parameters");
        const std::string where = name + ": " + key;
        // Each alternative compiles its own branch. The range check comes before the narrowing
        // cast, so 256 for a BYTE is an error and does not become 0; text members pick their
        // setText overload by type.
        std::visit(
            [&](auto member) {
                auto& field = parms.*member;
                using T = std::remove_reference_t<decltype(field)>;
                if constexpr (std::is_same_v<T, rt::BYTE>)
                    field = static_cast<rt::BYTE>(wholeNumber(value, 0, 255, where));
                else if constexpr (std::is_same_v<T, rt::LONG>)
                    field = static_cast<rt::LONG>(wholeNumber(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max(), where));
                else
                    setText(field, value, where);
            },
            info->field);
    }
    return parms;
}

}  // namespace kel::reports
