// kelrpt: the host program. It parses the global options, sets up the process-wide UI, the
// headless flag and the debug log's file, and runs one registered command.
//
//   kelrpt [--ini FILE] [--answers FILE] [--transcript FILE] [--headless] [--bandlog FILE] [--filer N]
//          [--db-password-file FILE] COMMAND [ARGS...]
//   kelrpt --help | --version
//
// Exit status, the same for every command (kExitStatusHelp): 0 produced, 1 failed, 2 bad usage,
// 3 nothing to produce. Every error is one line on stderr, "kelrpt: ...".
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/command.h"
#include "host/command_args.h"
#include "host/kelrpt_session.h"
#include "kelrpt.h"

#ifndef KEL_VERSION
#error "KEL_VERSION comes from the CMake project version"
#endif

namespace kel::host {

const char* const kExitStatusHelp =
    "exit status (every command):\n"
    "  0  the request produced what it was asked for\n"
    "  1  a failure (a message was shown)\n"
    "  2  a usage error\n"
    "  3  nothing to produce (no record matched, or the user cancelled)\n";

namespace {

Context gContext;

void printHelp(std::ostream& out) {
    out << "usage: kelrpt [--ini FILE] [--answers FILE] [--transcript FILE] [--headless | --gui] [--bandlog FILE] [--filer N]\n"
           "              [--db-password-file FILE] COMMAND [ARGS...]\n"
           "       kelrpt --help | --version\n"
           "\n"
           "options:\n"
           "  --ini FILE         the settings file (GLO:SystemINI); [Debug] LogFile= names the debug log\n"
           "  --answers FILE     answer prompts from this JSON answers file (unanswered ones take their default)\n"
           "  --transcript FILE  write every prompt and its answer to FILE, one JSON object per line\n"
           "  --headless         never prompt on a terminal and never start a viewer\n"
           "  --gui              every prompt is a window on the desktop (Qt); not with --answers or --headless\n"
           "  --bandlog FILE     write one JSON line per printed band of every report to FILE\n"
           "  --filer N          the current filer (GLO:FilterFilerID and the filer object); default\n"
           "                     [Host] FilerID= of the settings, else the database's lowest FilerID\n"
           "  --db-password-file FILE\n"
           "                     the server database's password: the first line of FILE, a regular file\n"
           "                     only its owner may read (or ~/.pgpass, or PGPASSWORD); a password in the\n"
           "                     command line is refused, every user of the machine could read it\n"
           "  --help, --version\n"
           "\n"
        << kExitStatusHelp
        << "\n"
           "commands:\n";
    for (const Command* c : commands()) {
        size_t start = 0;
        while (start <= c->usage.size()) {
            size_t nl = c->usage.find('\n', start);
            out << "  " << c->usage.substr(start, nl == std::string::npos ? std::string::npos : nl - start) << "\n";
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
    }
}

// A filer number: a whole number from 1 to the largest LONG (blanks around it dropped).
long filerNumber(const std::string& text) {
    if (std::int32_t id = 0; kelrpt_filer_number(text.c_str(), &id) == 1) return id;
    throw UsageError("--filer needs a filer number from 1 to 2147483647, not \"" + text + "\"");
}

// The first line of a password file: a regular file that only its owner may read or write.
std::string passwordFromFile(const std::string& path) {
    const std::string where = "--db-password-file \"" + path + "\"";
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw Failure(where + ": no such file");
    if (!S_ISREG(st.st_mode)) throw Failure(where + ": not a regular file");
    if ((st.st_mode & 077) != 0)
        throw Failure(where + ": other users may read or change it; allow its owner only (chmod 600)");
    std::ifstream in(path, std::ios::binary);
    constexpr std::size_t kLongest = 1024;
    std::string line;
    char ch;
    while (in.get(ch) && ch != '\n') {
        if (line.size() == kLongest) throw Failure(where + ": the first line is longer than 1024 bytes");
        line += ch;
    }
    if (in.bad()) throw Failure(where + ": cannot be read");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw Failure(where + ": the first line is empty");
    return line;
}

// A connection text in the command line that gives a password: every user of the machine can
// read the command line (ps, /proc), so it is refused, wherever it stands.
void refusePasswordInCommandLine(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        const std::string value = a.rfind("--", 0) == 0 && a.find('=') != std::string::npos ? a.substr(a.find('=') + 1) : a;
        if (kelrpt_connect_text_holds_password(value.c_str()) == 1)
            throw UsageError("a database password in the command line is readable by every user of this machine: "
                             "give it in ~/.pgpass, in PGPASSWORD or with --db-password-file FILE");
    }
}

int run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Context& ctx = gContext;
    ctx.out = &std::cout;
    ctx.err = &std::cerr;

