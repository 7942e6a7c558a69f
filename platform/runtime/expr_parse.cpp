// Parser and printer of the runtime's expression language (grammar in expr.h).
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/runtime/decimal.h"
#include "platform/runtime/expr.h"
#include "platform/runtime/text.h"

namespace kel::rt {

namespace {

// Turns expression text into ExprNode trees and trees back into text. The parser holds one token
// of lookahead: each grammar level starts with its first token already read and leaves the first
// token it does not use. The levels call each other from OR, the loosest, down to single values,
// and the printer sets parentheses by the same ranking so that its text parses to the same
// structure. Order lists are cut at their outer commas, and each key goes to its own parser over
// the whole source, which keeps error positions right. An ExprError message quotes at most 300
// characters of the source.
std::string quoteForMessage(const std::string& source) {
    constexpr std::size_t kMax = 300;
    if (source.size() <= kMax) return "\"" + source + "\"";
    return "\"" + source.substr(0, kMax) + "...\"";
}

// The cast matters: the cctype functions are undefined for a negative char, which a byte above
// 0x7F can be.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct FunctionInfo {
    const char* name;
    std::size_t minArgs;
    std::size_t maxArgs;  // SIZE_MAX: any number
};

// The largest size_t, so the test count > maxArgs can never be true for such a function.
constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// Names are in capitals because findFunction compares them exactly with a folded name. A new entry
// also needs a branch in Evaluator::call, which reads its arguments by index and trusts the counts
// given here.
constexpr FunctionInfo kFunctions[] = {
    {"INRANGE", 3, 3}, {"INLIST", 2, kAny}, {"UPPER", 1, 1}, {"LOWER", 1, 1},
    {"CLIP", 1, 1},    {"LEFT", 1, 1},      {"SUB", 3, 3},   {"INSTRING", 2, 4},
    {"LEN", 1, 1},     {"ABS", 1, 1},       {"INT", 1, 1},
};

// Returns a pointer into the static table, or null for an unknown name, which parseCall reports.
const FunctionInfo* findFunction(const std::string& folded) {
    for (const auto& f : kFunctions)
        if (folded == f.name) return &f;
    return nullptr;
}

enum class Tok { Number, Text, Name, LParen, RParen, Comma, Op, End };

struct Token {
    Tok kind = Tok::End;
    std::size_t pos = 0;  // 0-based offset in the source
    std::size_t end = 0;  // one past the last character
    std::string text;     // Number/Name: as written; Text: the value; Op: the symbol
};

// Parses [begin, end) of `source`; positions in nodes and errors are 1-based in the whole source.
class Parser {
public:
    // The source and the context are only viewed, so both must outlive the parser. Reading the
    // first token here means that even construction can throw an ExprError.
    Parser(std::string_view source, std::size_t begin, std::size_t end, std::string_view context)
        : src_(source), end_(end), context_(context), at_(begin) {
        advance();
    }

    // parseOr stops at the first token it cannot use, so anything but the end here is an error. A
    // stray ')' gets its own message, since "expected an operator" would mislead.
    ExprNode parseWhole() {
        if (tok_.kind == Tok::End) fail(tok_.pos, "expected an expression but the text is blank");
        ExprNode root = parseOr();
        if (tok_.kind != Tok::End) {
            if (tok_.kind == Tok::RParen) fail(tok_.pos, "')' has no matching '('");
            fail(tok_.pos, "expected an operator, AND, OR or the end but found " + describe(tok_));
        }
        return root;
    }

private:
    // Offsets inside the parser are 0-based; this is where they become the 1-based positions of
    // errors.
    [[noreturn]] void fail(std::size_t offset, const std::string& detail) const {
        throw ExprError(std::string(src_), offset + 1, detail, std::string(context_));
    }

    static std::string describe(const Token& t) {
        switch (t.kind) {
            case Tok::End: return "the end of the text";
            case Tok::Text: return "a text";
            case Tok::Number: return "the number " + t.text;
            case Tok::Name: return "\"" + t.text + "\"";
            case Tok::LParen: return "'('";
            case Tok::RParen: return "')'";
            case Tok::Comma: return "','";
            case Tok::Op: return "'" + t.text + "'";
        }
        return "?";
    }

    void skipBlanks() {
        while (at_ < end_ && isBlank(src_[at_])) ++at_;
    }

