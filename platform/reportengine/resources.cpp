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
    for (const auto& r : kel::res::embedded())
        if (r.name == module) return r.text;
    return std::nullopt;
}

void addResource(std::string module, std::string text) {
    Added& a = added();
    std::lock_guard<std::mutex> lock(a.mu);
    // An earlier text may still be referenced: keep it and shadow it.
    static std::vector<std::unique_ptr<std::string>> retired;
    auto it = a.texts.find(module);
    if (it != a.texts.end()) retired.push_back(std::move(it->second));
    a.texts[std::move(module)] = std::make_unique<std::string>(std::move(text));
}

std::vector<std::string> resourceNames() {
    std::vector<std::string> names;
    for (const auto& r : kel::res::embedded()) names.emplace_back(r.name);
    {
        Added& a = added();
        std::lock_guard<std::mutex> lock(a.mu);
        for (const auto& [name, text] : a.texts) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace kel::re
