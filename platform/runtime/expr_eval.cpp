// The evaluator of the expression language over bound names (bind.h).
#include <algorithm>
#include <vector>

#include "platform/runtime/bind.h"
#include "platform/runtime/text.h"

namespace kel::rt {

namespace {

// Computes the value of a parsed expression by walking its tree: eval picks the work by node kind,
// and unary, binary and call come back to eval for their operands. Values stay ExprValue until an
// operation needs a number or a text; numberOf and wholeOf convert them and put the blame for a
// failure on the operand. Errors of the evaluator leave through fail as an ExprError with the
// position of the node. Evaluation changes neither the tree nor the evaluator, and the free
// functions at the end build an evaluator for each call.
class Evaluator {
public:
    Evaluator(const NameResolver& names, std::string_view source, const ExprNode& root)
        : names_(names), source_(source), root_(root) {}

    ExprValue eval(const ExprNode& n) {
        switch (n.kind) {
            case NodeKind::Number:
                try {
                    // The tree keeps a number as its text, so it is parsed at every evaluation,
                    // and a DecimalError becomes an ExprError at this node.
                    return ExprValue(Decimal::parse(n.text));
                } catch (const DecimalError& e) {
                    fail(n, std::string("the number ") + n.text + " cannot be held: " + e.what());
                }
            case NodeKind::Text: return ExprValue(n.text);
            case NodeKind::Name: {
                auto v = names_.resolve(n.text);
                if (!v) fail(n, "unknown name " + n.text + " (not bound)");
                return std::move(*v);
            }
            case NodeKind::Sql:
                // fail does not return, so control cannot run on into the next case.
                fail(n, "an SQL(...) pass-through condition can only be run by an SQL back end");
            case NodeKind::Unary: return unary(n);
            case NodeKind::Binary: return binary(n);
            case NodeKind::Call: return call(n);
        }
        fail(n, "unknown node");
    }

private:
    [[noreturn]] void fail(const ExprNode& n, const std::string& detail) const {
        // The printed tree stands in for a source the caller did not give; built only on failure,
        // as filters are evaluated once per record.
        throw ExprError(source_.empty() ? print(root_) : std::string(source_), n.position, detail,
                        "expression");
    }

    // The error carries the position of the operand, not of the operator: in 'abc' * 2 it points
    // at 'abc'.
    Decimal numberOf(const ExprNode& at, const ExprValue& v) const {
        if (auto d = v.toNumber()) return *d;
        fail(at, "the text '" + v.text() + "' is not a number");
    }

    // A DecimalError from toInt64 is reported at the operand. The ExprError that numberOf may
    // throw is no DecimalError and passes the catch unchanged.
    int64_t wholeOf(const ExprNode& at, const ExprValue& v) const {
        try {
            return numberOf(at, v).toInt64();
        } catch (const DecimalError& e) {
            fail(at, e.what());
        }
    }

    ExprValue unary(const ExprNode& n) {
        const ExprNode& arg = n.children.at(0);
        ExprValue v = eval(arg);
        switch (n.unaryOp) {
            case UnaryOp::Not: return ExprValue::truth(!v.truthy());
            case UnaryOp::Minus: return ExprValue(-numberOf(arg, v));
            case UnaryOp::Plus: return ExprValue(numberOf(arg, v));
        }
        fail(n, "unknown operator");
    }

    // Integer division in C++ drops the remainder, so the result goes toward zero: -2.75 is -275
    // at 2 places, and -275 / 100 gives -2.
    static Decimal truncated(const Decimal& d) {
        __int128 scale = 1;
        for (int i = 0; i < d.places(); ++i) scale *= 10;
        return Decimal::fromScaled(d.scaled() / scale, 0);
    }

    Decimal modulo(const ExprNode& n, const Decimal& a, const Decimal& b) const {
        if (b.isZero()) fail(n, "division by zero");
        // a - b * trunc(a / b), computed on the integers at the larger of the two places.
        const int p = std::max(a.places(), b.places());
        // p is at least the places of either operand, so no digit is lost here. For 7.5 % 2, p is
        // 1 and 75 % 20 leaves 15, which is 1.5. The sign follows the left operand: -7.5 % 2 gives
        // -1.5.
        const Decimal ra = a.round(p), rb = b.round(p);
        return Decimal::fromScaled(ra.scaled() % rb.scaled(), p);
    }

