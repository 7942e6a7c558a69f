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
// (LibrarySession::status). It throws UsageError for bad arguments (exit 2) and Failure for
// anything that failed (exit 1); main prints either as one line "kelrpt: ..." on stderr. Commands
// write their results to ctx.out and never read a terminal: the library asks the prompts, as
// main has set them up from the options (kelrpt_host_start). The host uses the library only
// through include/kelrpt.h.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <stdexcept>

namespace kel::host {

// Something failed: main prints the message and exits with status 1.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    std::ostream* out = nullptr; // results
    std::ostream* err = nullptr; // notes
};

// The context of this run, set by main before the command starts.
const Context& context();

// Bad arguments: main prints the message and exits with status 2.
class UsageError : public Failure {
public:
    using Failure::Failure;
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
