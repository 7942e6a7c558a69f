/*
 * Sorts a command's arguments in one pass into plain words and options with their values, which
 * the accessors then look up without changing them. One test, looksLikeOption, decides both
 * whether an argument is an option and whether the argument after an option may serve as its
 * value. Bad input ends in a UsageError: refuse adds the usage line, wholeNumber gives only its
 * own message.
 */
#include "host/command_args.h"

#include <cctype>

#include "host/command.h"

namespace kel::host {

bool looksLikeOption(std::string_view arg) {
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') return true;
    // A lone "-" is a word too. The cast is needed because isalpha is undefined for negative char
    // values.
    return arg.size() >= 2 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1]));
}

long long wholeNumber(const std::string& what, const std::string& noun, const std::string& text, long long lo,
                      long long hi) {
    std::size_t used = 0;
    long long v = 0;
    try {
        v = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // stoll stops at the first character it cannot use: "12x" leaves used at 2 against a size of
    // 3. After an exception used is 0, which would match an empty text, hence the separate test.
    if (text.empty() || used != text.size() || v < lo || v > hi)
        throw UsageError(what + " needs " + noun + " from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not \"" + text + "\"");
    return v;
}

CommandArgs::CommandArgs(std::string usage, const std::vector<std::string>& args,
                         std::initializer_list<OptionSpec> options)
    : usage_(std::move(usage)) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        if (!looksLikeOption(a)) {
            words_.push_back(a);
            continue;
        }
        std::vector<std::string> inlineValue;
        // Only the first "=" splits, so "--db=a=b" gives the value "a=b".
        if (auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            inlineValue.push_back(a.substr(eq + 1));
            a.resize(eq);
        }
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& o : options)
            if (a == o.name) spec = &o;
        if (spec == nullptr) refuse("unknown option " + a);
        std::vector<std::string> vals = inlineValue;
        if (spec->values == 0 && !vals.empty()) refuse(a + " takes no value");
        if (!vals.empty() && spec->values != 1) refuse(a + " takes " + std::to_string(spec->values) + " values");
        // An inline value already fills the one place; otherwise ++i consumes the arguments taken,
        // so they are not read again as words.
        while (static_cast<int>(vals.size()) < spec->values) {
            if (i + 1 >= args.size()) refuse(a + " needs a value");
            const std::string& v = args[++i];
            if (looksLikeOption(v)) refuse(a + " needs a value, not the option " + v);
            vals.push_back(v);
        }
        given_[a] = std::move(vals);
    }
}

std::string CommandArgs::value(std::string_view option, std::string fallback) const {
    auto it = given_.find(std::string(option));
    // A flag is stored with no values, so it answers the fallback although has() finds it.
    return it == given_.end() || it->second.empty() ? fallback : it->second.front();
}

std::vector<std::string> CommandArgs::values(std::string_view option) const {
    auto it = given_.find(std::string(option));
    return it == given_.end() ? std::vector<std::string>{} : it->second;
}

void CommandArgs::refuse(std::string_view why) const {
    throw UsageError(why.empty() ? usage_ : std::string(why) + "; " + usage_);
}

}  // namespace kel::host