    // A chain "a & b & c ..." is a tree as deep as the chain is long, deep on its left side: that
    // side is walked in a loop, so the stack holds only the nesting of the right-hand operands.
    ExprValue binary(const ExprNode& top) {
        // For a - b - c the spine holds the second minus, then the first. Walking it backwards
        // computes a - b and then subtracts c, as the tree demands.
        std::vector<const ExprNode*> spine{&top};
        while (spine.back()->children.at(0).kind == NodeKind::Binary) spine.push_back(&spine.back()->children.at(0));
        ExprValue value = eval(spine.back()->children.at(0));
        for (auto it = spine.rbegin(); it != spine.rend(); ++it) value = apply(**it, std::move(value));
        return value;
    }

    // The binary node `n` whose left operand has the value `l`.
    ExprValue apply(const ExprNode& n, ExprValue l) {
        const ExprNode& ln = n.children.at(0);
        const ExprNode& rn = n.children.at(1);
        // The right operand is evaluated before the operator is looked at, so AND and OR do not
        // skip it: x = 0 OR 1 / x > 2 fails with a division by zero when x is 0.
        ExprValue r = eval(rn);
        switch (n.binaryOp) {
            case BinaryOp::Or: return ExprValue::truth(l.truthy() || r.truthy());
            case BinaryOp::And: return ExprValue::truth(l.truthy() && r.truthy());
            case BinaryOp::Eq: return ExprValue::truth(compareValues(l, r) == 0);
            case BinaryOp::Ne: return ExprValue::truth(compareValues(l, r) != 0);
            case BinaryOp::Lt: return ExprValue::truth(compareValues(l, r) < 0);
            case BinaryOp::Gt: return ExprValue::truth(compareValues(l, r) > 0);
            case BinaryOp::Le: return ExprValue::truth(compareValues(l, r) <= 0);
            case BinaryOp::Ge: return ExprValue::truth(compareValues(l, r) >= 0);
            case BinaryOp::Concat: return ExprValue(l.toText() + r.toText());
            // What is left is arithmetic, which needs both sides as numbers.
            default: break;
        }
        const Decimal a = numberOf(ln, l);
        const Decimal b = numberOf(rn, r);
        try {
            switch (n.binaryOp) {
                case BinaryOp::Add: return ExprValue(a + b);
                case BinaryOp::Sub: return ExprValue(a - b);
                case BinaryOp::Mul: return ExprValue(a * b);
                case BinaryOp::Div:
                    // This throws an ExprError, which the catch for DecimalError below lets
                    // through with its message intact.
                    if (b.isZero()) fail(n, "division by zero");
                    return ExprValue(a / b);
                case BinaryOp::Mod: return ExprValue(modulo(n, a, b));
                default: break;
            }
        } catch (const DecimalError& e) {
            fail(n, e.what());
        }
        fail(n, "unknown operator");
    }

    static std::string mapCase(const std::string& s, bool upper) { return upper ? upperAscii(s) : lowerAscii(s); }