    // Reads the token at at_ into tok_ and leaves at_ just behind it. The old token is
    // overwritten, so callers save its position or text first.
    void advance() {
        skipBlanks();
        tok_ = Token{};
        tok_.pos = at_;
        if (at_ >= end_) {
            tok_.kind = Tok::End;
            tok_.end = at_;
            return;
        }
        const char c = src_[at_];
        // A number may start with its point, as in .5, but a point must be followed by a digit, so
        // 5. is an error.
        if (isDigit(c) || (c == '.' && at_ + 1 < end_ && isDigit(src_[at_ + 1]))) {
            std::size_t i = at_;
            while (i < end_ && isDigit(src_[i])) ++i;
            if (i < end_ && src_[i] == '.') {
                ++i;
                if (i >= end_ || !isDigit(src_[i])) fail(i, "expected a digit after the decimal point");
                while (i < end_ && isDigit(src_[i])) ++i;
            }
            // A number may not run into a name or a second point: 10X and 1.2.3 fail here. Only a
            // directly following AND, OR or NOT is let through.
            if (i < end_ && (isNameStart(src_[i]) || src_[i] == '.') &&
                !(isNameStart(src_[i]) && startsKeyword(i)))
                fail(i, "expected an operator after the number " +
                            std::string(src_.substr(at_, i - at_)));
            tok_.kind = Tok::Number;
            tok_.text = std::string(src_.substr(at_, i - at_));
            // Parsed only to find out now, with a position, whether the number can be held; the
            // node keeps the text as written.
            try {
                (void)Decimal::parse(tok_.text);
            } catch (const DecimalError&) {
                fail(at_, "the number " + tok_.text + " has more digits than a DECIMAL holds");
            }
            at_ = i;
        } else if (c == '\'') {
            std::size_t i = at_ + 1;
            std::string value;
            for (;;) {
                if (i >= end_) fail(at_, "the text starting here has no closing quote");
                if (src_[i] == '\'') {
                    // Two quotes in a row stand for one quote in the value and do not end the
                    // text: 'it''s' yields it's.
                    if (i + 1 < end_ && src_[i + 1] == '\'') {
                        value += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (src_[i] == '\0') fail(i, "a text may not hold a NUL character");
                value += src_[i++];
            }
            tok_.kind = Tok::Text;
            tok_.text = std::move(value);
            at_ = i;
        } else if (isNameStart(c)) {
            std::size_t i = at_;
            // Each pass takes one part of a name, and a ':' must lead to another part, so A:B:C is
            // a single token while A: and A:1 are errors.
            for (;;) {
                while (i < end_ && isNameChar(src_[i])) ++i;
                if (i < end_ && src_[i] == ':') {
                    if (i + 1 >= end_ || !isNameStart(src_[i + 1]))
                        fail(i + 1, "expected the rest of the name after ':'");
                    ++i;
                    continue;
                }
                break;
            }
            tok_.kind = Tok::Name;
            tok_.text = std::string(src_.substr(at_, i - at_));
            at_ = i;
        } else if (c == '(') {
            tok_.kind = Tok::LParen;
            ++at_;
        } else if (c == ')') {
            tok_.kind = Tok::RParen;
            ++at_;
        } else if (c == ',') {
            tok_.kind = Tok::Comma;
            ++at_;
        } else {
            // The first match wins, so the two-character operators must come before the
            // one-character ones; otherwise <= would be read as < followed by =.
            static const char* const kOps[] = {"<>", "<=", ">=", "=<", "=>", "=", "<", ">",
                                               "&",  "+",  "-",  "*",  "/",  "%"};
            for (const char* op : kOps) {
                const std::string_view s(op);
                // substr is bounded by the whole source, not by end_, so the second test keeps an
                // operator from reaching past the range of this parser.
                if (src_.substr(at_, s.size()) == s && at_ + s.size() <= end_) {
                    tok_.kind = Tok::Op;
                    tok_.text = std::string(s);
                    at_ += s.size();
                    // Set here because the return skips the common assignment at the end of the
                    // function.
                    tok_.end = at_;
                    return;
                }
            }
            if (c == '"') fail(at_, "texts are written in single quotes ('text'), not double quotes");
            // Tab, CR and LF were already skipped as blanks. Other control characters are shown by
            // their code, as they would be invisible in the message.
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "unexpected control character 0x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                fail(at_, buf);
            }
            fail(at_, std::string("unexpected character '") + c + "'");
        }
        tok_.end = at_;
    }

    // "10AND" is a number followed by AND; "10X" is an error.
    bool startsKeyword(std::size_t i) const {
        std::size_t j = i;
        while (j < end_ && isNameChar(src_[j])) ++j;
        // The whole word is compared, so 10ANDY is still an error and not 10 AND Y.
        const std::string w = foldName(src_.substr(i, j - i));
        return w == "AND" || w == "OR" || w == "NOT";
    }

    // Keywords are lexed as plain names and recognised only here and in parsePrimary, in any
    // letter case. A text 'AND' is a Text token and never matches.
    bool isKeyword(const char* kw) const {
        return tok_.kind == Tok::Name && foldName(tok_.text) == kw;
    }

    // Sets op only when it returns true. The spellings =< and => map to the same operators as <=
    // and >=, so the printer writes them back in the usual form.
    static bool comparisonOp(const std::string& s, BinaryOp& op) {
        if (s == "=") op = BinaryOp::Eq;
        else if (s == "<>") op = BinaryOp::Ne;
        else if (s == "<") op = BinaryOp::Lt;
        else if (s == ">") op = BinaryOp::Gt;
        else if (s == "<=" || s == "=<") op = BinaryOp::Le;
        else if (s == ">=" || s == "=>") op = BinaryOp::Ge;
        else return false;
        return true;
    }

    // Takes both operands by value and moves them into the node; pos is the 1-based position of
    // the operator.
    static ExprNode binary(BinaryOp op, std::size_t pos, ExprNode l, ExprNode r) {
        ExprNode n;
        n.kind = NodeKind::Binary;
        n.binaryOp = op;
        n.position = pos;
        n.children.push_back(std::move(l));
        n.children.push_back(std::move(r));
        return n;
    }

    // The loop makes the chain lean left: a OR b OR c becomes (a OR b) OR c. It adds no nesting
    // level, so a chain may be as long as the text. The other binary levels with a loop work the
    // same way.
    ExprNode parseOr() {
        ExprNode left = parseAnd();
        while (isKeyword("OR")) {
            // Taken before advance, which replaces the operator token.
            const std::size_t pos = tok_.pos + 1;
            advance();
            left = binary(BinaryOp::Or, pos, std::move(left), parseAnd());
        }
        return left;
    }

    ExprNode parseAnd() {
        ExprNode left = parseNot();
        while (isKeyword("AND")) {
            const std::size_t pos = tok_.pos + 1;
            advance();
            left = binary(BinaryOp::And, pos, std::move(left), parseNot());
        }
        return left;
    }

    // NOT stands above the comparisons, so NOT a = b means NOT (a = b). It calls itself to allow
    // NOT NOT a, and each NOT counts as one nesting level.
    ExprNode parseNot() {
        if (isKeyword("NOT")) {
            const Nest nest(*this, tok_.pos);
            ExprNode n;
            n.kind = NodeKind::Unary;
            n.unaryOp = UnaryOp::Not;
            n.position = tok_.pos + 1;
            advance();
            n.children.push_back(parseNot());
            return n;
        }
        return parseComparison();
    }

    // Takes at most one comparison: a < b < c is refused with advice, while (a < b) = c passes
    // because the parentheses start again at parseOr.
    ExprNode parseComparison() {
        ExprNode left = parseConcat();
        BinaryOp op;
        if (tok_.kind == Tok::Op && comparisonOp(tok_.text, op)) {
            const std::size_t pos = tok_.pos + 1;
            advance();
            left = binary(op, pos, std::move(left), parseConcat());
            BinaryOp second;
            if (tok_.kind == Tok::Op && comparisonOp(tok_.text, second))
                fail(tok_.pos, "a comparison may not follow a comparison: join them with AND or OR");
        }
        return left;
    }

    // & binds looser than + and -, so 'n' & 1 + 2 joins 'n' with the sum 3.
    ExprNode parseConcat() {
        ExprNode left = parseSum();
        while (tok_.kind == Tok::Op && tok_.text == "&") {
            const std::size_t pos = tok_.pos + 1;
            advance();
            left = binary(BinaryOp::Concat, pos, std::move(left), parseSum());
        }
        return left;
    }

    ExprNode parseSum() {
        ExprNode left = parseProduct();
        while (tok_.kind == Tok::Op && (tok_.text == "+" || tok_.text == "-")) {
            const BinaryOp op = tok_.text == "+" ? BinaryOp::Add : BinaryOp::Sub;
            const std::size_t pos = tok_.pos + 1;
            advance();
            left = binary(op, pos, std::move(left), parseProduct());
        }
        return left;
    }

    // Both operands come from parseUnary, so a * -b needs no parentheses.
    ExprNode parseProduct() {
        ExprNode left = parseUnary();
        while (tok_.kind == Tok::Op && (tok_.text == "*" || tok_.text == "/" || tok_.text == "%")) {
            const BinaryOp op = tok_.text == "*"   ? BinaryOp::Mul
                                : tok_.text == "/" ? BinaryOp::Div
                                                   : BinaryOp::Mod;
            const std::size_t pos = tok_.pos + 1;
            advance();
            left = binary(op, pos, std::move(left), parseUnary());
        }
        return left;
    }

    // A sign is never part of a number token: -5 is a Unary node over the Number 5. It binds
    // tighter than *, so -a * b is (-a) * b.
    ExprNode parseUnary() {
        if (tok_.kind == Tok::Op && (tok_.text == "-" || tok_.text == "+")) {
            const Nest nest(*this, tok_.pos);
            ExprNode n;
            n.kind = NodeKind::Unary;
            n.unaryOp = tok_.text == "-" ? UnaryOp::Minus : UnaryOp::Plus;
            n.position = tok_.pos + 1;
            advance();
            n.children.push_back(parseUnary());
            return n;
        }
        return parsePrimary();
    }

    // After "SQL(": the raw text up to the matching ')', quoted texts skipped.
    ExprNode parseSql(std::size_t namePos, std::size_t openPos) {
        // The scan works on characters, not tokens, because the SQL text need not consist of
        // tokens this lexer accepts. Inner parentheses are counted: SQL(a IN (1, 2)) keeps "a IN
        // (1, 2)" as its text.
        std::size_t i = openPos + 1;
        int depth = 1;
        while (i < end_) {
            const char c = src_[i];
            if (c == '\'') {
                // A doubled quote needs no special case: the first closes the text and the second
                // opens it again on the next pass. If the text stays open, i reaches end_ and the
                // error below is raised.
                ++i;
                while (i < end_ && src_[i] != '\'') ++i;
                if (i >= end_) break;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0) break;
            }
            ++i;
        }
        if (i >= end_) fail(openPos, "expected ')' to close the SQL( pass-through opened here");
        ExprNode n;
        n.kind = NodeKind::Sql;
        n.position = namePos + 1;
        n.text = std::string(src_.substr(openPos + 1, i - openPos - 1));
        // Lexing resumes behind the ')', so advance never sees the raw text.
        at_ = i + 1;
        advance();
        return n;
    }