    refusePasswordInCommandLine(args);
    std::string passwordFile;
    size_t i = 0;
    // As for a command's options: a value that is itself an option is a mistake, never a file name.
    auto valueOf = [&](const std::string& opt) -> std::string {
        if (i + 1 >= args.size() || args[i + 1].empty()) throw UsageError(opt + " needs a file name");
        if (looksLikeOption(args[i + 1])) throw UsageError(opt + " needs a file name, not the option " + args[i + 1]);
        return args[++i];
    };
    for (; i < args.size(); ++i) {
        std::string a = args[i];
        std::optional<std::string> inlineValue;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            inlineValue = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            if (inlineValue->empty()) throw UsageError(a + " needs a file name");
        }
        auto take = [&](const std::string& opt) { return inlineValue ? *inlineValue : valueOf(opt); };
        if (a == "--help" || a == "-h") {
            printHelp(std::cout);
            return 0;
        } else if (a == "--version") {
            std::cout << "kelrpt " << KEL_VERSION << "\n";
            return 0;
        } else if (a == "--ini") {
            ctx.iniPath = take(a);
        } else if (a == "--answers") {
            ctx.answersPath = take(a);
        } else if (a == "--transcript") {
            ctx.transcriptPath = take(a);
        } else if (a == "--headless") {
            if (inlineValue) throw UsageError("--headless takes no value");
            ctx.headless = true;
        } else if (a == "--gui") {
            if (inlineValue) throw UsageError("--gui takes no value");
            ctx.gui = true;
        } else if (a == "--bandlog") {
            ctx.bandLogPath = take(a);
        } else if (a == "--db-password-file") {
            passwordFile = take(a);
        } else if (a == "--filer") {
            ctx.filerID = filerNumber(inlineValue ? *inlineValue : (i + 1 < args.size() ? args[++i] : std::string()));
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option " + a + " (see kelrpt --help)");
        } else {
            break;
        }
    }
    if (i >= args.size()) throw UsageError("no command given (see kelrpt --help)");
    const Command* command = findCommand(args[i]);
    if (command == nullptr) throw UsageError("unknown command \"" + args[i] + "\" (see kelrpt --help)");
    std::vector<std::string> commandArgs(args.begin() + static_cast<long>(i) + 1, args.end());
    // Every command answers --help with its usage, before anything else is looked at.
    for (const std::string& a : commandArgs) {
        if (a == "--help" || a == "-h") {
            std::cout << "usage: kelrpt [options] " << command->usage << "\n";
            return 0;
        }
    }

    if (ctx.gui && (ctx.headless || !ctx.answersPath.empty()))
        throw UsageError(std::string("--gui shows every prompt as a window: it does not go with ") +
                         (ctx.headless ? "--headless" : "--answers"));
    // The run's prompts, logs and settings (kelrpt_host_start says in which order).
    const std::string password = passwordFile.empty() ? std::string() : passwordFromFile(passwordFile);
    auto given = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    const KelRptHostOptions options{given(ctx.iniPath), given(ctx.answersPath), given(ctx.transcriptPath),
                                    given(ctx.bandLogPath), ctx.headless ? 1 : 0, given(password), ctx.gui ? 1 : 0};
    HostCheck(kelrpt_host_start(&options));
    int status = command->run(ctx, commandArgs);
    std::cout.flush();
    return status;
}

}  // namespace

const Context& context() { return gContext; }

}  // namespace kel::host

namespace {
// Errors are one line on stderr, whatever the message holds.
std::string oneLine(const char* what) {
    std::string s = what;
    for (char& c : s) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    return s;
}
}  // namespace

int main(int argc, char** argv) {
    try {
        int status = kel::host::run(argc, argv);
        if (!std::cout) {
            std::cerr << "kelrpt: cannot write the output\n";
            return 1;
        }
        return status;
    } catch (const kel::host::UsageError& e) {
        std::cerr << "kelrpt: " << oneLine(e.what()) << "\n";
        return 2;
    } catch (const kel::host::Failure& e) {
        std::cerr << "kelrpt: " << oneLine(e.what()) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "kelrpt: internal error: " << oneLine(e.what()) << "\n";
        return 1;
    }
}
