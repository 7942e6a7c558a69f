#pragma once
// The one error type of the platform layer. Every platform failure that the system's code must see
// (a bad picture, a filter that does not parse, an SQL error, a corrupt page image) is thrown as a
// kel::Error or a class derived from it, with a message that names the input and where it went
// wrong. Nothing in platform/ fails silently or answers a default in place of an error.
#include <stdexcept>
#include <string>

namespace kel {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace kel
