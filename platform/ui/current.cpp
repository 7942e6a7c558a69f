/*
 * Holds the process's current Ui behind a mutex and passes message() and refuse() on to it. While
 * none is set, current() makes an empty Scripted in Strict mode on first use. The mutex covers the
 * pointer and not the prompt, which runs after current() has released it, so whoever replaces the
 * Ui must keep the returned one alive until calls into it have ended.
 */
#include <mutex>

#include "platform/ui/ui.h"

namespace kel::ui {
namespace {
std::mutex gMutex;
std::unique_ptr<Ui> gCurrent;
bool gInstalled = false;
}  // namespace

Ui& current() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gCurrent) gCurrent = Scripted::empty(Scripted::Mode::Strict);
    return *gCurrent;
}

std::unique_ptr<Ui> setCurrent(std::unique_ptr<Ui> ui) {
    std::lock_guard<std::mutex> lock(gMutex);
    std::unique_ptr<Ui> previous = std::move(gCurrent);
    // Has to be read before the next line moves ui away and leaves it null.
    gInstalled = ui != nullptr;
    gCurrent = ui ? std::move(ui) : Scripted::empty(Scripted::Mode::Strict);
    return previous;
}

bool installed() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gInstalled;
}

void refuse(const std::string& id, const std::string& reason) { current().refuse(id, reason); }

unsigned message(std::string id, std::string text, std::string caption, Icon icon, unsigned buttons,
                 unsigned defaultButton) {
    Message m;
    m.id = std::move(id);
    m.text = std::move(text);
    m.caption = std::move(caption);
    m.icon = icon;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return current().message(m);
}

}  // namespace kel::ui
