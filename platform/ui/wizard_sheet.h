#pragma once
// WizardSheet: the pages of a wizard window and the Back / Next / Finish / Cancel buttons below
// them, as a state with no window toolkit. The owner decides what each page holds and when Next
// is enabled; the sheet keeps which page is current, which pages are hidden and which buttons
// show, and turns a page into one dialog prompt.
//
// What an owner may rely on:
// - Back and Next move to the previous or next page that is not hidden; with none there the
//   current page stays. Hiding the current page does not move away from it.
// - A page shown as a prompt offers only the buttons that are shown and enabled (Back only when a
//   visible page lies before it), so an answer pressing a hidden or disabled button is refused by
//   the UI as a button the box does not show. The owner's extra buttons ("Select Form") come
//   between Next and Finish.
// - Nothing here shows a message or reads the answer's fields: that is the owner's.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/ui.h"

namespace kel::ui {

class WizardSheet {
public:
    explicit WizardSheet(std::vector<std::string> pages);

    const std::vector<std::string>& pages() const { return pages_; }
    const std::string& current() const { return pages_[current_]; }
    std::size_t currentIndex() const { return current_; }
    // A page name the sheet does not have is a kel::Error.
    void setHidden(std::string_view page, bool hidden);
    bool hidden(std::string_view page) const;
    void select(std::string_view page);
    // The pages that are not hidden, in order.
    std::vector<std::string> visiblePages() const;
    bool canGoBack() const;
    bool canGoNext() const;
    // Answer whether the current page changed.
    bool back();
    bool next();

    // Buttons below the sheet.
    bool nextShown = true;
    bool nextEnabled = true;
    bool finishShown = false;

    // The page as a dialog: its id, caption and text, the fields, and the buttons offered
    // (" &Back", " &Next", the extras, " Finish", " Cancel" as shown). The default button is Next,
    // else Finish, else Cancel.
    Dialog page(std::string id, std::string caption, std::string text, std::vector<Field> fields,
                const std::vector<std::string>& extraButtons = {}) const;
    // The plain label ("Back", "Next", "Finish", "Cancel" or an extra's) of the button an answer
    // to page() pressed.
    static std::string pressed(const Dialog& d, const DialogAnswer& a);

private:
    std::size_t indexOf(std::string_view page) const;
    std::vector<std::string> pages_;
    std::vector<bool> hidden_;
    std::size_t current_ = 0;
};

}  // namespace kel::ui
