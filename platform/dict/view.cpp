// Views: a table (A), optionally joined (B), with a filter in the runtime's expression language
// translated to parameterised SQL, and an order text.
#include <atomic>
#include <cstring>
#include <optional>

#include "platform/dict/backend.h"
#include "platform/dict/dict.h"
#include "platform/dict/dict_internal.h"
#include "platform/runtime/bind.h"
#include "platform/runtime/expr.h"

namespace kel::dict {

using internal::upper;

namespace {

internal::Connection& conn() { return Database::current().conn(); }
std::string quoteId(std::string_view name) { return conn().quoteId(name); }

// One ? mark of the translated statement.
struct Param {
    enum Kind { Literal, Bound, SqlClause } kind = Literal;
    Value literal;          // Literal
    std::string text;       // Literal number text / Bound name
    bool number = false;    // Literal: a number (scaled by `scale`)
    int scale = 0;          // places of the amount column it is compared with
    bool numberColumn = false;  // compared with a numeric column: a text is read as a number
    std::size_t sqlIndex = 0;  // SqlClause: index into the view's SQL parameters
};

// What an equality of a field with a number adds so that it is never NULL (columnEquals).
constexpr const char* kNotNull = " IS NOT NULL";

struct Side {
    const TableDef* def = nullptr;
    std::string alias;
};

struct Translator {
    Side a, b;
    std::string source;
    std::vector<Param>* params;
    std::size_t sqlCount = 0;

    [[noreturn]] void fail(std::size_t pos, const std::string& what) const {
        throw rt::ExprError(source, pos, what, "view filter");
    }

    // The column a name stands for, or nullptr when it is no field of A or B.
    const ColumnDef* column(const rt::ExprNode& n, std::string& sql) const {
        std::string pre = upper(n.prefix());
        for (const Side* s : {&a, &b}) {
            if (!s->def) continue;
            bool mine = !pre.empty() && (pre == upper(s->def->prefix) || pre == upper(s->def->name));
            if (!mine && !pre.empty()) continue;
            if (pre.empty() && s == &b) continue;  // plain names address the main table only
            const ColumnDef* c = s->def->column(n.field());
            if (!c) {
                if (mine) fail(n.position, "no field " + std::string(n.field()) + " in table " + s->def->name);
                return nullptr;
            }
            sql = s->alias + "." + quoteId(c->name);
            return c;
        }
        return nullptr;
    }

    // The places of the amount an expression stands for (0: not an amount). An amount keeps its
    // scale through signs, ABS and sums, so `Box1Amt + Box2Amt >= 600` compares in dollars.
    int scaleOf(const rt::ExprNode& n) const {
        using K = rt::NodeKind;
        switch (n.kind) {
        case K::Name: {
            if (!n.prefix().empty() || !rt::threadBindings().isBound(n.text)) {
                std::string ignored;
                const ColumnDef* c = column(n, ignored);
                return c && c->kind == ColumnDef::Kind::Amount ? c->places : 0;
            }
            return 0;
        }
        case K::Unary:
            return n.unaryOp == rt::UnaryOp::Not ? 0 : scaleOf(n.children[0]);
        case K::Binary:
            if (n.binaryOp == rt::BinaryOp::Add || n.binaryOp == rt::BinaryOp::Sub ||
                n.binaryOp == rt::BinaryOp::Mul || n.binaryOp == rt::BinaryOp::Div ||
                n.binaryOp == rt::BinaryOp::Mod)
                return std::max(scaleOf(n.children[0]), scaleOf(n.children[1]));
            return 0;
        case K::Call:
            return n.text == "ABS" || n.text == "INT" ? scaleOf(n.children[0]) : 0;
        default:
            return 0;
        }
    }

    // A field never written is NULL in the table but 0 or blank in the record buffer the runtime
    // filters; the filter reads it as the buffer would, so no form drops out of a selection (and
    // NOT, <> and = 0 keep their meaning). The primary column is never NULL.
    // The blank of a text is a parameter like every other text of the filter.
    std::string valueOf(const rt::ExprNode& n, const ColumnDef& c, const std::string& sql) {
        std::string pre = upper(n.prefix());
        const Side* s = &a;
        if (b.def && !pre.empty() && pre != upper(a.def->prefix) && pre != upper(a.def->name)) s = &b;
        if (c.name == s->def->primaryColumn) return sql;
        if (c.kind != ColumnDef::Kind::Text) return "COALESCE(" + sql + ", 0)";
        Param blank;
        blank.literal = std::string();
        return "COALESCE(" + sql + ", " + mark(blank) + ")";
    }