    ExprNode parsePrimary() {
        ExprNode n;
        n.position = tok_.pos + 1;
        switch (tok_.kind) {
            case Tok::Number:
                n.kind = NodeKind::Number;
                n.text = tok_.text;
                advance();
                return n;
            case Tok::Text:
                n.kind = NodeKind::Text;
                n.text = tok_.text;
                advance();
                return n;
            case Tok::LParen: {
                const std::size_t open = tok_.pos;
                // The level stays counted until this case is left, which covers everything parsed
                // by parseOr inside the parentheses.
                const Nest nest(*this, open);
                advance();
                if (tok_.kind == Tok::RParen) fail(tok_.pos, "expected an expression inside '()'");
                ExprNode inner = parseOr();
                if (tok_.kind != Tok::RParen)
                    fail(tok_.pos, "expected ')' to close the '(' at character " +
                                       std::to_string(open + 1) + " but found " + describe(tok_));
                advance();
                // Parentheses leave no node behind. Their effect is in the shape of the tree, and
                // the printer works out again where they are needed.
                return inner;
            }
            case Tok::Name: {
                const std::string folded = foldName(tok_.text);
                if (folded == "AND" || folded == "OR" || folded == "NOT")
                    fail(tok_.pos, "expected a value before " + folded);
                // Copied because parseCall still needs the name after advance has replaced tok_.
                const Token nameTok = tok_;
                // Look at the next character directly: a call needs its '(' (blanks allowed).
                std::size_t j = at_;
                while (j < end_ && isBlank(src_[j])) ++j;
                // at_ is just behind the name, and the '(' is not consumed yet: parseSql starts
                // from its offset, and parseCall steps over it with advance.
                if (j < end_ && src_[j] == '(') {
                    if (folded == "SQL") return parseSql(nameTok.pos, j);
                    return parseCall(nameTok, folded);
                }
                n.kind = NodeKind::Name;
                n.text = nameTok.text;
                advance();
                return n;
            }
            default:
                fail(tok_.pos, "expected a value (a number, a 'text', a name, a function or '(') "
                               "but found " + describe(tok_));
        }
    }

