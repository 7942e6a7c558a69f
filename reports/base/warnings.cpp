/*
 * Turns failed file operations into messages built from the database's last error, and decides
 * whether the run continues or halts. OpenFileChecked retries or repairs where it can and passes
 * what remains to ShowWarning, whose number selects the text, buttons and outcome. The error text
 * comes from shared last-error state, so a warning should be raised before another database
 * operation can change it.
 */
#include "reports/base/warnings.h"

#include "reports/base/library.h"
#include "platform/dict/dict.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/outcome.h"
#include "platform/ui/ui.h"

namespace kel::base {
namespace {

std::string clip(std::string_view s) { return std::string(kel::rt::clipText(s)); }

unsigned show(kel::rt::LONG number, std::string caption, std::string text, kel::ui::Icon icon, unsigned buttons,
              unsigned defaultButton) {
    kel::ui::Message m;
    m.id = "warning." + std::to_string(number);
    m.caption = std::move(caption);
    m.text = std::move(text);
    m.icon = icon;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    const unsigned button = kel::ui::current().message(m);
    // A record or view the run could not read: the call fails, whatever the run does next.
    if (number == 35 || number == 36) kel::rt::noteFailure(m.text);
    return button;
}

}  // namespace

// A driver error shows the driver's message, with its code in parentheses unless that is blank;
// other errors show their message and number, as in "Not found (2)". The cut to 150 comes last, so
// a very long message can lose the code at its end.
std::string WarningErrorText() {
    const kel::dict::FileErrorInfo& e = kel::dict::lastError();
    std::string text;
    if (e.code == kel::dict::kDriverError)
        text = clip(e.driverMessage) + (clip(e.driverCode).empty() ? std::string() : " (" + clip(e.driverCode) + ")");
    else
        text = clip(e.message) + " (" + std::to_string(e.code) + ")";
    return std::string(kel::rt::utf8Cut(text, 150));
}

kel::rt::LONG ShowWarning(kel::rt::LONG number, std::string_view text1In, std::string_view text2In) {
    // The error text is taken first, before the log or the message box runs.
    const std::string error = WarningErrorText();
    const std::string text1 = clip(text1In);
    // The statement the database refused goes to the debug log; the message shows the database's
    // own text only.
    if (const std::string& sql = kel::dict::lastError().statement; !sql.empty() && (number == 35 || number == 36))
        DebugLog().Write("KelRpt:Warning " + std::to_string(number) + " " + error + ": the statement was: " + sql, "", 1, 0, 1);
    (void)text2In;  // no warning of this program shows the second text
    using kel::ui::Icon;
    const unsigned OK = kel::ui::OK;
    switch (number) {
    case 1:
        show(1, "Invalid File", "Error: (" + error + ") accessing " + text1 + ".  Press OK to end this application.",
             Icon::Exclamation, OK, OK);
        // No break follows because Halt does not return; if it did, control would run on into the
        // next case. The other halting cases depend on this too.
        kel::rt::Halt(0, "Invalid File!");
    case 2: {
        unsigned b = show(2, "Invalid Key", text1 + " key file is invalid.  Do you " + "want to rebuild the key?",
                          Icon::Question, kel::ui::Yes | kel::ui::No, kel::ui::Yes);
        // Only No halts. Any other answer returns the fixed value 2, not the button pressed, and
        // the caller goes on to rebuild the key.
        if (b == kel::ui::No) kel::rt::Halt(0, "Invalid Key!");
        return 2;
    }
    case 3:
        show(3, "Key Rebuild Error",
             "Error: (" + error + ") repairing key for " + text1 + ".  Press OK to end this application.",
             Icon::Exclamation, OK, OK);
        kel::rt::Halt(0, "Error Rebuilding Key!");
    case 4:
        show(4, "File Creation Error", "Error: (" + error + ") creating " + text1 + ".  Press OK to end this application.",
             Icon::Exclamation, OK, OK);
        kel::rt::Halt(0, "File Creation Error!");
    case 5:
        show(5, "File Creation Error",
             "Error: (" + error + ") opening created " + "file:" + text1 + ".  Press OK to end this application.",
             Icon::Exclamation, OK, OK);
        kel::rt::Halt(0, "File Creation Error!");
    case 30:
        // This warning neither halts nor notes a failure; what happens next is up to the caller.
        return static_cast<kel::rt::LONG>(show(30, "File Access Error",
                                               "File (" + text1 + ") could not be " + "opened.  Error: " + error + ".",
                                               Icon::Exclamation, OK, OK));
    case 35: {
        const std::string text = "Error: (" + error + ") attempting to access a " + "record from the " + text1 +
                                 " file.  Returning to " + "previous window.";
        kel::rt::noteFailure(text);  // the rows end there: the run did not read what it was asked for
        return static_cast<kel::rt::LONG>(show(35, "Record Retrieval Error", text, Icon::Exclamation, OK, OK));
    }
    case 36: {
        const std::string text =
            "Error: (" + error + ") attempting to open the " + "current VIEW. Filter and Range Limits ignored.";
        // Noted before the box opens, so the failure is on record even if showing the message
        // throws. show() notes the same text again after the box closes.
        kel::rt::noteFailure(text);
        return static_cast<kel::rt::LONG>(show(36, "View Open Error", text, Icon::Exclamation, OK, OK));
    }
    default:
        throw kel::Error("ShowWarning: warning " + std::to_string(number) + " is not a warning of this program");
    }
}

// Returns only when the file is open, with kNoError or kFileAlreadyOpen; every other path ends in
// a halt or an exception, so callers need not test for failure.
int OpenFileChecked(kel::dict::File& file, kel::rt::BYTE create, kel::rt::BYTE noCreate, kel::rt::BYTE openMode,
                    kel::rt::BYTE shared) {
    (void)openMode;  // the dictionary's files are opened for reading and writing, shared
    (void)shared;
    (void)create;
    const std::string name = file.name();
    int rc = file.open();
    // A locked file gets one more attempt after the driver string is sent. If it is still locked,
    // the second result falls to the default case and ends in warning 30.
    if (rc == kel::dict::kFileLocked) {
        file.sendDriver("Recover=10");
        rc = file.open();
    }
    switch (rc) {
    case kel::dict::kNoError:
    case kel::dict::kFileAlreadyOpen: return rc;
    case kel::dict::kFileNotFound:
        // With noCreate set, warning 4 is skipped and the missing file is reported by warning 30
        // below, which also ends in a halt.
        if (noCreate == 0) ShowWarning(4, name);  // halts
        break;
    case kel::dict::kRecordMismatch: ShowWarning(1, name); break;
    case kel::dict::kKeyInvalid:
        ShowWarning(2, name);  // halts unless the user agrees
        try {
            auto& db = kel::dict::Database::current();
            // A rebuild that throws DictError leads to warning 3, which halts, so the second open
            // below is reached only after a successful REINDEX.
            db.exec(db.rewrite("REINDEX Quorvel." + file.def().name));
        } catch (const kel::dict::DictError&) {
            ShowWarning(3, name);
        }
        rc = file.open();
        if (rc == kel::dict::kNoError || rc == kel::dict::kFileAlreadyOpen) return rc;
        break;
    default: break;
    }
    // Common end for failures not settled above, including a file that still fails to open after
    // its key was rebuilt.
    ShowWarning(30, name);
    kel::rt::Halt(0, "Disk Error");
}

}  // namespace kel::base
