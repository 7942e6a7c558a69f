// Bind scopes and values of the expression language.
#include "platform/runtime/bind.h"

#include <algorithm>

#include "platform/runtime/values.h"

namespace kel::rt {

namespace {

bool isBlankText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

int compareTexts(std::string_view a, std::string_view b) {
    const auto c = compareBlankPadded(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compareNumbers(const Decimal& a, const Decimal& b) {
    const auto c = a <=> b;
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::string ExprValue::toText() const { return isNumber_ ? number_.toString() : text_; }

std::optional<Decimal> ExprValue::toNumber() const {
    if (isNumber_) return number_;
    if (isBlankText(text_)) return std::nullopt;
    // Decimal::parse takes blanks around the digits and refuses everything else.
    try {
        return Decimal::parse(text_);
    } catch (const DecimalError&) {
        return std::nullopt;
    }
}

bool ExprValue::truthy() const { return isNumber_ ? !number_.isZero() : !isBlankText(text_); }

int compareValues(const ExprValue& a, const ExprValue& b) {
    if (a.isNumber() && b.isNumber()) return compareNumbers(a.number(), b.number());
    if (a.isText() && b.isText()) return compareTexts(a.text(), b.text());
    const ExprValue& text = a.isText() ? a : b;
    if (const auto n = text.toNumber()) {
        const int c = a.isNumber() ? compareNumbers(a.number(), *n) : compareNumbers(*n, b.number());
        return c;
    }
    return compareTexts(a.toText(), b.toText());
}

BindScopes::BindScopes() { scopes_.emplace_back(); }

void BindScopes::bind(std::string_view name, ExprValue value) {
    bindVariable(name, Getter([v = std::move(value)] { return v; }));
}

void BindScopes::bindVariable(std::string_view name, Getter getter) {
    if (!getter) throw kel::Error("BIND of \"" + std::string(name) + "\" without a value");
    std::string key = foldName(name);
    auto& scope = scopes_.back();
    for (auto& e : scope) {
        if (e.key == key) {
            e.getter = std::move(getter);
            return;
        }
    }
    scope.push_back(Entry{std::move(key), std::move(getter)});
}

bool BindScopes::unbind(std::string_view name) {
    const std::string key = foldName(name);
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
        for (auto e = s->begin(); e != s->end(); ++e) {
            if (e->key == key) {
                s->erase(e);
                return true;
            }
        }
    }
    return false;
}

void BindScopes::push() { scopes_.emplace_back(); }

void BindScopes::pop() {
    if (scopes_.size() <= 1) throw kel::Error("POPBIND without a matching PUSHBIND");
    scopes_.pop_back();
}

bool BindScopes::isBound(std::string_view name) const {
    const std::string key = foldName(name);
    for (const auto& s : scopes_)
        for (const auto& e : s)
            if (e.key == key) return true;
    return false;
}

std::optional<ExprValue> BindScopes::resolve(std::string_view name) const {
    const std::string key = foldName(name);
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
        for (const auto& e : *s)
            if (e.key == key) return e.getter();
    return std::nullopt;
}

BindScopes& threadBindings() {
    thread_local BindScopes scopes;
    return scopes;
}

}  // namespace kel::rt
