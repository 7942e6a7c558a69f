// Token-level rewrite of the server dialect into SQLite's (see dialect.h).
#include "platform/dict/dialect.h"

#include <cctype>
#include <vector>

#include "platform/dict/dict.h"
#include "platform/dict/dict_internal.h"
#include "platform/runtime/dates.h"

namespace kel::dict {
namespace {

// One piece of a statement with its exact source text. Spaces and delimiters are kept too, so
// joining the texts of all tokens gives the input back.
struct Tok {
    enum Kind { Word, Number, Quoted, Punct, Space } kind;
    std::string text;
};

// Splits a statement into tokens without checking its syntax. Each pass takes at least one
// character, so the loop ends on any input.
std::vector<Tok> lex(std::string_view s) {
    std::vector<Tok> out;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        std::size_t j = i + 1;
        if (std::isspace(static_cast<unsigned char>(c))) {
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            out.push_back({Tok::Space, std::string(s.substr(i, j - i))});
        } else if (c == '\'' || c == '"' || c == '[') {
            char close = c == '[' ? ']' : c;
            while (j < s.size()) {
                if (s[j] == close) {
                    // A doubled quote is part of the text: 'it''s' stays one token. A bracketed
                    // name ends at its first closing bracket, and an unclosed quote runs to the
                    // end of the input.
                    if (close != ']' && j + 1 < s.size() && s[j + 1] == close) { j += 2; continue; }
                    ++j;
                    break;
                }
                ++j;
            }
            out.push_back({Tok::Quoted, std::string(s.substr(i, j - i))});
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            out.push_back({Tok::Word, std::string(s.substr(i, j - i))});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
            out.push_back({Tok::Number, std::string(s.substr(i, j - i))});
        } else {
            // One character per token, so parentheses can be compared singly; an operator such as
            // <= becomes two tokens and rejoins when copied out.
            out.push_back({Tok::Punct, std::string(1, c)});
        }
        i = j;
    }
    return out;
}

// Compares without regard to case. The kind check keeps a quoted 'union' or [Top] from being taken
// for a keyword.
bool isWord(const Tok& t, std::string_view w) {
    return t.kind == Tok::Word && internal::upper(t.text) == internal::upper(w);
}

// The result can be t.size(), or lie past the range a nested rewrite works on, so callers compare
// it with their own end before indexing.
std::size_t nextNonSpace(const std::vector<Tok>& t, std::size_t i) {
    while (i < t.size() && t[i].kind == Tok::Space) ++i;
    return i;
}

enum class Target { Sqlite, Postgres };

// Rewrites t[from, to) and answers the text.
std::string rewrite(const std::vector<Tok>& t, std::size_t from, std::size_t to, Target target);

// The end (exclusive) of the select that starts at `i` at the depth of `i`: the closing
// parenthesis of its level or the end; `unionAfter` tells whether a UNION follows at that depth.
std::size_t selectEnd(const std::vector<Tok>& t, std::size_t i, std::size_t to, bool& unionAfter) {
    int depth = 0;
    unionAfter = false;
    for (std::size_t k = i; k < to; ++k) {
        if (t[k].kind != Tok::Punct && t[k].kind != Tok::Word) continue;
        if (t[k].text == "(") ++depth;
        else if (t[k].text == ")") {
            // This parenthesis was opened before the select, so it is left for the caller to copy.
            if (depth == 0) return k;
            --depth;
        } else if (depth == 0 && (isWord(t[k], "UNION") || isWord(t[k], "EXCEPT") || isWord(t[k], "INTERSECT"))) {
            unionAfter = true;
            return k;
        } else if (depth == 0 && t[k].text == ";") return k;
    }
    return to;
}

// A quoted name in the server's lower case: "Name" or [Name] -> "name". Texts are left alone.
std::string lowerName(const Tok& k) {
    if (k.text.empty() || (k.text[0] != '"' && k.text[0] != '[')) return k.text;
    // Drops both delimiters; the size check keeps the subtraction from wrapping on a lone
    // delimiter.
    std::string inner = k.text.substr(1, k.text.size() >= 2 ? k.text.size() - 2 : 0);
    if (k.text[0] == '[') {
        std::string q;
        // The result is put in double quotes, so a double quote inside a bracketed name has to be
        // doubled. In a double-quoted name it already is.
        for (char ch : inner) q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        inner = q;
    }
    for (auto& ch : inner)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return "\"" + inner + "\"";
}

// The terms of the ORDER BY whose BY is t[i - 1], up to the end of its select, each with where
// NULLs sort as a database file sorts them: first ascending, last descending (the server's default
// is the other way round). A term that says where its NULLs go is left as it is. Answers the end.
std::size_t orderTerms(const std::vector<Tok>& t, std::size_t i, std::size_t to, Target target, std::string& out) {
    std::size_t start = i;
    int depth = 0;
    // Every top-level word resets `descending`, so only a DESC at the end of the term counts. Both
    // flags belong to the current term and are cleared when it closes.
    bool descending = false, placed = false;
    // Rewrites the term first, so calls and selects inside it are translated, then puts the suffix
    // before trailing blanks: " a DESC , b" becomes " a DESC NULLS LAST , b NULLS FIRST".
    auto close = [&](std::size_t end) {
        std::string term = rewrite(t, start, end, target);
        std::size_t keep = term.find_last_not_of(" \t\r\n");
        if (keep != std::string::npos && !placed)
            term.insert(keep + 1, descending ? " NULLS LAST" : " NULLS FIRST");
        out += term;
        descending = placed = false;
    };
    for (; i < to; ++i) {
        const Tok& k = t[i];
        if (k.kind == Tok::Punct && k.text == "(") ++depth;
        else if (k.kind == Tok::Punct && k.text == ")") {
            if (depth == 0) break;
            --depth;
        } else if (depth > 0 || k.kind == Tok::Space) continue;
        else if (k.kind == Tok::Punct && k.text == ",") {
            close(i);
            out += ",";
            start = i + 1;
        } else if (k.kind == Tok::Punct && k.text == ";") break;
        else if (isWord(k, "LIMIT") || isWord(k, "OFFSET") || isWord(k, "FETCH") || isWord(k, "FOR") ||
                 isWord(k, "UNION") || isWord(k, "EXCEPT") || isWord(k, "INTERSECT"))
            break;
        else if (isWord(k, "NULLS")) placed = true;
        else if (k.kind != Tok::Space) descending = isWord(k, "DESC");
    }
    // The last term has no comma to close it. The token that stopped the loop is not consumed.
    close(i);
    return i;
}

std::string rewrite(const std::vector<Tok>& t, std::size_t from, std::size_t to, Target target) {
    const bool pg = target == Target::Postgres;
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        const Tok& k = t[i];
        if (pg && k.kind == Tok::Quoted) {
            out += lowerName(k);
            continue;
        }
        if (k.kind == Tok::Word) {
            std::size_t n = nextNonSpace(t, i + 1);
            // Blanks may stand before the parenthesis. Without one the word is a plain name, so a
            // column called Len is kept. Only the function name is replaced; its arguments pass
            // through this loop and are rewritten in turn.
            bool call = n < to && t[n].kind == Tok::Punct && t[n].text == "(";
            if (call && isWord(k, "IsNull")) { out += "COALESCE"; continue; }
            if (call && isWord(k, "Len")) { out += "LENGTH"; continue; }
            if (pg && call && isWord(k, "instr")) { out += "strpos"; continue; }
            if (pg && isWord(k, "dbo") && i > from && t[i - 1].text == "." && i + 1 < to && t[i + 1].text == ".") {
                // Skips the dot after dbo as well, leaving Quorvel.Table.
                ++i;  // Quorvel.dbo.Table: the table in its schema
                continue;
            }
            if (call && isWord(k, "GetDate")) {
                std::size_t close = nextNonSpace(t, n + 1);
                if (close < to && t[close].text == ")") {
                    // The day number is written into the text at translation time, so a statement
                    // kept for later still carries the day it was translated.
                    out += std::to_string(rt::today());
                    i = close;
                    continue;
                }
            }
            if (pg && isWord(k, "ORDER")) {
                std::size_t by = nextNonSpace(t, i + 1);
                if (by < to && isWord(t[by], "BY")) {
                    for (std::size_t m = i; m <= by; ++m) out += t[m].text;
                    // One less than the end, because the loop's own increment then lands on the
                    // token that ended the terms, which still has to be copied or rewritten.
                    i = orderTerms(t, by + 1, to, target, out) - 1;
                    continue;
                }
            }
            if (pg && isWord(k, "REINDEX")) {
                // The server reindexes a table as REINDEX TABLE name.
                std::size_t a = nextNonSpace(t, i + 1);
                if (a < to && !isWord(t[a], "TABLE") && !isWord(t[a], "INDEX") && !isWord(t[a], "SCHEMA") &&
                    !isWord(t[a], "DATABASE") && !isWord(t[a], "SYSTEM")) {
                    out += k.text + " TABLE";
                    continue;
                }
            }
            if (isWord(k, "SELECT")) {
                std::size_t a = nextNonSpace(t, i + 1);
                std::size_t b = a < to ? nextNonSpace(t, a + 1) : to;
                // TOP n moves to the end of its select as a LIMIT: "SELECT TOP 5 Name FROM T"
                // becomes "SELECT Name FROM T LIMIT 5".
                if (a < to && isWord(t[a], "TOP") && b < to && t[b].kind == Tok::Number) {
                    bool unionAfter = false;
                    std::size_t end = selectEnd(t, b + 1, to, unionAfter);
                    // The recursion covers the whole select, so inner TOPs get their own LIMIT and
                    // an ORDER BY is finished before this LIMIT is appended.
                    std::string body = k.text + rewrite(t, b + 1, end, target);
                    // Trailing blanks stay outside the LIMIT.
                    std::size_t keep = body.find_last_not_of(" \t\r\n");
                    std::string tail = body.substr(keep + 1);
                    body.erase(keep + 1);
                    // A LIMIT can't stand directly before UNION, so the limited select is wrapped:
                    // "SELECT TOP 1 a FROM x UNION ..." becomes "SELECT * FROM (SELECT a FROM x
                    // LIMIT 1) UNION ...".
                    if (unionAfter) out += "SELECT * FROM (" + body + " LIMIT " + t[b].text + ")" + tail;
                    else out += body + " LIMIT " + t[b].text + tail;
                    // The closing parenthesis, UNION or semicolon at `end` is handled by the next
                    // pass, as is a TOP in the select after a UNION.
                    i = end - 1;
                    continue;
                }
            }
        }
        out += k.text;
    }
    return out;
}

}  // namespace

// Changes only IsNull, Len, GetDate and TOP; quoted names and ORDER BY pass through as written.
std::string toSqlite(std::string_view serverSql) {
    auto toks = lex(serverSql);
    return rewrite(toks, 0, toks.size(), Target::Sqlite);
}

// Makes the same changes as toSqlite, and also lowers quoted names, places NULLs in ORDER BY and
// adapts instr, dbo and REINDEX.
std::string toPostgres(std::string_view serverSql) {
    auto toks = lex(serverSql);
    return rewrite(toks, 0, toks.size(), Target::Postgres);
}

}  // namespace kel::dict