    // An operand of a comparison: texts compare ignoring trailing blanks. Stored texts have none
    // and bound texts are sent without them; a text written in the filter loses them here, and a
    // text the filter builds (a concatenation, a SUB) is trimmed by SQL.
    std::string compared(const rt::ExprNode& n, int scale) {
        if (n.kind == rt::NodeKind::Text) {
            rt::ExprNode t = n;
            while (!t.text.empty() && t.text.back() == ' ') t.text.pop_back();
            return tr(t, scale);
        }
        std::string sql = tr(n, scale);
        bool built = (n.kind == rt::NodeKind::Binary && n.binaryOp == rt::BinaryOp::Concat) ||
                     (n.kind == rt::NodeKind::Call && n.text == "SUB");
        return built ? "rtrim(" + sql + ")" : sql;
    }

    // A condition: comparisons, NOT, AND/OR, INRANGE/INLIST and SQL(...) clauses are conditions
    // already; any other value is true when it is not zero.
    std::string cond(const rt::ExprNode& n) {
        using K = rt::NodeKind;
        bool condition = (n.kind == K::Binary && (rt::isComparison(n.binaryOp) || n.binaryOp == rt::BinaryOp::And ||
                                                  n.binaryOp == rt::BinaryOp::Or)) ||
                         (n.kind == K::Unary && n.unaryOp == rt::UnaryOp::Not) ||
                         (n.kind == K::Call && (n.text == "INRANGE" || n.text == "INLIST")) || n.kind == K::Sql;
        return condition ? tr(n) : conn().truth(tr(n));
    }

    // A field of the view holding numbers (not a text).
    bool numberColumn(const rt::ExprNode& n) const {
        if (n.kind != rt::NodeKind::Name || (n.prefix().empty() && rt::threadBindings().isBound(n.text))) return false;
        std::string ignored;
        const ColumnDef* c = column(n, ignored);
        return c && c->kind != ColumnDef::Kind::Text;
    }
    // The text marks a plain operand pushed from `first` on are compared with a numeric field.
    void markNumberColumn(const rt::ExprNode& n, std::size_t first) {
        if (n.kind != rt::NodeKind::Name && n.kind != rt::NodeKind::Text) return;
        for (std::size_t k = first; k < params->size(); ++k) (*params)[k].numberColumn = true;
    }

    std::string mark(Param p) {
        params->push_back(std::move(p));
        return "?";
    }

    // A chain of one logical operator ("a or b or c ..." as the parser nests it) becomes one
    // flat list, so a filter of many terms does not nest its SQL as deep as it has terms (which
    // the SQL parser refuses). In an OR chain, comparisons of one column with one value each
    // ("FLR:FilerID = 7 or FLR:FilerID = 9") become that column's IN list; the values stay bound.
    std::string logicalChain(const rt::ExprNode& n) {
        const rt::BinaryOp op = n.binaryOp;
        std::vector<const rt::ExprNode*> operands;
        std::vector<const rt::ExprNode*> pending{&n};
        while (!pending.empty()) {  // depth-first, left to right: the ? marks keep the text's order
            const rt::ExprNode* e = pending.back();
            pending.pop_back();
            if (e->kind == rt::NodeKind::Binary && e->binaryOp == op) {
                pending.push_back(&e->children[1]);
                pending.push_back(&e->children[0]);
            } else {
                operands.push_back(e);
            }
        }
        std::vector<std::string> parts;
        for (const rt::ExprNode* e : operands) parts.push_back(cond(*e));
        const char* joiner = op == rt::BinaryOp::And ? " AND " : " OR ";
        std::string out;
        if (op == rt::BinaryOp::Or) {
            // "(<column> = ?)", or "(<column> = ? AND <column> IS NOT NULL)" (columnEquals), with
            // no mark in <column>: gather the runs of one column and form.
            auto columnOf = [](const std::string& p) -> std::string {
                static const std::string tail = " = ?)";
                static const std::string notNullTail = std::string(kNotNull) + ")";
                auto ends = [&p](const std::string& t) { return p.size() > t.size() + 1 && p.compare(p.size() - t.size(), t.size(), t) == 0; };
                if (p.front() != '(') return {};
                std::string c;
                if (ends(notNullTail)) {
                    const std::size_t eq = p.find(" = ? AND ");
                    if (eq == std::string::npos) return {};
                    c = p.substr(1, eq - 1);
                    if (p.compare(eq + 9, std::string::npos, c + notNullTail) != 0) return {};
                    c += kNotNull;  // the form is part of what a run shares
                } else if (ends(tail)) {
                    c = p.substr(1, p.size() - tail.size() - 1);
                } else {
                    return {};
                }
                return c.find('?') == std::string::npos && c.find('(') == c.rfind('(') ? c : std::string();
            };
            for (std::size_t i = 0; i < parts.size();) {
                std::string column = columnOf(parts[i]);
                std::size_t j = i + 1;
                while (!column.empty() && j < parts.size() && columnOf(parts[j]) == column) ++j;
                if (!out.empty()) out += joiner;
                if (j - i > 1) {
                    std::string marks;
                    for (std::size_t k = i; k < j; ++k) marks += (k > i ? ", ?" : "?");
                    const std::size_t notNull = column.rfind(kNotNull);
                    if (notNull != std::string::npos && notNull + std::strlen(kNotNull) == column.size()) {
                        const std::string bare = column.substr(0, notNull);
                        out += "(" + bare + " IN (" + marks + ") AND " + column + ")";
                    } else {
                        out += "(" + column + " IN (" + marks + "))";
                    }
                } else {
                    out += parts[i];
                }
                i = j;
            }
        } else {
            for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? joiner : "") + parts[i];
        }
        return "(" + out + ")";
    }

