#pragma once
// Internal to platform/ui/desktop: the pieces desktop.cpp puts together.
#include <QDialog>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

class QLabel;
class QWidget;
class QApplication;

namespace kel::ui::desktop {

QString qs(const std::string& s);
std::string ss(const QString& s);
// The lines of a prompt text ('|' breaks them) as one text with line breaks.
QString textOf(const std::string& text);

// The Qt application the windows live on: the host's, or one made on the first call's thread.
QApplication& application();

// Marks a prompt window as newly shown: its property "kel.prompt" gets the next number of the
// process's prompts (a page shown again in the same window gets a new one), so that a driver
// (the tests, scripts/screens) tells a new prompt from the one it answered.
void markShown(QWidget& w);

// Runs `f` on the application's thread and answers its result; an exception thrown there is
// thrown here.
void onGuiThread(const std::function<void()>& f);

// A dialog window whose Esc and close box press the given callback instead of hiding it.
class PromptWindow : public QDialog {
public:
    explicit PromptWindow(QWidget* parent = nullptr);
    std::function<void()> onEscape;

protected:
    void reject() override;
    void changeEvent(QEvent* e) override;
};

// The Esc button of a box: Cancel where it is shown, else "Close", else the only button; 0 none.
unsigned escapeButton(const Message& m, const std::vector<Button>& buttons);
// The text shown on a button: flag buttons get their accelerator ("&Yes").
QString buttonText(const Message& m, const Button& b);

// One page of a dialog built into `window` (its old page is removed first): the fields, the text,
// the buttons, the tagged list. `pressed` is called with the button's value and the fields when
// a button is pressed and every field takes its value; a field that refuses says why in the page.
struct PageResult {
    unsigned button = 0;
    std::map<std::string, std::string> fields;
};
struct PageHooks {
    std::function<void(const PageResult&)> pressed;
};
// Builds the page; `refusal` is shown in the page's status line (empty: none). Answers the
// button value that Esc presses (0: none).
unsigned buildPage(PromptWindow& window, const Dialog& d, const std::string& refusal, PageHooks hooks);

// Dialog units to pixels for the layout font of a window.
struct Scale {
    double x = 1.5, y = 1.625;
};
Scale scaleOf(const QFont& font);

}  // namespace kel::ui::desktop
