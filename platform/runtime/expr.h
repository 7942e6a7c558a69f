#pragma once
// The runtime's expression language, as view filters, view orders and the query wizard write it:
//
//   Form1098E:FilerID = GLO:FilterFilerID AND ((Form1098E:FormStatus = 0))
//   inrange(Form1098E:FormStatus,100,104)
//   (MagLog:FormType = 1 or MagLog:FormType = 10)and (FLR:FilerID = 7) and MagLog:Status = 'O'
//   SQL(A.TaxRecID IN(7,12,30))
//
// This header is the parser to a syntax tree, the printer back to canonical text and the parser of
// order texts. Binding names and evaluating a tree over bound values is bind.h; translating a tree
// to parameterised SQL is the dictionary layer's (it walks the public ExprNode structure below).
//
// Grammar (keywords and function names in any letter case; blanks between tokens optional):
//   expression := or
//   or         := and { OR and }
//   and        := not { AND not }
//   not        := NOT not | comparison
//   comparison := concat [ compare-op concat ]      (one comparison; chain with AND/OR)
//   compare-op := =  <>  <  >  <=  >=  =<  =>       (=< and => are spellings of <= and >=)
//   concat     := sum { & sum }                     (text concatenation)
//   sum        := product { (+ | -) product }
//   product    := unary { (* | / | %) unary }
//   unary      := - unary | + unary | primary
//   primary    := number | text | name | call | SQL(raw) | ( expression )
//   number     := digits [ . digits ] | . digits    (plain decimal; no exponent)
//   text       := ' chars '                         ('' inside a text is one quote)
//   name       := part { : part }, part := (letter|_) { letter | digit | _ }
//                 (Form1098E:FilerID, GLO:FilterFilerID, FilterSessionID)
//   call       := function ( [ expression { , expression } ] )
//
// Functions (checked at parse time: an unknown function or a wrong number of arguments is a
// syntax error at the function's name):
//   INRANGE(v, low, high)           1 when low <= v <= high, else 0
//   INLIST(v, a1, a2, ...)          the 1-based position of the first ai equal to v, else 0
//   UPPER(t), LOWER(t)              the text in capitals / small letters (ASCII)
//   CLIP(t)                         the text without trailing blanks
//   LEFT(t)                         the text left-justified (leading blanks moved to the end)
//   SUB(t, start, length)           the part of t from 1-based start, at most length characters;
//                                   a negative start counts from the end (-1 = last character)
//   INSTRING(part, t [, step [, start]])
//                                   the 1-based position where part is found in t, searching from
//                                   start (default 1) in steps of step (default 1; negative searches
//                                   backwards), else 0
//   LEN(t)                          the length of the text, trailing blanks included
//   ABS(n), INT(n)                  the absolute value / the integer part (towards zero)
//
// SQL(...) is a pass-through condition for an SQL back end: the characters between "SQL(" and its
// matching ")" (parentheses counted, quoted texts skipped) are kept verbatim and never parsed as
// this language. It cannot be evaluated in memory (bind.h refuses it).
//
// What a caller may rely on:
// - parseExpression() either answers a complete tree of the whole text or throws ExprError; it
//   never answers a partial tree, and never a "true" in place of a text it does not understand.
// - Every node carries the 1-based character position of its first character in the source text
//   (for a binary node: the position of its operator), so a later stage (name checks, SQL
//   translation) can report errors at the same place.
// - print() gives canonical text that parses back to an equal tree.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/error.h"

namespace kel::rt {

// A syntax error (or a later error tied to a place in an expression: unknown name, a text where a
// number is needed). what() reads: <context> "<source>": at character <position>: <detail>.
class ExprError : public kel::Error {
public:
    ExprError(std::string source, std::size_t position, std::string detail,
              std::string context = "expression");

    const std::string& source() const noexcept { return source_; }
    // 1-based character position in source(); source().size() + 1 means "at the end".
    std::size_t position() const noexcept { return position_; }
    // What was expected or what is wrong, e.g. "expected ')'".
    const std::string& detail() const noexcept { return detail_; }

private:
    std::string source_;
    std::size_t position_;
    std::string detail_;
};

enum class NodeKind {
    Number,  // text: the digits as written ("10", "1.50")
    Text,    // text: the value, quotes removed and '' turned into '
    Name,    // text: the name as written ("Form1098E:FilerID"); compare names case-insensitively
    Unary,   // unaryOp; children: the operand
    Binary,  // binaryOp; children: left, right
    Call,    // text: the function name in capitals ("INRANGE"); children: the arguments
    Sql,     // text: the raw condition between "SQL(" and its ")"
};

enum class UnaryOp { Not, Minus, Plus };

enum class BinaryOp {
    Or, And,
    Eq, Ne, Lt, Gt, Le, Ge,   // "=<" parses as Le, "=>" as Ge
    Concat,                   // &
    Add, Sub, Mul, Div, Mod,
};

struct ExprNode {
    NodeKind kind = NodeKind::Number;
    std::size_t position = 1;          // 1-based, see above
    std::string text;                  // meaning per kind, see NodeKind
    UnaryOp unaryOp = UnaryOp::Not;   // Unary only
    BinaryOp binaryOp = BinaryOp::Or; // Binary only
    std::vector<ExprNode> children;

    // For a Name: the part before the last colon ("Form1098E") or "" for a plain name, and the
    // part after it ("FilerID").
    std::string_view prefix() const;
    std::string_view field() const;

    // Structural equality (kind, text, operators, children); positions are not compared.
    bool sameAs(const ExprNode& other) const;
};

// Parses a whole filter text. A blank text is an error (an empty view filter means "no filter":
// test for that before parsing). `context` names the input in error messages ("view filter",
// "order", "query").
ExprNode parseExpression(std::string_view source, std::string_view context = "expression");

// Canonical text of a tree: keywords and function names in capitals, one blank around binary
// operators, "<=" and ">=" for both spellings, parentheses only where precedence needs them,
// texts quoted with '' for a quote. Parses back to a tree sameAs() the input.
std::string print(const ExprNode& node);

// The spelling print() uses for an operator ("AND", "<=", "&").
std::string_view opText(BinaryOp op);
std::string_view opText(UnaryOp op);

// True for Eq..Ge.
bool isComparison(BinaryOp op);

// One term of an order text "MagLog:FormType,FLR:TIN,-FLR:PCode": a leading "+" (ascending, the
// default) or "-" (descending) and an expression, usually a Name ("+FLR:FilerID").
struct OrderTerm {
    ExprNode key;
    bool descending = false;
    std::size_t position = 1;  // 1-based position of the term (its sign, if any) in the order text
};

// Parses an order text: terms separated by commas at the top level. A blank text answers no
// terms (key order). An empty term (",,"), a trailing comma or a term that does not parse is an
// ExprError at its position.
std::vector<OrderTerm> parseOrder(std::string_view source, std::string_view context = "order");

// Canonical text of an order: terms joined by ",", descending terms with a leading "-".
std::string printOrder(const std::vector<OrderTerm>& terms);

// Names compare without regard to letter case everywhere in the runtime (ASCII).
bool namesEqual(std::string_view a, std::string_view b);
std::string foldName(std::string_view name);  // capitals; the key form of a name

}  // namespace kel::rt