    // The SQL of an expression; `scale` is the places of the amount it is compared with or added
    // to (0: none), so a number written in dollars meets the column's scaled integers.
    std::string tr(const rt::ExprNode& n, int scale = 0) {
        using K = rt::NodeKind;
        switch (n.kind) {
        case K::Number: return number(n.text, scale);
        case K::Text: return text(n.text, scale);
        case K::Name: return name(n, scale);
        case K::Unary:
            if (n.unaryOp == rt::UnaryOp::Not) return "(NOT " + cond(n.children[0]) + ")";
            if (n.unaryOp == rt::UnaryOp::Minus) return "(-" + tr(n.children[0], scale) + ")";
            return tr(n.children[0], scale);
        case K::Binary: return binary(n);
        case K::Call: return call(n, scale);
        case K::Sql: return sqlClause(n.text);
        }
        fail(n.position, "expression without an SQL form");
    }

    std::string number(const std::string& digits, int scale) {
        Param p;
        p.number = true;
        p.text = digits;
        p.scale = scale;
        return mark(p);
    }

    // Kept as written: inside a concatenation its blanks count ('Pat' & ' ' & 'Chen'). Only a
    // comparison drops trailing blanks (compared()).
    std::string text(const std::string& t, int scale) {
        if (scale) {
            // The runtime compares a number with a text by value: '250.50' is an amount here.
            if (auto d = rt::ExprValue(t).toNumber()) return number(d->toString(), scale);
        }
        Param p;
        p.literal = t;
        return mark(p);
    }

    // A field of the view, else a name the thread has bound.
    std::string name(const rt::ExprNode& n, int scale) {
        const bool prefixed = !n.prefix().empty();
        std::string sql;
        const ColumnDef* c = nullptr;
        if (prefixed || !rt::threadBindings().isBound(n.text)) c = column(n, sql);
        if (c) return valueOf(n, *c, sql);
        if (!rt::threadBindings().isBound(n.text))
            fail(n.position, "unknown name " + n.text + " (neither a field of the view nor a bound name)");
        Param p;
        p.kind = Param::Bound;
        p.text = n.text;
        p.scale = scale;
        return mark(p);
    }

    static const char* sqlOperator(rt::BinaryOp op) {
        using B = rt::BinaryOp;
        switch (op) {
        case B::Eq: return " = ";
        case B::Ne: return " <> ";
        case B::Lt: return " < ";
        case B::Gt: return " > ";
        case B::Le: return " <= ";
        case B::Ge: return " >= ";
        case B::Add: return " + ";
        case B::Sub: return " - ";
        case B::Mul: return " * ";
        case B::Div: return " / ";
        case B::Mod: return " % ";
        default: return nullptr;
        }
    }

