#pragma once
// Internal: the transcript records of each kind of prompt, shared by both implementations, and
// the message-box view of a dialog's buttons.
#include <nlohmann/json.hpp>

#include "platform/ui/ui.h"

namespace kel::ui::detail {

nlohmann::json describe(const Message& m);
nlohmann::json describe(const TextPrompt& p);
nlohmann::json describe(const NumberPrompt& p);
nlohmann::json describe(const ChoicePrompt& p);
nlohmann::json describe(const FilePrompt& p);
nlohmann::json describe(const Dialog& d);
nlohmann::json describe(const ProgressPrompt& p);

// The buttons of a dialog follow the message-box rules.
Message buttonsAsMessage(const Dialog& d);
// Every field at its initial value.
std::map<std::string, std::string> initialFields(const Dialog& d);

// Records a prompt and its answer: `record` is describe(prompt) plus "answer" and "by".
void record(Transcript* t, std::string_view kind, nlohmann::json record);

}  // namespace kel::ui::detail
