#pragma once
// The host's commands and the context they run in.
//
// A command lives in its own file host/cmd_<name>.cpp and registers itself at start-up:
//
//     namespace {
//     int runPicture(kel::host::Context& ctx, const std::vector<std::string>& args) { ... }
//     }
//     KEL_HOST_COMMAND("picture",
//                      "picture PICTURE VALUE         print VALUE formatted with PICTURE\n"
//                      "picture --read PICTURE TEXT   print the value PICTURE reads from TEXT",
//                      runPicture);
//
// The usage text is shown by --help as it stands, one line per form of the command.
//
// A command answers the exit status of the table below (the same for every command, README and
// --help): kDone, or kNothing when what it asked the library for had nothing to produce
// (LibrarySession::status). It throws UsageError for bad arguments (exit 2) and kel::Error for
// anything that failed (exit 1); main prints either as one line "kelrpt: ..." on stderr. Commands write their results to ctx.out and never read a terminal:
// prompts go through kel::ui::current(), which main has set up from the options.
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/error.h"

namespace kel::ui {
class Transcript;
}

namespace kel::host {

// The exit statuses of kelrpt.
enum ExitStatus : int {
    kDone = 0,     // the request produced what it was asked for
    kFailed = 1,   // a failure (a message was shown)
    kUsage = 2,    // a usage error
    kNothing = 3,  // nothing to produce: no record matched, or the user cancelled
};
// The table as --help prints it.
extern const char* const kExitStatusHelp;

// What the host was started with, for the commands and for the layers they call (the settings
// file is GLO:SystemINI).
struct Context {
    std::string iniPath;         // --ini FILE: the settings file; empty when not given
    std::string answersPath;     // --answers FILE: scripted answers; empty = none
    std::string transcriptPath;  // --transcript FILE; empty = none
    bool headless = false;       // --headless
    bool gui = false;            // --gui: every prompt is a window (the desktop interface)
    std::string bandLogPath;     // --bandlog FILE: the band log of every report of this run
    long filerID = 0;            // --filer N: the current filer (0: [Host] FilerID, else the lowest)
    std::shared_ptr<kel::ui::Transcript> transcript;  // open when transcriptPath is given
    std::ostream* out = nullptr; // results
    std::ostream* err = nullptr; // notes
};

// The context of this run, set by main before the command starts.
const Context& context();

// Bad arguments: main prints the message and exits with status 2.
class UsageError : public kel::Error {
public:
    using kel::Error::Error;
};

using CommandFn = std::function<int(Context&, const std::vector<std::string>&)>;

struct Command {
    std::string name;
    std::string usage;  // shown by --help: one line per form, "picture PICTURE VALUE   what it does"
    CommandFn run;
};

// Every registered command, sorted by name.
std::vector<const Command*> commands();
// The command of that name, or null.
const Command* findCommand(const std::string& name);

// Registers a command when its file's statics are initialised. Two commands of one name stop
// the program at start-up: that is a build mistake, never a choice at run time.
class Registrar {
public:
    Registrar(std::string name, std::string usage, CommandFn run);
};

}  // namespace kel::host

#define KEL_HOST_CONCAT_(a, b) a##b
#define KEL_HOST_CONCAT(a, b) KEL_HOST_CONCAT_(a, b)
#define KEL_HOST_COMMAND(name, usage, fn) \
    static const ::kel::host::Registrar KEL_HOST_CONCAT(kelHostCommand_, __LINE__){name, usage, fn}