    // Every ? is pushed in the order it appears in the text: operands are translated one
    // statement at a time, never inside one expression whose order C++ leaves open.
    std::string binary(const rt::ExprNode& n) {
        using B = rt::BinaryOp;
        const auto& l = n.children[0];
        const auto& r = n.children[1];
        if (n.binaryOp == B::And || n.binaryOp == B::Or) return logicalChain(n);
        if (n.binaryOp == B::Concat) {
            std::string ls = tr(l);
            std::string rs = tr(r);
            return "(" + ls + " || " + rs + ")";
        }
        int s = std::max(scaleOf(l), scaleOf(r));
        if (n.binaryOp == B::Mul || n.binaryOp == B::Div || n.binaryOp == B::Mod) {
            if (s) fail(n.position, "multiplying or dividing an amount has no exact SQL form");
        }
        const char* op = sqlOperator(n.binaryOp);
        if (!op) fail(n.position, "operator without an SQL form");
        if (n.binaryOp == B::Eq) {
            if (std::optional<std::string> e = columnEquals(l, r)) return *e;
            if (std::optional<std::string> e = columnEquals(r, l)) return *e;
        }
        if (rt::isComparison(n.binaryOp)) {
            std::size_t first = params->size();
            std::string ls = compared(l, s);
            if (numberColumn(r)) markNumberColumn(l, first);
            first = params->size();
            std::string rs = compared(r, s);
            if (numberColumn(l)) markNumberColumn(r, first);
            return "(" + ls + op + rs + ")";
        }
        std::string ls = tr(l, s);
        std::string rs = tr(r, s);
        return "(" + ls + op + rs + ")";
    }

    // A numeric field of the view compared with a number written in the filter
    // ("Form1098E:UpLogID = 4711"): the field stands alone, so an index on it can find the rows.
    // The number is known here: a field never written (NULL) equals 0 only, as the record buffer
    // reads it, so 0 also takes the NULLs and any other number only itself. Other equalities keep
    // the field inside COALESCE (valueOf).
    std::optional<std::string> columnEquals(const rt::ExprNode& field, const rt::ExprNode& value) {
        if (field.kind != rt::NodeKind::Name || value.kind != rt::NodeKind::Number) return std::nullopt;
        if (field.prefix().empty() && rt::threadBindings().isBound(field.text)) return std::nullopt;
        std::string sql;
        const ColumnDef* c = column(field, sql);
        if (!c || c->kind == ColumnDef::Kind::Text) return std::nullopt;
        const std::string mark = number(value.text, scaleOf(field));
        // Never NULL either way, so NOT keeps its meaning.
        if (!rt::Decimal::parse(value.text).isZero()) return "(" + sql + " = " + mark + " AND " + sql + kNotNull + ")";
        return "(" + sql + " = " + mark + " OR " + sql + " IS NULL)";
    }

    // The runtime's functions that have an SQL form; any other is refused.
    std::string call(const rt::ExprNode& n, int scale) {
        const auto& c = n.children;
        const std::string& f = n.text;
        if (f == "INRANGE") {
            int s = scaleOf(c[0]);
            std::string v = compared(c[0], 0);
            std::string lo = compared(c[1], s);
            std::string hi = compared(c[2], s);
            return "(" + v + " BETWEEN " + lo + " AND " + hi + ")";
        }
        if (f == "INLIST") {
            int s = scaleOf(c[0]);
            std::string out = "(";
            out += compared(c[0], 0);
            out += " IN (";
            for (std::size_t i = 1; i < c.size(); ++i) {
                if (i > 1) out += ", ";
                out += compared(c[i], s);
            }
            return out + "))";
        }
        if (f == "UPPER") return "upper(" + tr(c[0]) + ")";
        if (f == "LOWER") return "lower(" + tr(c[0]) + ")";
        if (f == "CLIP") return "rtrim(" + tr(c[0]) + ", ' ')";
        if (f == "LEFT") return "ltrim(" + tr(c[0]) + ", ' ')";
        if (f == "LEN") return "length(" + tr(c[0]) + ")";
        if (f == "SUB") {
            std::string t = tr(c[0]);
            std::string from = tr(c[1]);
            std::string len = tr(c[2]);
            return "substr(" + t + ", " + from + ", " + len + ")";
        }
        if (f == "INSTRING" && c.size() == 2) {
            std::string part = tr(c[0]);
            std::string whole = tr(c[1]);
            return "(instr(" + whole + ", " + part + "))";
        }
        if (f == "ABS") return "abs(" + tr(c[0], scale) + ")";
        if (f == "INT" && scaleOf(c[0]) == 0) return "CAST(" + tr(c[0]) + " AS INTEGER)";
        fail(n.position, "function " + f + " has no SQL form in a view filter");
    }

