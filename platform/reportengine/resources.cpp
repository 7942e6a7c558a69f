/*
 * Serves layout texts by name from two sources: the embedded table and a map of texts added at run
 * time, which win over embedded ones of the same name. A '+' in a name marks a further part of the
 * module named before it. One mutex guards the map, and replaced texts are retained, so views
 * already handed out stay valid.
 */
#include "platform/reportengine/resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "resources/embedded_resources.h"

namespace kel::re {
namespace {

struct Added {
    std::mutex mu;
    // Texts stay alive for the process: callers hold string_views into them.
    std::map<std::string, std::unique_ptr<std::string>, std::less<>> texts;
};

Added& added() {
    static Added a;
    return a;
}

}  // namespace

std::optional<std::string_view> resourceText(std::string_view module) {
    {
        Added& a = added();
        std::lock_guard<std::mutex> lock(a.mu);
        auto it = a.texts.find(module);
        if (it != a.texts.end()) return std::string_view(*it->second);
    }
    // Reached only when no added text has this exact name; a '+' part is not found under its bare
    // module name.
    for (const auto& r : kel::res::embedded())
        if (r.name == module) return r.text;
    return std::nullopt;
}

std::string_view moduleOf(std::string_view resource) {
    // Without a '+', find gives npos and substr keeps the whole name; "A+2" gives "A".
    return resource.substr(0, resource.find('+'));
}

std::vector<ResourcePart> resourceParts(std::string_view module) {
    std::map<std::string, std::string_view> found;
    for (const auto& r : kel::res::embedded())
        if (moduleOf(r.name) == module) found[std::string(r.name)] = r.text;
    {
        // Runs after the embedded pass, so an added text overwrites the embedded one of the same
        // name.
        Added& a = added();
        std::lock_guard<std::mutex> lock(a.mu);
        for (const auto& [name, text] : a.texts)
            if (moduleOf(name) == module) found[name] = *text;
    }
    // '+' sorts after every character a module name holds, so the plain module comes first only
    // by this explicit step.
    std::vector<ResourcePart> parts;
    auto plain = found.find(std::string(module));
    if (plain != found.end()) parts.push_back({plain->first, plain->second});
    for (const auto& [name, text] : found)
        if (name != module) parts.push_back({name, text});
    return parts;
}

void addResource(std::string module, std::string text) {
    Added& a = added();
    std::lock_guard<std::mutex> lock(a.mu);
    // An earlier text may still be referenced: keep it and shadow it.
    static std::vector<std::unique_ptr<std::string>> retired;
    auto it = a.texts.find(module);
    // The moved-from entry stays null until it is refilled below; holding the lock keeps readers
    // from dereferencing it.
    if (it != a.texts.end()) retired.push_back(std::move(it->second));
    a.texts[std::move(module)] = std::make_unique<std::string>(std::move(text));
}

std::vector<std::string> resourceNames() {
    std::vector<std::string> names;
    for (const auto& r : kel::res::embedded()) names.emplace_back(moduleOf(r.name));
    {
        Added& a = added();
        std::lock_guard<std::mutex> lock(a.mu);
        for (const auto& [name, text] : a.texts) names.emplace_back(moduleOf(name));
    }
    std::sort(names.begin(), names.end());
    // unique drops only adjacent duplicates, hence the sort first: "A" and "A+2" both yield "A",
    // listed once.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace kel::re
