// Bind scopes and values of the expression language.
#include "platform/runtime/bind.h"

#include <algorithm>

#include "platform/runtime/values.h"

namespace kel::rt {

namespace {

// An empty text counts as blank, since all_of over nothing is true.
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
    // Two numbers or two texts compare directly; after these two returns exactly one side is a
    // text.
    if (a.isNumber() && b.isNumber()) return compareNumbers(a.number(), b.number());
    if (a.isText() && b.isText()) return compareTexts(a.text(), b.text());
    const ExprValue& text = a.isText() ? a : b;
    if (const auto n = text.toNumber()) {
        // Keeps a on the left whichever side held the text, so the sign of the answer follows the
        // argument order. The text "10" against the number 9 gives 1, where comparing as text
        // would give -1.
        const int c = a.isNumber() ? compareNumbers(a.number(), *n) : compareNumbers(*n, b.number());
        return c;
    }
    return compareTexts(a.toText(), b.toText());
}

namespace {
// Names fold to capitals in ASCII, as foldName does.
unsigned char capital(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c; }
}  // namespace

std::size_t BindScopes::FoldedHash::operator()(std::string_view name) const noexcept {
    // FNV-1a over the capitals, so that every spelling of a name hashes alike.
    std::size_t h = 14695981039346656037ull;
    for (unsigned char c : name) h = (h ^ capital(c)) * 1099511628211ull;
    return h;
}

// Has to fold exactly as FoldedHash does: names that are equal here but hash differently would be
// missed by find().
bool BindScopes::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (capital(static_cast<unsigned char>(a[i])) != capital(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The base scope exists from the start and pop() refuses to remove it, so scopes_.back() is valid
// in every method.
BindScopes::BindScopes() { scopes_.emplace_back(); }

void BindScopes::bind(std::string_view name, ExprValue value) {
    // A constant becomes a getter returning its stored copy, so lookups have one kind of entry to
    // deal with.
    bindVariable(name, Getter([v = std::move(value)] { return v; }));
}

void BindScopes::bindVariable(std::string_view name, Getter getter) {
    // An empty function would otherwise fail only when an expression reads the name. The check
    // comes before any change, so a refused bind leaves the scopes and the generation as they
    // were.
    if (!getter) throw kel::Error("BIND of \"" + std::string(name) + "\" without a value");
    ++generation_;
    Scope& scope = scopes_.back();
    if (auto it = scope.find(name); it != scope.end()) {
        it->second = std::move(getter);
        return;
    }
    // The key is stored folded, while find() above takes the name in any spelling.
    scope.emplace(foldName(name), std::move(getter));
}

bool BindScopes::unbind(std::string_view name) {
    // Searches innermost first, so removing a name can uncover a binding of the same name further
    // out.
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s) {
        if (auto it = s->find(name); it != s->end()) {
            // Counted only when a name is really removed; a miss leaves pointers from lookup()
            // usable.
            ++generation_;
            s->erase(it);
            return true;
        }
    }
    return false;
}

void BindScopes::push() {
    // No name changes its answer here, but growing the vector may relocate the scopes, so callers
    // are told to look up again.
    ++generation_;
    scopes_.emplace_back();
}

void BindScopes::pop() {
    if (scopes_.size() <= 1) throw kel::Error("POPBIND without a matching PUSHBIND");
    ++generation_;
    scopes_.pop_back();
}

bool BindScopes::isBound(std::string_view name) const {
    for (const auto& s : scopes_)
        if (s.find(name) != s.end()) return true;
    return false;
}

std::optional<ExprValue> BindScopes::resolve(std::string_view name) const {
    // The getter runs now, on each call, and whatever it throws reaches the caller.
    if (const Getter* g = lookup(name)) return (*g)();
    return std::nullopt;
}

const BindScopes::Getter* BindScopes::lookup(std::string_view name) const {
    // The first hit from the back wins, which is how an inner binding hides an outer one.
    for (auto s = scopes_.rbegin(); s != scopes_.rend(); ++s)
        if (auto it = s->find(name); it != s->end()) return &it->second;
    return nullptr;
}

BindScopes& threadBindings() {
    // Built on the thread's first call and destroyed when that thread ends, so the reference must
    // not be kept beyond it.
    thread_local BindScopes scopes;
    return scopes;
}

}  // namespace kel::rt