    ExprNode parseCall(const Token& nameTok, const std::string& folded) {
        // Looked up before the arguments are read, so an unknown function is reported even if its
        // arguments are malformed too.
        const FunctionInfo* info = findFunction(folded);
        if (!info) fail(nameTok.pos, "unknown function " + nameTok.text);
        const Nest nest(*this, nameTok.pos);
        ExprNode n;
        n.kind = NodeKind::Call;
        n.position = nameTok.pos + 1;
        // Stored in capitals, as Evaluator::call compares function names exactly.
        n.text = folded;
        advance();  // the name
        const std::size_t open = tok_.pos;
        advance();  // '('
        // An empty list F() skips the loop and is left to the count check. After a comma parseOr
        // must find a value, so F(a,) fails there.
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                n.children.push_back(parseOr());
                if (tok_.kind == Tok::Comma) {
                    advance();
                    continue;
                }
                if (tok_.kind == Tok::RParen) break;
                fail(tok_.pos, "expected ',' or ')' in the arguments of " + folded +
                                   " (opened at character " + std::to_string(open + 1) +
                                   ") but found " + describe(tok_));
            }
        }
        advance();  // ')'
        const std::size_t count = n.children.size();
        if (count < info->minArgs || count > info->maxArgs) {
            std::string want;
            // Gives "at least 2" for INLIST, "3" for INRANGE and "2 to 4" for INSTRING. Only the
            // plain "1" takes the singular "argument".
            if (info->maxArgs == kAny) want = "at least " + std::to_string(info->minArgs);
            else if (info->minArgs == info->maxArgs) want = std::to_string(info->minArgs);
            else want = std::to_string(info->minArgs) + " to " + std::to_string(info->maxArgs);
            fail(nameTok.pos, folded + " takes " + want + " argument" +
                                  (want == "1" ? "" : "s") + ", not " + std::to_string(count));
        }
        return n;
    }

    // Nesting (parentheses, NOT, signs, calls) is limited so that a hostile text cannot exhaust
    // the stack of the parser, the printer or the evaluator.
    static constexpr int kMaxNesting = 200;
    // Counts one open level for as long as the object lives, so depth_ drops again on every way
    // out of a parse method. Constructs side by side do not add up: (a) + (b) reaches depth 1.
    // Level 200 is accepted and level 201 fails at its opening token.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser, std::size_t at) : p(parser) {
            if (++p.depth_ > kMaxNesting)
                p.fail(at, "the expression is nested more than " + std::to_string(kMaxNesting) +
                               " levels deep");
        }
        ~Nest() { --p.depth_; }
    };
    int depth_ = 0;

    std::string_view src_;
    std::size_t end_;
    std::string_view context_;
    std::size_t at_;  // next character to lex
    Token tok_;
};

