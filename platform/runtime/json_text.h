#pragma once
// Outside JSON texts (job, parameter and row files), parsed with the bounds every outside text
// has and messages that say where the text went wrong.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/runtime/error.h"
#include "platform/runtime/limits.h"

namespace kel::rt {

namespace json_text_detail {

// Builds the document as the library does and keeps the path to the value being read, so that a
// number too large for any field is named by where it stands ("rows[2].TAXABLEWAGES").
template <class Json>
class PathSax : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    struct Frame {
        bool array = false;
        std::size_t index = 0;
        std::string key;
    };
    std::vector<Frame> frames_;

    bool valueDone(bool ok) {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
        return ok;
    }

public:
    explicit PathSax(Json& root) : Base(root, false) {}
    std::string failure;  // empty unless the parse failed

    std::string path() const {
        std::string p;
        for (const Frame& f : frames_) {
            if (f.array) p += "[" + std::to_string(f.index) + "]";
            else if (!f.key.empty()) p += (p.empty() ? "" : ".") + f.key;
        }
        return p;
    }
    bool null() { return valueDone(Base::null()); }
    bool boolean(bool v) { return valueDone(Base::boolean(v)); }
    bool number_integer(typename Json::number_integer_t v) { return valueDone(Base::number_integer(v)); }
    bool number_unsigned(typename Json::number_unsigned_t v) { return valueDone(Base::number_unsigned(v)); }
    bool number_float(typename Json::number_float_t v, const typename Json::string_t& s) {
        return valueDone(Base::number_float(v, s));
    }
    bool string(typename Json::string_t& v) { return valueDone(Base::string(v)); }
    bool binary(typename Json::binary_t& v) { return valueDone(Base::binary(v)); }
    bool start_object(std::size_t n) {
        frames_.push_back({});
        return Base::start_object(n);
    }
    bool key(typename Json::string_t& k) {
        frames_.back().key = k;
        return Base::key(k);
    }
    bool end_object() {
        frames_.pop_back();
        return valueDone(Base::end_object());
    }
    bool start_array(std::size_t n) {
        frames_.push_back({true, 0, {}});
        return Base::start_array(n);
    }
    bool end_array() {
        frames_.pop_back();
        return valueDone(Base::end_array());
    }
    bool parse_error(std::size_t /*position*/, const std::string& token, const nlohmann::detail::exception& e) {
        const std::string where = path();
        if (e.id == 406) {
            failure = (where.empty() ? std::string() : where + ": ") + "the number " + token.substr(0, 40) +
                      (token.size() > 40 ? "..." : "") + " is too large for any field";
        } else {
            // The library's text begins with its own "[json.exception.parse_error.101] "; keep
            // the reason after it.
            std::string what = e.what();
            const std::size_t close = what.find("] ");
            failure = "not valid JSON: " + (close == std::string::npos ? what : what.substr(close + 2));
        }
        return false;
    }
};

}  // namespace json_text_detail

// The document of an outside JSON text. Throws kel::Error naming `name`: nested deeper than
// kMaxNesting levels, not valid JSON (with the library's position and reason), or a number too
// large for any field (with the path to it: "rows[2].TAXABLEWAGES").
template <class Json = nlohmann::json>
Json parseOutsideJson(std::string_view text, const std::string& name) {
    checkJsonNesting(text, name);
    Json doc;
    json_text_detail::PathSax<Json> sax(doc);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
    if (!ok || !sax.failure.empty())
        throw kel::Error(name + ": " + (sax.failure.empty() ? std::string("not valid JSON") : sax.failure));
    return doc;
}

}  // namespace kel::rt