    // Passed through; its ? marks (outside quotes) take the view's SQL parameters in order.
    std::string sqlClause(const std::string& raw) {
        char quote = 0;
        for (char ch : raw) {
            if (quote) {
                if (ch == quote) quote = 0;
            } else if (ch == '\'' || ch == '"') {
                quote = ch;
            } else if (ch == '?') {
                Param p;
                p.kind = Param::SqlClause;
                p.sqlIndex = sqlCount++;
                params->push_back(p);
            }
        }
        return "(" + raw + ")";
    }
};

Value numberValue(const rt::Decimal& d, int scale, const std::string& what) {
    rt::Decimal scaled = d * rt::Decimal::fromScaled(1, 0);
    for (int i = 0; i < scale; ++i) scaled = scaled * 10;
    if (scaled.round(0) == scaled) return scaled.round(0).toInt64();
    if (scale) throw DictError(what + ": " + d.toString() + " has more places than the amount it is compared with");
    return scaled.toReal();
}

}  // namespace

namespace {
std::atomic<std::uint64_t> gUnreadLoads{0};
std::atomic<bool> gEveryFieldRead{false};

// The fields of a table a view left out, read by the row's primary column when a reader asks for
// one of them after all (Record::markUnread).
class UnreadLoader final : public Record::UnreadFields {
public:
    UnreadLoader(const TableDef* table, std::vector<std::size_t> fields)
        : Record::UnreadFields(std::move(fields)), table_(table) {}

    std::vector<Value> load(const Record& rec, const std::vector<std::size_t>& fields) const override {
        const TableDef& t = *table_;
        const std::string what = "view of " + t.name;
        const int key = rec.find(t.primaryColumn);
        if (key < 0) throw DictError(what + ": the record holds no " + t.primaryColumn + " to read its other fields by");
        const Value id = rec.value(static_cast<std::size_t>(key));
        ++gUnreadLoads;
        // No row (the joined side of a form without one): every field is NULL, as read.
        if (std::holds_alternative<std::monostate>(id)) return std::vector<Value>(fields.size());
        std::string sql = "SELECT ";
        for (std::size_t j = 0; j < fields.size(); ++j)
            sql += (j ? ", " : "") + quoteId(t.columns.at(fields[j]).name);
        sql += " FROM " + conn().table(t) + " WHERE " + quoteId(t.primaryColumn) + " = ?";
        int code = kNoError;
        std::unique_ptr<internal::Rows> rows = conn().query(conn().rewrite(sql), {{id, 0}}, what, code);
        if (!rows || code != kNoError) throw DictError(what + ": the fields not read could not be read: " + lastError().driverMessage);
        const int rc = rows->next();
        const std::string row = std::holds_alternative<std::int64_t>(id) ? std::to_string(std::get<std::int64_t>(id)) : "?";
        if (rc == kRecordNotAvailable)
            throw DictError(what + ": row " + row + " is gone: the fields not read cannot be read");
        if (rc != kNoError) throw DictError(what + ": row " + row + ": " + lastError().driverMessage);
        Record read(rec.layout(), rec.prefix());
        if (internal::readFields(*rows, 0, read, fields, table_) != kNoError) throw DictError(what + ": " + lastError().driverMessage);
        std::vector<Value> out;
        out.reserve(fields.size());
        for (std::size_t i : fields) out.push_back(std::move(read.slot(i)));
        return out;
    }

private:
    const TableDef* table_;
};
}  // namespace

std::uint64_t unreadFieldLoads() { return gUnreadLoads.load(); }
void setEveryFieldRead(bool on) { gEveryFieldRead = on; }

// A text compared with a numeric field: its number, or NULL (equal to no row) when it holds none.
internal::Bound asNumber(const std::string& text, int scale, const std::string& what) {
    if (auto n = rt::ExprValue(text).toNumber()) return {numberValue(*n, scale, what), scale};
    return {std::monostate{}, 0};
}

