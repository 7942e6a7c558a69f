#pragma once
// Bind scopes and the evaluator of the runtime's expression language (expr.h).
//
// A report binds the names its filter and layout expressions use for the duration of its run:
// BindFilterVars binds "GLO:FilterFilerID", every field of its form record under its own name
// ("Form1098E:FormStatus") and "FilterSessionID"; the run saves the bind state at start-up
// (push) and restores it at the end (pop), so names bound by one run never leak into the next.
//
//   BindScope run(threadBindings());                        // push now, pop at scope exit
//   threadBindings().bindRef("GLO:FilterFilerID", GLO::FilterFilerID);
//   threadBindings().bindVariable("Form1098E:FormStatus", [&] { return ExprValue(rec.Status); });
//   ExprNode filter = parseExpression(text, "view filter");
//   bool take = evaluateFilter(filter, threadBindings(), text);
//
// Values are numbers (Decimal, exact) and texts, with the runtime's comparison rules:
// - two numbers compare by value (1.5 = 1.50);
// - two texts compare as the runtime's STRING does (compareBlankPadded, values.h): the shorter
//   is taken as padded with blanks, bytes compare unsigned, letter case counts ('O' = 'O   ');
// - a number and a text compare by value when the text, without surrounding blanks, is a number
//   ("10" = 10, " 7 " = 7); otherwise the number's text (Decimal::toString) is compared as text.
// A truth value is a number: 1 true, 0 false. As a condition a number is true when it is not
// zero, a text when it is not blank.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/expr.h"

namespace kel::rt {

class ExprValue {
public:
    ExprValue() = default;  // the empty text
    ExprValue(Decimal number) : isNumber_(true), number_(number) {}  // NOLINT
    ExprValue(int64_t number) : ExprValue(Decimal(number)) {}        // NOLINT
    ExprValue(int number) : ExprValue(Decimal(number)) {}            // NOLINT
    ExprValue(unsigned number) : ExprValue(Decimal(int64_t{number})) {}  // NOLINT
    ExprValue(std::string text) : text_(std::move(text)) {}         // NOLINT
    ExprValue(std::string_view text) : text_(text) {}                // NOLINT
    ExprValue(const char* text) : text_(text) {}                     // NOLINT

    static ExprValue truth(bool b) { return ExprValue(b ? 1 : 0); }

    bool isNumber() const noexcept { return isNumber_; }
    bool isText() const noexcept { return !isNumber_; }
    // REQUIRES: isNumber().
    const Decimal& number() const noexcept { return number_; }
    // REQUIRES: isText().
    const std::string& text() const noexcept { return text_; }

    // The value as text: a number as Decimal::toString() ("10", "-1.5"), a text as it is.
    std::string toText() const;
    // The value as a number: a number as it is, a text when it reads as a number without its
    // surrounding blanks; otherwise nothing (a blank text is not a number).
    std::optional<Decimal> toNumber() const;
    // As a condition: a number not zero, a text not blank.
    bool truthy() const;

private:
    bool isNumber_ = false;
    Decimal number_;
    std::string text_;
};

// <0, 0, >0 by the comparison rules above.
int compareValues(const ExprValue& a, const ExprValue& b);

// Answers the value of a name for the evaluator (a bound variable, a field of the current
// record). Names reach resolve() as written in the expression; lookups are case-insensitive.
// nullopt means "not known": the evaluator turns it into an ExprError at the name.
class NameResolver {
public:
    virtual ~NameResolver() = default;
    virtual std::optional<ExprValue> resolve(std::string_view name) const = 0;
};

// A NameResolver from a function, for one-off resolvers (tests, a record walked by hand).
class FunctionResolver : public NameResolver {
public:
    explicit FunctionResolver(std::function<std::optional<ExprValue>(std::string_view)> f)
        : f_(std::move(f)) {}
    std::optional<ExprValue> resolve(std::string_view name) const override { return f_(name); }

private:
    std::function<std::optional<ExprValue>(std::string_view)> f_;
};

// The runtime's bind stack: BIND(name, value) / UNBIND(name), and a scope pushed and popped per
// run. A name is looked up from the innermost scope outwards; within one scope a name is bound
// at most once (binding it again replaces it). Names are case-insensitive. Not thread-safe: each
// thread has its own (threadBindings()), as each report runs on its own thread.
class BindScopes : public NameResolver {
public:
    using Getter = std::function<ExprValue()>;

    // Starts with one base scope, which pop() never removes.
    BindScopes();

    // BIND of a constant: the value is copied now.
    void bind(std::string_view name, ExprValue value);
    // BIND of a variable: the getter is called at every lookup, so an expression sees the
    // variable's value at the moment it is evaluated (the current record's field). The getter
    // must stay valid until the name is unbound or its scope popped.
    void bindVariable(std::string_view name, Getter getter);
    // BIND of a variable by reference: integers, bool, REAL (at 9 places), Decimal, Dec<N,P>, std::string and any
    // type with a view() (STRING(n), CSTRING(n)) or a toString(), or convertible to Decimal. `variable` must
    // outlive the binding.
    template <class T>
    void bindRef(std::string_view name, const T& variable);