    ExprValue call(const ExprNode& n) {
        std::vector<ExprValue> a;
        a.reserve(n.children.size());
        // All arguments are evaluated, left to right, before the function is chosen. The indexes
        // into a below rely on the argument counts that the parser enforces from kFunctions.
        for (const auto& c : n.children) a.push_back(eval(c));
        const auto& arg = [&](std::size_t i) -> const ExprNode& { return n.children.at(i); };
        const std::string& f = n.text;  // in capitals, checked by the parser

        if (f == "INRANGE")
            return ExprValue::truth(compareValues(a[0], a[1]) >= 0 && compareValues(a[0], a[2]) <= 0);
        if (f == "INLIST") {
            // The result is the 1-based place in the list, the first one if the value occurs
            // twice: INLIST('b', 'a', 'b') gives 2. No match gives 0.
            for (std::size_t i = 1; i < a.size(); ++i)
                if (compareValues(a[0], a[i]) == 0) return ExprValue(static_cast<int64_t>(i));
            return ExprValue(0);
        }
        if (f == "UPPER") return ExprValue(mapCase(a[0].toText(), true));
        if (f == "LOWER") return ExprValue(mapCase(a[0].toText(), false));
        if (f == "CLIP") {
            std::string t = a[0].toText();
            // For a text of blanks only the search gives npos, and npos + 1 wraps to 0, so the
            // whole text is erased.
            t.erase(t.find_last_not_of(' ') + 1);
            return ExprValue(std::move(t));
        }
        if (f == "LEFT") {
            const std::string t = a[0].toText();
            // Leading blanks move to the end, so the length stays the same. For a text of blanks
            // only, npos is cut to the size and the text comes back as it was.
            const std::size_t lead = std::min(t.find_first_not_of(' '), t.size());
            return ExprValue(t.substr(lead) + std::string(lead, ' '));
        }
        if (f == "LEN") return ExprValue(static_cast<int64_t>(a[0].toText().size()));
        if (f == "SUB") {
            const std::string t = a[0].toText();
            const auto size = static_cast<int64_t>(t.size());
            int64_t start = wholeOf(arg(1), a[1]);
            const int64_t length = wholeOf(arg(2), a[2]);
            // A negative start counts from the end: in 'HELLO', -3 becomes 5 - 3 + 1 = 3, the
            // first L. If it reaches before the first character, the check below returns an empty
            // text.
            if (start < 0) start = size + start + 1;
            if (start < 1 || start > size || length <= 0) return ExprValue(std::string());
            // The length is cut to what remains: SUB('HELLO', 4, 10) takes min(10, 5 - 4 + 1) = 2
            // characters, 'LO'.
            return ExprValue(t.substr(static_cast<std::size_t>(start - 1),
                                      static_cast<std::size_t>(std::min(length, size - start + 1))));
        }
        if (f == "INSTRING") {
            const std::string part = a[0].toText();
            const std::string t = a[1].toText();
            const int64_t step = a.size() > 2 ? wholeOf(arg(2), a[2]) : 1;
            if (step == 0) fail(arg(2), "the step of INSTRING may not be 0");
            const auto size = static_cast<int64_t>(t.size());
            const auto plen = static_cast<int64_t>(part.size());
            // Without a start, a forward search begins at 1 and a backward one at the last place
            // where the part fits: for 'AB' in 'ABCAB' that is 5 - 2 + 1 = 4.
            int64_t p = a.size() > 3 ? wholeOf(arg(3), a[3]) : (step > 0 ? 1 : size - plen + 1);
            if (plen == 0) return ExprValue(0);
            // Both ends are tested because step may have either sign. A start where the part does
            // not fit ends the loop at once and gives 0.
            for (; p >= 1 && p + plen - 1 <= size; p += step)
                if (t.compare(static_cast<std::size_t>(p - 1), part.size(), part) == 0)
                    return ExprValue(p);
            return ExprValue(0);
        }
        if (f == "ABS") return ExprValue(numberOf(arg(0), a[0]).abs());
        if (f == "INT") return ExprValue(truncated(numberOf(arg(0), a[0])));
        fail(n, "unknown function " + f);
    }

    // The evaluator owns none of these: the resolver, the source text and the tree must outlive
    // it.
    const NameResolver& names_;
    std::string_view source_;
    const ExprNode& root_;
};

}  // namespace

// The tree is passed twice: as the root that fail prints when source is empty, and as the node to
// evaluate.
ExprValue evaluate(const ExprNode& tree, const NameResolver& names, std::string_view source) {
    return Evaluator(names, source, tree).eval(tree);
}

bool evaluateFilter(const ExprNode& tree, const NameResolver& names, std::string_view source) {
    return evaluate(tree, names, source).truthy();
}

}  // namespace kel::rt