struct View::Impl {
    Side a, b;
    Join join = Join::None;
    std::string lookupColumn;
    std::string keyOrder;    // ORDER BY text of the key
    std::string filterSql;   // "" = none
    std::string filterText;
    std::vector<Param> params;
    std::string orderSql;
    std::vector<Value> sqlParams;
    bool walkMain = false;
    // setFieldsRead: the fields of each side read (positions in its table's columns) and how
    // the others are read when asked for; no field read: every field.
    struct FieldsRead {
        std::vector<std::size_t> fields;
        std::shared_ptr<const Record::UnreadFields> unread;
    } aRead, bRead;
    // What open() read: setFieldsRead's choice, or every field (setEveryFieldRead).
    FieldsRead aOpened, bOpened;
    const FieldsRead& readOf(const Side& side) const {
        static const FieldsRead every;
        if (gEveryFieldRead) return every;
        return &side == &a ? aRead : bRead;
    }
    bool readAhead = false;
    std::unique_ptr<internal::Rows> rows;
    // The files next() reads rows into, found once for this thread's set of files.
    File* fileA = nullptr;
    File* fileB = nullptr;
    std::uint64_t filesGeneration = 0;
    internal::RecordsAhead* recordsAhead = nullptr;  // rows' records read ahead (readAhead)

    void findFiles() {
        if (!fileA || filesGeneration != internal::threadFilesGeneration()) {
            fileA = &file(a.def->name);
            fileB = b.def ? &file(b.def->name) : nullptr;
            filesGeneration = internal::threadFilesGeneration();
        }
    }

    std::string statement() const {
        std::string s = "SELECT A." + conn().rowOrder(*a.def);
        auto list = [&s](const Side& side, const FieldsRead& chosen) {
            if (chosen.fields.empty())
                for (auto& c : side.def->columns) s += ", " + side.alias + "." + quoteId(c.name);
            else
                for (std::size_t i : chosen.fields) s += ", " + side.alias + "." + quoteId(side.def->columns[i].name);
        };
        list(a, readOf(a));
        if (b.def) list(b, readOf(b));
        s += " FROM " + conn().table(*a.def) + " AS A";
        if (join == Join::Transactions)
            s += " " + std::string(walkMain ? conn().joinInOrder() : "LEFT JOIN") + " " + conn().table(*b.def) + " AS B ON B." + quoteId("ParentTaxRecID") + " = A." + quoteId(a.def->primaryColumn);
        else if (join == Join::Lookup || join == Join::OuterLookup)
            s += std::string(join == Join::Lookup ? " INNER" : " LEFT") + " JOIN " + conn().table(*b.def) + " AS B ON B." + quoteId(lookupColumn) + " = A." + quoteId(lookupColumn);
        if (!filterSql.empty()) s += " WHERE " + filterSql;
        s += " ORDER BY " + (orderSql.empty() ? keyOrder : orderSql);
        return s;
    }

    // The values of the ? marks; a number compared with an amount is scaled to its places.
    std::vector<internal::Bound> values() const {
        std::vector<internal::Bound> out;
        const std::string what = "view filter \"" + filterText + "\"";
        for (auto& p : params) {
            switch (p.kind) {
            case Param::Literal:
                if (p.number) out.push_back({numberValue(rt::Decimal::parse(p.text), p.scale, what), p.scale});
                else if (p.numberColumn) out.push_back(asNumber(std::get<std::string>(p.literal), p.scale, what));
                else out.push_back({p.literal, 0});
                break;
            case Param::Bound: {
                auto v = rt::threadBindings().resolve(p.text);
                if (!v) throw DictError(what + ": the name " + p.text + " is no longer bound");
                if (v->isNumber()) out.push_back({numberValue(v->number(), p.scale, what), p.scale});
                else if (auto n = p.scale ? v->toNumber() : std::nullopt) {
                    // A text holding an amount ("250.50") is compared in cents like a number.
                    out.push_back({numberValue(*n, p.scale, what), p.scale});
                } else if (p.numberColumn) {
                    out.push_back(asNumber(v->text(), p.scale, what));
                } else {
                    std::string t = v->text();
                    while (!t.empty() && t.back() == ' ') t.pop_back();
                    out.push_back({t, 0});
                }
                break;
            }
            case Param::SqlClause:
                if (p.sqlIndex >= sqlParams.size())
                    throw DictError(what + ": the SQL clause has more ? marks than values were given");
                out.push_back({sqlParams[p.sqlIndex], 0});
                break;
            }
        }
        return out;
    }
};

namespace {
const TableDef& tableOrThrow(std::string_view name) {
    const TableDef* t = Database::current().table(name);
    if (!t) throw DictError("view: no table \"" + std::string(name) + "\" in the dictionary");
    return *t;
}
}  // namespace

