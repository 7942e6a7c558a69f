#pragma once
// What every member test reads of its fixture: a form as the fields it was written with, its
// values as text, amount and number, and a value as the band log shows it through a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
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

// The query wizard's field list of a member: `count` items of nine fields each, closed by the item
// mark, and the one item of `field` described as `description`.
inline void expectFieldList(std::string_view text, std::size_t count, const std::string& field,
                            const std::string& description) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\xAB') {
            items.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    EXPECT_EQ(start, text.size()) << "the last item is closed too";
    ASSERT_EQ(items.size(), count);
    std::size_t found = 0;
    for (const std::string& item : items) {
        EXPECT_EQ(std::count(item.begin(), item.end(), '\xA6'), 9) << item;
        if (item.find("\xA6" + field + "\xA6") != std::string::npos) {
            ++found;
            EXPECT_EQ(item.substr(0, item.find('\xA6')), description);
        }
    }
    EXPECT_EQ(found, 1u) << field;
}

}  // namespace kel::test::member_values
