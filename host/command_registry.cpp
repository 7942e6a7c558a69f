/*
 * Keeps the commands in one map, filled by Registrar objects during static initialisation and read
 * through commands and findCommand. Both hand out pointers into the map, which stay valid because
 * nothing is removed and std::map does not move its entries.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "host/command.h"

namespace kel::host {
namespace {
// Built on first use: the registrars of other files may run before this file's statics.
std::map<std::string, Command>& registry() {
    static std::map<std::string, Command> r;
    return r;
}
}  // namespace

Registrar::Registrar(std::string name, std::string usage, CommandFn run) {
    auto& r = registry();
    if (r.count(name)) {
        std::fprintf(stderr, "kelrpt: command \"%s\" is registered twice\n", name.c_str());
        std::abort();
    }
    // Copied first, since name is moved from within the emplace call.
    std::string key = name;
    r.emplace(key, Command{std::move(name), std::move(usage), std::move(run)});
}

std::vector<const Command*> commands() {
    std::vector<const Command*> out;
    for (const auto& [name, c] : registry()) out.push_back(&c);
    return out;
}

const Command* findCommand(const std::string& name) {
    auto& r = registry();
    auto it = r.find(name);
    return it == r.end() ? nullptr : &it->second;
}

}  // namespace kel::host