View::View(std::string_view mainTable, std::string_view key) : View(mainTable, {}, Join::None, {}, key) {}

View::View(std::string_view mainTable, std::string_view joinedTable, Join join, std::string_view lookupColumn,
           std::string_view key)
    : impl_(std::make_unique<Impl>()) {
    impl_->a = {&tableOrThrow(mainTable), "A"};
    impl_->join = join;
    if (join != Join::None) {
        impl_->b = {&tableOrThrow(joinedTable), "B"};
        if (join == Join::Transactions && (!impl_->b.def->column("ParentTaxRecID") || impl_->a.def->primaryColumn.empty()))
            throw DictError("view: " + impl_->b.def->name + " is not a transaction table of " + impl_->a.def->name);
        if (join == Join::Lookup || join == Join::OuterLookup) {
            if (!impl_->a.def->column(lookupColumn) || !impl_->b.def->column(lookupColumn))
                throw DictError("view: no column \"" + std::string(lookupColumn) + "\" in both " + impl_->a.def->name +
                                " and " + impl_->b.def->name);
            impl_->lookupColumn = impl_->a.def->column(lookupColumn)->name;
        }
    }
    std::string order;
    if (!key.empty()) {
        const KeyDef* k = impl_->a.def->key(key);
        if (!k) throw DictError("view: table " + impl_->a.def->name + " has no key \"" + std::string(key) + "\"");
        for (auto& c : k->columns) order += conn().orderTerm("A." + quoteId(c), false) + ", ";
    }
    order += "A." + conn().rowOrder(*impl_->a.def);
    if (impl_->b.def) order += ", B." + conn().rowOrder(*impl_->b.def);
    impl_->keyOrder = order;
}

View::~View() = default;

void View::setFilter(std::string_view filter) {
    try {
        setFilterText(filter);
    } catch (const DictError& e) {
        refused("filter", e.what());
        throw;
    }
}

void View::setOrder(std::string_view order) {
    try {
        setOrderText(order);
    } catch (const DictError& e) {
        refused("order", e.what());
        throw;
    }
}

// The reason a filter or order was refused is this thread's last error, as warning 36 shows it.
void View::refused(std::string_view what, std::string_view why) {
    clearError();
    internal::setError(kDriverError, "File System Error", "",
                       "the " + std::string(what) + " of the view of " + impl_->a.def->name + ": " + std::string(why));
}

void View::setFilterText(std::string_view filter) {
    std::string_view t = filter;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\0')) t.remove_suffix(1);
    if (t.find_first_not_of(' ') == std::string_view::npos) {
        impl_->filterSql.clear();
        impl_->params.clear();
        impl_->filterText.clear();
        return;
    }
    std::vector<Param> params;
    Translator tr{impl_->a, impl_->b, std::string(t), &params};
    std::string sql;
    try {
        rt::ExprNode tree = rt::parseExpression(t, "view filter");
        sql = tr.cond(tree);
    } catch (const rt::ExprError& e) {
        throw DictError(e.what());
    }
    impl_->filterSql = sql;
    impl_->params = std::move(params);
    impl_->filterText = std::string(t);
}

void View::setOrderText(std::string_view order) {
    std::vector<rt::OrderTerm> terms;
    try {
        terms = rt::parseOrder(order, "view order");
    } catch (const rt::ExprError& e) {
        throw DictError(e.what());
    }
    std::string out;
    std::vector<Param> dummy;
    Translator tr{impl_->a, impl_->b, std::string(order), &dummy};
    for (auto& term : terms) {
        std::string col;
        try {
            if (term.key.kind != rt::NodeKind::Name || !tr.column(term.key, col))
                throw rt::ExprError(std::string(order), term.position, "not a field of the view", "view order");
        } catch (const rt::ExprError& e) {
            throw DictError(e.what());
        }
        out += conn().orderTerm(col, term.descending) + ", ";
    }
    impl_->orderSql = out.empty() ? std::string()
                                  : out + "A." + conn().rowOrder(*impl_->a.def) +
                                        (impl_->b.def ? ", B." + conn().rowOrder(*impl_->b.def) : std::string());
}

void View::setSqlParams(std::vector<Value> params) { impl_->sqlParams = std::move(params); }
void View::setWalkMainTable(bool on) { impl_->walkMain = on; }
void View::setReadAhead(bool on) { impl_->readAhead = on; }