    // UNBIND: removes the name from the innermost scope that holds it; answers false when no
    // scope holds it (not an error: the runtime's UNBIND of an unbound name does nothing).
    bool unbind(std::string_view name);

    // PUSHBIND / POPBIND: a new innermost scope; pop() drops it with every name bound in it.
    // pop() of the base scope throws kel::Error (an unbalanced pop is a program fault).
    void push();
    void pop();
    // Number of scopes, base included (1 when nothing is pushed).
    std::size_t depth() const noexcept { return scopes_.size(); }

    bool isBound(std::string_view name) const;
    std::optional<ExprValue> resolve(std::string_view name) const override;

    // For a name looked up once and read many times (a report's bound controls, at every band):
    // the getter resolve() would call now, or null when the name is not bound. The pointer stays
    // valid, and the answer right, while generation() is unchanged; every bind, unbind, push and
    // pop changes it.
    const Getter* lookup(std::string_view name) const;
    std::uint64_t generation() const noexcept { return generation_; }

private:
    // A scope's names, keyed by their folded form and looked up by any spelling without
    // building the folded text (a report resolves its bound names for every band it prints).
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    using Scope = std::unordered_map<std::string, Getter, FoldedHash, FoldedEqual>;
    std::vector<Scope> scopes_;
    std::uint64_t generation_ = 0;
};

// This thread's bind stack (the one the report runs and the view filters use).
BindScopes& threadBindings();

// Pushes a scope on construction and pops it on destruction: the save/restore of the bind state
// around a report run, exception-safe.
class BindScope {
public:
    explicit BindScope(BindScopes& scopes) : scopes_(scopes) { scopes_.push(); }
    ~BindScope() { scopes_.pop(); }
    BindScope(const BindScope&) = delete;
    BindScope& operator=(const BindScope&) = delete;

private:
    BindScopes& scopes_;
};

// Evaluates a tree over the names `names` answers. Throws ExprError at the offending node for:
// a name the resolver does not know; arithmetic on a text that is not a number; division by
// zero or a result beyond 31 digits; an SQL(...) pass-through (it only means something to an SQL
// back end). `source` is the text the tree was parsed from, quoted in error messages (when
// empty, the printed tree is quoted). Both sides of AND and OR are always evaluated, so an
// unknown name is reported whatever the data.
ExprValue evaluate(const ExprNode& tree, const NameResolver& names, std::string_view source = {});
// evaluate() taken as a condition (ExprValue::truthy).
bool evaluateFilter(const ExprNode& tree, const NameResolver& names, std::string_view source = {});

// ---- implementation of the template ---------------------------------------------------------

namespace bind_detail {
template <class T>
concept HasView = requires(const T& t) {
    { t.view() } -> std::convertible_to<std::string_view>;
};
template <class T>
concept HasToString = requires(const T& t) {
    { t.toString() } -> std::convertible_to<std::string>;
};
}  // namespace bind_detail

template <class T>
void BindScopes::bindRef(std::string_view name, const T& variable) {
    const T* p = &variable;
    if constexpr (std::is_same_v<T, bool>) {
        bindVariable(name, Getter([p] { return ExprValue(*p ? 1 : 0); }));
    } else if constexpr (std::is_integral_v<T>) {
        bindVariable(name, Getter([p] { return ExprValue(Decimal(static_cast<int64_t>(*p))); }));
    } else if constexpr (std::is_floating_point_v<T>) {
        // REAL: the nearest decimal at 9 places (never through the integer conversion).
        bindVariable(name, Getter([p] { return ExprValue(Decimal::fromReal(static_cast<double>(*p), 9)); }));
    } else if constexpr (std::is_enum_v<T>) {
        bindVariable(name, Getter([p] { return ExprValue(Decimal(static_cast<int64_t>(*p))); }));
    } else if constexpr (std::is_convertible_v<const T&, const Decimal&>) {
        bindVariable(name, Getter([p] { return ExprValue(static_cast<const Decimal&>(*p)); }));
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        bindVariable(name, Getter([p] { return ExprValue(std::string(std::string_view(*p))); }));
    } else if constexpr (bind_detail::HasView<T>) {
        bindVariable(name, Getter([p] { return ExprValue(std::string(std::string_view(p->view()))); }));
    } else if constexpr (bind_detail::HasToString<T>) {
        bindVariable(name, Getter([p] { return ExprValue(std::string(p->toString())); }));
    } else {
        static_assert(sizeof(T) == 0, "bindRef: no conversion of this type to an ExprValue");
    }
}

}  // namespace kel::rt