// The higher the number, the tighter the binding. The order must mirror the chain from parseOr to
// parsePrimary, or printed text would parse to another tree. The inner default stands for the six
// comparisons, at 4, and the outer one for single values and calls, which never need parentheses.
int precedence(const ExprNode& n) {
    switch (n.kind) {
        case NodeKind::Unary: return n.unaryOp == UnaryOp::Not ? 3 : 8;
        case NodeKind::Binary:
            switch (n.binaryOp) {
                case BinaryOp::Or: return 1;
                case BinaryOp::And: return 2;
                case BinaryOp::Concat: return 5;
                case BinaryOp::Add:
                case BinaryOp::Sub: return 6;
                case BinaryOp::Mul:
                case BinaryOp::Div:
                case BinaryOp::Mod: return 7;
                default: return 4;
            }
        default: return 9;
    }
}

void printTo(const ExprNode& n, std::string& out);

void printChild(const ExprNode& child, bool parens, std::string& out) {
    if (parens) out += '(';
    printTo(child, out);
    if (parens) out += ')';
}

void printTo(const ExprNode& n, std::string& out) {
    switch (n.kind) {
        case NodeKind::Number:
        case NodeKind::Name: out += n.text; return;
        case NodeKind::Text:
            out += '\'';
            for (char c : n.text) {
                // Doubles each quote, which the lexer turns back into one.
                if (c == '\'') out += '\'';
                out += c;
            }
            out += '\'';
            return;
        case NodeKind::Sql:
            out += "SQL(";
            out += n.text;
            out += ')';
            return;
        case NodeKind::Call:
            out += foldName(n.text);
            out += '(';
            for (std::size_t i = 0; i < n.children.size(); ++i) {
                if (i) out += ", ";
                printTo(n.children[i], out);
            }
            out += ')';
            return;
        case NodeKind::Unary: {
            const int p = precedence(n);
            out += opText(n.unaryOp);
            if (n.unaryOp == UnaryOp::Not) out += ' ';
            // Only a looser operand is wrapped: NOT (a OR b) keeps its parentheses, NOT a = b
            // needs none, and --a is printed as it is.
            printChild(n.children.at(0), precedence(n.children.at(0)) < p, out);
            return;
        }
        case NodeKind::Binary: {
            // A chain of binary nodes down the left side ("a + b + c ...") is printed in a loop,
            // not by recursion: the chain may be as long as the text. Each node's left operand
            // is the node below it; the parentheses around left operands all open before the
            // leftmost operand. Left-associative; comparisons do not chain, so both their sides
            // need parentheses at equal precedence.
            std::vector<const ExprNode*> spine{&n};
            while (spine.back()->children.at(0).kind == NodeKind::Binary) spine.push_back(&spine.back()->children.at(0));
            auto leftParens = [](const ExprNode& node) {
                const int p = precedence(node);
                const ExprNode& l = node.children.at(0);
                return p == 4 ? precedence(l) <= p : precedence(l) < p;
            };
            // Outermost node first. For (a + b) * c - d the spine is -, *, +. Only * has a looser
            // left operand, so one '(' is written before a, and its ')' follows b when the loop
            // below reaches *.
            for (const ExprNode* node : spine)
                if (leftParens(*node)) out += '(';
            printTo(spine.back()->children.at(0), out);
            for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
                const ExprNode& node = **it;
                if (leftParens(node)) out += ')';
                const ExprNode& r = node.children.at(1);
                out += ' ';
                out += opText(node.binaryOp);
                out += ' ';
                // Equal precedence also needs parentheses on the right: a - (b - c) would
                // otherwise read as (a - b) - c.
                printChild(r, precedence(r) <= precedence(node), out);
            }
            return;
        }
    }
}

}  // namespace

