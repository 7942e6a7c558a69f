#pragma once
// kel::ui::Desktop: the prompts of the system as real windows on Qt 6 Widgets.
//
// What callers may rely on:
// - Every prompt is a modal window with the prompt's caption as its title: a message box with its
//   icon, text (a '|' starts a line) and buttons in the order buttonsOf() gives, the default
//   button taking Enter, Esc pressing Cancel (else "Close", else the only button; a box with
//   several buttons and none of these ignores Esc), Alt and a button's '&' letter pressing it.
// - Entry dialogs, file dialogs and dialogs with fields: the fields in their order (also the Tab
//   order), a field's own check (Field::check) and a number field's test applied when a button
//   other than Cancel is pressed: a value that does not fit keeps the window open and says why in
//   it. A dialog that names a window layout (Dialog::windowModule, windowLabel) is drawn from it:
//   its controls at the layout's positions and sizes in dialog units, the fields at the layout
//   control of their name ("?CUTOFFDATE" for the field CUTOFFDATE), the others in the free part
//   of the window; a dialog that carries a tagged list (Dialog::list) shows it as a table. The
//   controls a layout's check box, radio group or drop list `enables` take input only while it is
//   ticked, has a radio chosen or a choice that is not blank; unticking a check box empties them
//   (an entry's text, a check box's tick), so the answer carries them empty. A dialog whose owner
//   answers its live state (Dialog::live) is asked it when the page shows and after each change
//   of a field in the window; the window sets the values it gives, enables and shows the controls
//   it names (a layout's hidden entry or check box is there, hidden, for it to show) and enables
//   Next or not, after the layout's own `enables`.
// - The window of a layout stays open from one dialog of that layout to the next (a wizard's
//   pages are one window whose page changes), and so does a tagged list's page from one of its
//   actions to the next; message boxes, entry prompts and file dialogs show
//   over it; a dialog of another window or a progress window closes it, and so does the end of
//   the UI. refuse() says why in that window when the refused prompt is its page (the reason
//   shows until the next answer), else in a message box; it always returns (the user may answer
//   again).
// - Progress windows are drawn from their layout (ProgressPrompt::windowModule, windowLabel; the
//   shared progress window when none is named): the user text, the thermometer, the percentage
//   text and Cancel. update() and cancelRequested() let the window take its events, so it
//   repaints and a click on Cancel is seen while the report runs on the caller's thread.
// - Every prompt and answer goes to the transcript, if one is given ("by": "desktop").
//
// Threads: the windows live on the thread of the Qt application. create() uses the application
// the host runs (QApplication::instance()), or makes one on the calling thread when there is none,
// which then stays for the rest of the process. A prompt from another thread is carried to the
// application's thread and waits for the answer (that thread must be running its event loop).
// Without a display (no DISPLAY or WAYLAND_DISPLAY, no QT_QPA_PLATFORM) create() throws
// kel::Error saying so instead of letting Qt end the process.
#include <memory>

#include "platform/ui/ui.h"

namespace kel::ui {

class Desktop : public Ui {
public:
    static std::unique_ptr<Desktop> create(std::shared_ptr<Transcript> transcript = nullptr);
    ~Desktop() override;

    unsigned message(const Message& m) override;
    std::optional<std::string> enterText(const TextPrompt& p) override;
    std::optional<std::int64_t> enterNumber(const NumberPrompt& p) override;
    std::optional<std::size_t> choose(const ChoicePrompt& p) override;
    std::optional<std::string> chooseFile(const FilePrompt& p) override;
    std::optional<DialogAnswer> dialog(const Dialog& d) override;
    std::unique_ptr<Progress> openProgress(const ProgressPrompt& p) override;
    void refuse(const std::string& id, const std::string& reason) override;

    // Closes the window a layout's dialogs keep open (see above); nothing when none is.
    void closeWindows();

    // A window of its own that answers a prompt (the previewer's) writes its prompt and answer to
    // the transcript here, as message() and dialog() write theirs.
    void recordAnswer(const Message& m, unsigned answer);
    void recordAnswer(const Dialog& d, const DialogAnswer& answer);

    struct Impl;

private:
    explicit Desktop(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The desktop interface of this program: Desktop::create(transcript), with its errors. In
// libkelrpt.so the windows and Qt live in a module of their own beside the library
// (libkelrpt-desktop.so, module.h), loaded at the first call; a program that links the target
// kel_ui_desktop has them in itself. A module that is missing or cannot be loaded is a kel::Error
// saying so.
std::unique_ptr<Ui> openDesktop(std::shared_ptr<Transcript> transcript = nullptr);

}  // namespace kel::ui
