/*
 * Turns a Message into the buttons it offers, and splits texts that use '|' as a separator.
 * buttonsOf() is the common source: defaultButtonOf() picks from its list, so the default is
 * always a button that is offered. The functions keep no state between calls and can be used in
 * any order.
 */
#include "platform/ui/ui.h"

namespace kel::ui {

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t bar = text.find('|', start);
        // An empty text gives one empty line, and "a||b" gives "a", "" and "b".
        lines.emplace_back(text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return lines;
}

std::string plainLabel(std::string_view label) {
    std::string out;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '&') {
            // A doubled '&' stands for one real character and a single one is dropped: "&Save &&
            // Close" becomes "Save & Close".
            if (i + 1 < label.size() && label[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += label[i];
    }
    return out;
}

std::vector<Button> buttonsOf(const Message& m) {
    std::vector<Button> out;
    if (!m.buttonTexts.empty()) {
        auto labels = linesOf(m.buttonTexts);
        for (size_t i = 0; i < labels.size(); ++i) {
            if (plainLabel(labels[i]).empty()) {
                throw kel::Error("message " + m.id + ": button " + std::to_string(i + 1) +
                                 " of \"" + m.buttonTexts + "\" has no text");
            }
            // The value is the position counted from 1, not one of the flags used below:
            // "Retry|Skip" gives 1 and 2.
            out.push_back({static_cast<unsigned>(i + 1), labels[i]});
        }
        return out;
    }
    if (m.buttons & OK) out.push_back({OK, "OK"});
    if (m.buttons & Yes) out.push_back({Yes, "Yes"});
    if (m.buttons & No) out.push_back({No, "No"});
    if (m.buttons & Cancel) out.push_back({Cancel, "Cancel"});
    if (out.empty()) out.push_back({OK, "OK"});
    return out;
}

unsigned defaultButtonOf(const Message& m) {
    auto buttons = buttonsOf(m);
    for (const auto& b : buttons) {
        if (b.value == m.defaultButton) return b.value;
    }
    // A default that is not offered falls back to the first button; buttonsOf() never returns an
    // empty list, so front() is valid.
    return buttons.front().value;
}

const char* iconName(Icon icon) {
    switch (icon) {
        case Icon::Stop: return "stop";
        case Icon::Question: return "question";
        case Icon::Exclamation: return "exclamation";
        case Icon::Information: return "information";
        case Icon::None: break;
    }
    return "none";
}

}  // namespace kel::ui