// The base class is initialised before the members, so the message is built from source and detail
// before they are moved away. source_ keeps the full text, even where the message shortens it.
ExprError::ExprError(std::string source, std::size_t position, std::string detail,
                     std::string context)
    : kel::Error(context + " " + quoteForMessage(source) + ": at character " +
                 std::to_string(position) + ": " + detail),
      source_(std::move(source)),
      position_(position),
      detail_(std::move(detail)) {}

// Splits at the last ':', as field() does: A:B:C has the prefix A:B and the field C. Without a ':'
// the prefix is empty and the field is the whole name. Both return views into text, valid only
// while the node keeps it unchanged.
std::string_view ExprNode::prefix() const {
    const std::string_view t(text);
    const auto colon = t.rfind(':');
    return colon == std::string_view::npos ? std::string_view() : t.substr(0, colon);
}

std::string_view ExprNode::field() const {
    const std::string_view t(text);
    const auto colon = t.rfind(':');
    return colon == std::string_view::npos ? t : t.substr(colon + 1);
}

// Compares structure, not place: position is ignored. Names and functions match in any letter
// case, while numbers, texts and SQL must be spelled the same, so 1.0 and 1.00 differ.
bool ExprNode::sameAs(const ExprNode& other) const {
    if (kind != other.kind || children.size() != other.children.size()) return false;
    switch (kind) {
        case NodeKind::Name:
        case NodeKind::Call:
            if (!namesEqual(text, other.text)) return false;
            break;
        case NodeKind::Unary:
            if (unaryOp != other.unaryOp) return false;
            break;
        case NodeKind::Binary:
            if (binaryOp != other.binaryOp) return false;
            break;
        default:
            if (text != other.text) return false;
    }
    for (std::size_t i = 0; i < children.size(); ++i)
        if (!children[i].sameAs(other.children[i])) return false;
    return true;
}

