#pragma once
// Internal: the transcript records of each kind of prompt, shared by both implementations, and
// the message-box view of a dialog's buttons.
#include <algorithm>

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

// What every progress window keeps of its run and writes to the transcript: the last percent and
// text, the number of updates, whether a cancel was asked and whether it closed. `by` is added to
// the records when given ("desktop"). Defined here, so that the desktop module (module.h) has it
// without a call into the library but record().
class RecordedProgress : public Progress {
protected:
    RecordedProgress(ProgressPrompt p, std::shared_ptr<Transcript> t, const char* by = nullptr)
        : prompt_(std::move(p)), transcript_(std::move(t)), by_(by) {
        text_ = prompt_.text;
    }
    // An update's bookkeeping: the percent clamped to 0..100, a text that is not empty kept, one
    // more update.
    void take(int percent, std::string_view text) {
        percent_ = std::clamp(percent, 0, 100);
        if (!text.empty()) text_ = std::string(text);
        ++updates_;
    }
    // The first request writes "progress.cancel"; a later one does nothing.
    void requestCancel() {
        if (cancel_) return;
        cancel_ = true;
        nlohmann::json rec{{"id", prompt_.id}, {"percent", percent_}, {"text", text_}, {"updates", updates_}};
        if (by_ != nullptr) rec["by"] = by_;
        record(transcript_.get(), "progress.cancel", std::move(rec));
    }
    // True the first time only: the window is then closing.
    bool startClose() {
        if (closed_) return false;
        closed_ = true;
        return true;
    }
    // Writes "progress.close" with what the window showed last.
    void recordClose() {
        nlohmann::json rec{{"id", prompt_.id},   {"percent", percent_}, {"text", text_},
                           {"updates", updates_}, {"cancelled", cancel_}};
        if (by_ != nullptr) rec["by"] = by_;
        record(transcript_.get(), "progress.close", std::move(rec));
    }

    ProgressPrompt prompt_;
    std::shared_ptr<Transcript> transcript_;
    const char* by_;
    int percent_ = 0;
    std::string text_;
    std::uint64_t updates_ = 0;
    bool cancel_ = false;
    bool closed_ = false;
};

}  // namespace kel::ui::detail
