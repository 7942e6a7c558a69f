/*
 * Holds a wizard's page order, a hidden flag for each page at the same index, and the current
 * index, and builds dialogs from them. The owner shows what page() returns, passes the answer to
 * pressed() for a label, and then calls back() or next() itself, since reading an answer moves
 * nothing.
 */
#include "platform/ui/wizard_sheet.h"

namespace kel::ui {

// hidden_ is sized from pages_, not from the moved-from parameter, so pages_ must stay declared
// before it. An empty list is refused because current() indexes with current_, which starts at 0.
WizardSheet::WizardSheet(std::vector<std::string> pages) : pages_(std::move(pages)), hidden_(pages_.size(), false) {
    if (pages_.empty()) throw kel::Error("a wizard sheet needs at least one page");
}

std::size_t WizardSheet::indexOf(std::string_view page) const {
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == page) return i;
    throw kel::Error("the wizard sheet has no page \"" + std::string(page) + "\"");
}

void WizardSheet::setHidden(std::string_view page, bool hidden) { hidden_[indexOf(page)] = hidden; }

bool WizardSheet::hidden(std::string_view page) const { return hidden_[indexOf(page)]; }

void WizardSheet::select(std::string_view page) { current_ = indexOf(page); }

std::vector<std::string> WizardSheet::visiblePages() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (!hidden_[i]) out.push_back(pages_[i]);
    return out;
}

bool WizardSheet::canGoBack() const {
    // The test comes before the decrement, so the body never sees a wrapped index: from 2 it looks
    // at 1 and 0, from 0 at nothing.
    for (std::size_t i = current_; i-- > 0;)
        if (!hidden_[i]) return true;
    return false;
}

bool WizardSheet::canGoNext() const {
    for (std::size_t i = current_ + 1; i < pages_.size(); ++i)
        if (!hidden_[i]) return true;
    return false;
}

bool WizardSheet::back() {
    for (std::size_t i = current_; i-- > 0;) {
        if (!hidden_[i]) {
            current_ = i;
            return true;
        }
    }
    return false;
}

bool WizardSheet::next() {
    for (std::size_t i = current_ + 1; i < pages_.size(); ++i) {
        if (!hidden_[i]) {
            current_ = i;
            return true;
        }
    }
    return false;
}

Dialog WizardSheet::page(std::string id, std::string caption, std::string text, std::vector<Field> fields,
                         const std::vector<std::string>& extraButtons) const {
    Dialog d;
    d.id = std::move(id);
    d.caption = std::move(caption);
    d.text = std::move(text);
    d.fields = std::move(fields);
    std::vector<std::string> labels;
    if (canGoBack()) labels.push_back("&Back");
    bool next = nextShown && nextEnabled && canGoNext();
    if (next) labels.push_back("&Next");
    for (const std::string& e : extraButtons) labels.push_back(e);
    if (finishShown) labels.push_back("&Finish");
    labels.push_back("&Cancel");
    for (std::size_t i = 0; i < labels.size(); ++i) d.buttonTexts += (i ? "|" : "") + labels[i];
    std::string want = next ? "&Next" : finishShown ? "&Finish" : "&Cancel";
    // Button numbers start at 1: with "&Back|&Next|&Cancel" the default is 2.
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == want) d.defaultButton = static_cast<unsigned>(i + 1);
    return d;
}

std::string WizardSheet::pressed(const Dialog& d, const DialogAnswer& a) {
    Message m;
    // The answer is decoded against the dialog's own button texts, so changes to the sheet since
    // page() do not matter. A value that matches no button gives an empty label.
    m.buttonTexts = d.buttonTexts;
    for (const Button& b : buttonsOf(m))
        if (b.value == a.button) return plainLabel(b.label);
    return {};
}

}  // namespace kel::ui