ExprNode parseExpression(std::string_view source, std::string_view context) {
    return Parser(source, 0, source.size(), context).parseWhole();
}

std::string print(const ExprNode& node) {
    std::string out;
    printTo(node, out);
    return out;
}

// These spellings must stay ones the lexer accepts, since the printer writes them into text that
// is meant to be parsed again.
std::string_view opText(BinaryOp op) {
    switch (op) {
        case BinaryOp::Or: return "OR";
        case BinaryOp::And: return "AND";
        case BinaryOp::Eq: return "=";
        case BinaryOp::Ne: return "<>";
        case BinaryOp::Lt: return "<";
        case BinaryOp::Gt: return ">";
        case BinaryOp::Le: return "<=";
        case BinaryOp::Ge: return ">=";
        case BinaryOp::Concat: return "&";
        case BinaryOp::Add: return "+";
        case BinaryOp::Sub: return "-";
        case BinaryOp::Mul: return "*";
        case BinaryOp::Div: return "/";
        case BinaryOp::Mod: return "%";
    }
    return "?";
}

std::string_view opText(UnaryOp op) {
    switch (op) {
        case UnaryOp::Not: return "NOT";
        case UnaryOp::Minus: return "-";
        case UnaryOp::Plus: return "+";
    }
    return "?";
}

bool isComparison(BinaryOp op) {
    switch (op) {
        case BinaryOp::Eq:
        case BinaryOp::Ne:
        case BinaryOp::Lt:
        case BinaryOp::Gt:
        case BinaryOp::Le:
        case BinaryOp::Ge: return true;
        default: return false;
    }
}

std::vector<OrderTerm> parseOrder(std::string_view source, std::string_view context) {
    std::vector<OrderTerm> terms;
    std::size_t i = 0;
    while (i < source.size() && isBlank(source[i])) ++i;
    // A blank source is a valid, empty order. Once there is any term, an empty one is an error, as
    // in a,,b or after a trailing comma.
    if (i == source.size()) return terms;
    std::size_t start = 0;
    for (;;) {
        // Find the end of this term: a comma outside parentheses and quotes.
        std::size_t j = start;
        int depth = 0;
        while (j < source.size()) {
            const char c = source[j];
            if (c == '\'') {
                ++j;
                while (j < source.size() && source[j] != '\'') ++j;
                if (j >= source.size()) break;  // the term's parser reports the open quote
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                // A stray ')' takes depth below 0, and the test depth <= 0 still cuts at the next
                // comma. The parser of that term then reports the parenthesis.
                --depth;
            } else if (c == ',' && depth <= 0) {
                break;
            }
            ++j;
        }
        const std::size_t end = std::min(j, source.size());
        std::size_t k = start;
        while (k < end && isBlank(source[k])) ++k;
        if (k == end)
            throw ExprError(std::string(source), k + 1, "expected an order term (a name, +name or -name)",
                            std::string(context));
        OrderTerm term;
        term.position = k + 1;
        // Only the first sign is the direction, and it covers the whole term: -a + b sorts
        // descending by a + b. A second sign belongs to the key, so - -a is descending by -a.
        if (source[k] == '+' || source[k] == '-') {
            term.descending = source[k] == '-';
            ++k;
        }
        // Given the whole source with the range of the term, so that positions in the key and in
        // errors count from the start of the list.
        term.key = Parser(source, k, end, context).parseWhole();
        terms.push_back(std::move(term));
        // The scan reached the end without a comma, so this was the last term.
        if (j >= source.size()) break;
        start = j + 1;
    }
    return terms;
}

std::string printOrder(const std::vector<OrderTerm>& terms) {
    std::string out;
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i) out += ',';
        if (terms[i].descending) out += '-';
        // A key that itself starts with a sign must not read as the term's direction.
        const std::string key = print(terms[i].key);
        // An ascending key -a is printed as (-a), since a bare -a would be read back as descending
        // by a. The descending one becomes -(-a).
        const bool signed_key = !key.empty() && (key[0] == '-' || key[0] == '+');
        if (signed_key) out += '(';
        out += key;
        if (signed_key) out += ')';
    }
    return out;
}

bool namesEqual(std::string_view a, std::string_view b) { return equalsIgnoringCase(a, b); }

// Keywords and the function table are written in capitals and compared with this result, so it
// must go on folding to capitals.
std::string foldName(std::string_view name) { return upperAscii(name); }

}  // namespace kel::rt
