#pragma once
// What every member test reads of its fixture: a form as the fields it was written with, its
// values as text, amount and number, and a value as the band log shows it through a picture.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/runtime/decimal.h"
#include "platform/runtime/picture.h"

namespace kel::test::member_values {

// The print session every member test's forms are in.
inline constexpr rt::LONG kSession = 7;

struct Form {
    int filer = 1;  // 1 or 2
    dict::Fields fields;
};

inline std::string textOf(const Form& f, const std::string& name) {
    for (const auto& [n, v] : f.fields)
        if (n == name) return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::to_string(std::get<std::int64_t>(v));
    return {};
}
inline rt::Decimal amountOf(const Form& f, const std::string& name) {
    const std::string t = textOf(f, name);
    return t.empty() ? rt::Decimal() : rt::Decimal::parse(t);
}
inline std::int64_t numberOf(const Form& f, const std::string& name) {
    const std::string t = textOf(f, name);
    return t.empty() ? 0 : std::stoll(t);
}
// A control's text as the band log holds it: formatted, without surrounding blanks.
inline std::string pic(const std::string& picture, const rt::Decimal& v) {
    std::string s = rt::formatPicture(picture, v);
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}
inline std::string pic(const std::string& picture, std::int64_t v) { return pic(picture, rt::Decimal(v)); }
// A check box as the band log shows it.
inline std::string check(const Form& f, const std::string& name) { return numberOf(f, name) != 0 ? "[X]" : "[ ]"; }

inline std::vector<Form> ofFiler(const std::vector<Form>& forms, int filer) {
    std::vector<Form> out;
    for (const Form& f : forms)
        if (f.filer == filer) out.push_back(f);
    return out;
}

}  // namespace kel::test::member_values