void View::setFieldsRead(const std::vector<std::string>& aFields, const std::vector<std::string>& bFields) {
    auto chosen = [](const Side& side, const std::vector<std::string>& names) {
        Impl::FieldsRead out;
        const TableDef& t = *side.def;
        std::vector<bool> read(t.columns.size(), false);
        auto add = [&](std::string_view name) {
            const ColumnDef* c = t.column(name);
            if (!c) throw DictError("view: no field " + std::string(name) + " in table " + t.name);
            const auto at = static_cast<std::size_t>(c - t.columns.data());
            if (read[at]) return;
            read[at] = true;
            out.fields.push_back(at);
        };
        if (!t.primaryColumn.empty()) add(t.primaryColumn);
        for (const std::string& n : names) add(n);
        std::vector<std::size_t> unread;
        for (std::size_t i = 0; i < read.size(); ++i)
            if (!read[i]) unread.push_back(i);
        if (!unread.empty()) out.unread = std::make_shared<const UnreadLoader>(&t, std::move(unread));
        return out;
    };
    Impl::FieldsRead a = chosen(impl_->a, aFields);
    Impl::FieldsRead b = impl_->b.def ? chosen(impl_->b, bFields) : Impl::FieldsRead{};
    impl_->aRead = std::move(a);
    impl_->bRead = std::move(b);
}

std::string View::sqlText() const { return impl_->statement(); }
std::vector<Value> View::sqlParams() const {
    std::vector<Value> out;
    for (auto& b : impl_->values()) out.push_back(b.value);
    return out;
}

int View::open() {
    clearError();
    close();
    std::string q = conn().rewrite(impl_->statement());
    auto values = impl_->values();
    int code = kNoError;
    impl_->aOpened = impl_->readOf(impl_->a);
    impl_->bOpened = impl_->b.def ? impl_->readOf(impl_->b) : Impl::FieldsRead{};
    impl_->rows = conn().query(q, values, "view of " + impl_->a.def->name, code);
    impl_->recordsAhead = nullptr;
    if (impl_->rows && impl_->readAhead && conn().rowsReadOnAnotherThread()) {
        // A view of one table reads its records ahead too (the fields it reads); another one
        // its rows.
        const Record* shape = nullptr;
        if (!impl_->b.def) {
            impl_->findFiles();
            shape = &impl_->fileA->record();
        }
        impl_->rows = internal::readAhead(std::move(impl_->rows), shape, 1, impl_->a.def,
                                          impl_->aOpened.fields.empty() ? nullptr : &impl_->aOpened.fields);
        if (shape) impl_->recordsAhead = dynamic_cast<internal::RecordsAhead*>(impl_->rows.get());
    }
    return code;
}

int View::next() {
    clearError();
    if (!impl_->rows) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    int rc = impl_->rows->next();
    if (rc == kNoError) {
        Database::current();  // a new connection text replaces this thread's files
        impl_->findFiles();
        auto readSide = [this](int first, Record& rec, const Side& side, const Impl::FieldsRead& chosen) {
            if (chosen.fields.empty()) return internal::readRow(*impl_->rows, first, rec, side.def);
            return internal::readFields(*impl_->rows, first, rec, chosen.fields, side.def);
        };
        Record& recA = impl_->fileA->record();
        int read = impl_->recordsAhead ? impl_->recordsAhead->takeRecord(recA) : readSide(1, recA, impl_->a, impl_->aOpened);
        // The fields not read are marked so for this row: a reader asking for one loads them.
        recA.markUnread(impl_->aOpened.unread);
        if (read == kNoError && impl_->fileB) {
            const std::size_t aCount = impl_->aOpened.fields.empty() ? impl_->a.def->columns.size() : impl_->aOpened.fields.size();
            Record& recB = impl_->fileB->record();
            read = readSide(1 + static_cast<int>(aCount), recB, impl_->b, impl_->bOpened);
            recB.markUnread(impl_->bOpened.unread);
        }
        if (read == kNoError) return kNoError;
        close();
        return read;
    }
    if (rc == kRecordNotAvailable) {
        internal::setError(kRecordNotAvailable, "Record Not Available");
        return kRecordNotAvailable;
    }
    close();
    return rc;
}

void View::close() {
    impl_->recordsAhead = nullptr;
    impl_->rows.reset();
}

bool View::isOpen() const { return impl_->rows != nullptr; }

}  // namespace kel::dict
