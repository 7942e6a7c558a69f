/*
 * Turns each kind of prompt into a JSON record and writes such records to the transcript. Every
 * describe() starts from the same four keys and adds what its prompt has, leaving out limits that
 * do not limit anything. A caller adds "answer" and "by" to that record and passes it to record(),
 * which masks secret values before anything is written. The masking relies on the "secret" mark
 * that describe() puts on a dialog's fields, so the two must agree on the key names.
 */
#include "platform/ui/prompt_json.h"

#include <algorithm>

namespace kel::ui::detail {
namespace {
// Of fixed length, so that not even the length of the value shows.
constexpr const char* kSecretMask = "********";
nlohmann::json base(std::string_view kind, const std::string& id, const std::string& caption,
                    const std::string& text) {
    return nlohmann::json{{"kind", kind}, {"id", id}, {"caption", caption}, {"text", text}};
}
const char* fieldKind(Field::Kind k) {
    switch (k) {
        case Field::Kind::Number: return "number";
        case Field::Kind::Check: return "check";
        case Field::Kind::Choice: return "choice";
        case Field::Kind::Text: break;
    }
    return "text";
}
}  // namespace

nlohmann::json describe(const Message& m) {
    auto j = base("message", m.id, m.caption, m.text);
    j["icon"] = iconName(m.icon);
    nlohmann::json buttons = nlohmann::json::array();
    for (const auto& b : buttonsOf(m)) buttons.push_back({{"value", b.value}, {"label", b.label}});
    j["buttons"] = buttons;
    j["default"] = defaultButtonOf(m);
    return j;
}

nlohmann::json describe(const TextPrompt& p) {
    auto j = base("text", p.id, p.caption, p.text);
    j["initial"] = p.initial;
    if (p.maxLength != 0) j["maxLength"] = p.maxLength;
    return j;
}

nlohmann::json describe(const NumberPrompt& p) {
    auto j = base("number", p.id, p.caption, p.text);
    j["initial"] = p.initial;
    // The two ends of the int64 range mean "no limit" and are left out: min 0 with max INT64_MAX
    // gives "min": 0 and no "max".
    if (p.min != INT64_MIN) j["min"] = p.min;
    if (p.max != INT64_MAX) j["max"] = p.max;
    return j;
}

nlohmann::json describe(const ChoicePrompt& p) {
    auto j = base("choice", p.id, p.caption, p.text);
    j["options"] = p.options;
    j["initial"] = p.initial;
    return j;
}

nlohmann::json describe(const FilePrompt& p) {
    auto j = base("file", p.id, p.caption, p.text);
    j["mode"] = p.mode == FilePrompt::Mode::Save ? "save" : "open";
    j["initial"] = p.initial;
    if (!p.filter.empty()) j["filter"] = p.filter;
    return j;
}

nlohmann::json describe(const Dialog& d) {
    auto j = base("dialog", d.id, d.caption, d.text);
    nlohmann::json fields = nlohmann::json::array();
    for (const auto& f : d.fields) {
        nlohmann::json jf{{"name", f.name}, {"label", f.label}, {"kind", fieldKind(f.kind)}, {"value", f.value}};
        if (!f.options.empty()) jf["options"] = f.options;
        if (f.secret) jf["secret"] = true;
        fields.push_back(jf);
    }
    j["fields"] = fields;
    // Values, labels and default come from the same functions as a message box's, so both records
    // list buttons alike.
    Message m = buttonsAsMessage(d);
    nlohmann::json buttons = nlohmann::json::array();
    for (const auto& b : buttonsOf(m)) buttons.push_back({{"value", b.value}, {"label", b.label}});
    j["buttons"] = buttons;
    j["default"] = defaultButtonOf(m);
    return j;
}

nlohmann::json describe(const ProgressPrompt& p) { return base("progress.open", p.id, p.caption, p.text); }

Message buttonsAsMessage(const Dialog& d) {
    Message m;
    m.id = d.id;
    m.buttons = d.buttons;
    m.buttonTexts = d.buttonTexts;
    m.defaultButton = d.defaultButton;
    return m;
}

std::map<std::string, std::string> initialFields(const Dialog& d) {
    std::map<std::string, std::string> out;
    // Keyed by name: of two fields with the same name, the later value wins.
    for (const auto& f : d.fields) out[f.name] = f.value;
    return out;
}

void record(Transcript* t, std::string_view kind, nlohmann::json rec) {
    if (t == nullptr) return;
    // The kind goes to write() as an argument of its own. Erasing does nothing for records built
    // without the key, such as "progress.close".
    rec.erase("kind");
    // A secret field shows that it had a value, never the value.
    if (rec.contains("fields") && rec["fields"].is_array()) {
        for (auto& f : rec["fields"]) {
            if (!f.value("secret", false)) continue;
            const std::string name = f.value("name", "");
            // An empty value stays empty: "abc" becomes the mask, "" remains "".
            if (!f.value("value", "").empty()) f["value"] = kSecretMask;
            if (rec.contains("answer") && rec["answer"].is_object() && rec["answer"].contains("fields")) {
                auto& answered = rec["answer"]["fields"];
                if (answered.is_object() && answered.contains(name) && !answered[name].get<std::string>().empty())
                    answered[name] = kSecretMask;
            }
        }
    }
    // Written on one line. Bytes that are not valid UTF-8 are replaced, where dump() would throw
    // by default.
    t->write(kind, rec.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace kel::ui::detail
