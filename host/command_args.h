#pragma once
// The arguments of a command, read by the one parser every command uses.
//
// A command names its options: a flag ("--trace"), an option with one value ("--db FILE", also
// written "--db=FILE") or with two ("--then-dispatch CODE PARAMS"). Options may stand anywhere
// among the command's words; a later one of the same name wins. The parser refuses, with a
// UsageError that names the argument and ends with the command's usage line:
// - an argument that looks like an option ("--x", or "-" and a letter) and is none of the named
//   ones (a negative number such as "-1.50" is a word);
// - an option without its value(s), or with a value that is itself an option ("--db --trace"):
//   such an option is a mistake, never a file name.
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kel::host {

struct OptionSpec {
    const char* name;  // "--db"
    int values = 0;    // 0 a flag, 1 or 2 values
};

class CommandArgs {
public:
    // `usage`: the command's usage line, "usage: kelrpt run JOB.json [--db FILE] ...".
    CommandArgs(std::string usage, const std::vector<std::string>& args, std::initializer_list<OptionSpec> options);

    bool has(std::string_view option) const { return given_.count(std::string(option)) != 0; }
    // The option's first value, or `fallback` when it was not given.
    std::string value(std::string_view option, std::string fallback = {}) const;
    // The option's values (empty when it was not given).
    std::vector<std::string> values(std::string_view option) const;
    // The arguments that are not options, in order.
    const std::vector<std::string>& words() const { return words_; }
    const std::string& usage() const { return usage_; }
    // Throws UsageError: `why` (when given) and the usage line.
    [[noreturn]] void refuse(std::string_view why = {}) const;

private:
    std::string usage_;
    std::map<std::string, std::vector<std::string>> given_;
    std::vector<std::string> words_;
};

// `text` as a whole number from `lo` to `hi`, written in full; else a UsageError
// "<what> needs <noun> from <lo> to <hi>, not "<text>"" (never a number wrapped to fit).
long long wholeNumber(const std::string& what, const std::string& noun, const std::string& text, long long lo,
                      long long hi);

// Whether `arg` is written as an option: "--name", or "-" and a letter ("-h").
bool looksLikeOption(std::string_view arg);

}  // namespace kel::host
