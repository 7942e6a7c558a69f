// The host program's entries of include/kelrpt.h (kelrpt_*): what the kelrpt program uses beyond
// the exported report entries. Each runs its work inside HostCall, which answers a status and
// keeps the failure's text for kelrpt_host_error, so no exception reaches the host.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "entry/host_tags.h"
#include "entry/job_json.h"
#include "entry/layout_sample.h"
#include "entry/router.h"
#include "entry/selfcheck.h"
#include "entry/stateqtr_rows.h"
#include "kelrpt.h"
#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/errorclass.h"
#include "platform/dict/filer.h"
#include "platform/dict/globals.h"
#include "platform/glo/glo.h"
#include "platform/os/debuger.h"
#include "platform/os/env.h"
#include "platform/os/os.h"
#include "platform/reportengine/bandlog.h"
#include "platform/reportengine/resources.h"
#include "platform/runtime/error.h"
#include "platform/runtime/halt.h"
#include "platform/runtime/ini.h"
#include "platform/runtime/limits.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"
#include "platform/ui/desktop/desktop.h"
#include "platform/ui/ui.h"
#include "reports/balancing/bal_rpt_job_parms.h"
#include "reports/balancing/balance_report.h"

namespace kel::entry {
namespace {

// A refusal that is the caller's mistake: KELRPT_HOST_USAGE.
class HostUsage : public kel::Error {
public:
    using kel::Error::Error;
};

// What the run was started with (kelrpt_host_start).
struct HostRun {
    // The path, not the contents: namedDatabase loads the file anew from it, and the self-check is
    // handed it too. Empty means no settings file.
    std::string settings;
    // Shared with the prompts' object that setUpUi installs. Null until a start names a transcript
    // file.
    std::shared_ptr<kel::ui::Transcript> transcript;
};
// One record for the whole process, made at first use and never passed across the C interface.
// Writes to it are not locked, so kelrpt_host_start belongs before other threads use the entries
// that read it.
HostRun& hostRun() {
    static HostRun r;
    return r;
}

// Held per thread: a failure's text can be read only on the thread whose entry failed, and the
// next HostCall on that thread wipes it.
thread_local std::string tLastError;

// Turns the ways a piece of work can end into a status. The order of the handlers matters:
// HostUsage derives from kel::Error, so it must be caught before it, or a caller's mistake would
// be answered as KELRPT_HOST_FAILED.
template <class Work>
int32_t HostCall(Work&& work) noexcept {
    try {
        tLastError.clear();
        // The work's own status goes back unchanged, so work can also answer KELRPT_HOST_FAILED
        // without throwing; the error text then stays empty, as it does for a self-check that
        // fails.
        return work();
    } catch (const HostUsage& e) {
        tLastError = e.what();
        return KELRPT_HOST_USAGE;
    } catch (const kel::rt::Halted& e) {
        // A halt is a failure whatever level it asked for.
        tLastError = e.message();
    } catch (const kel::Error& e) {
        tLastError = e.what();
    } catch (const std::exception& e) {
        tLastError = std::string("internal error: ") + e.what();
    } catch (...) {
        tLastError = "internal error: an unknown failure";
    }
    // Reached from each handler except the HostUsage one, which has returned its own status.
    return KELRPT_HOST_FAILED;
}

// The text an entry produces, handed to the caller's writer when the entry ends, also when it
// ends by a failure (what was produced before it is the caller's).
class Output {
public:
    Output(KelRptWriter writer, void* user) : writer_(writer), user_(user) {}
    // The writer is called at most once, with the whole text, and not at all for empty text. The
    // pointer is good only during that call. When work fails, this runs while the exception
    // unwinds, so the writer has its text before HostCall stores the error. The writer must not
    // throw, since an exception leaving a destructor ends the process.
    ~Output() {
        if (writer_ == nullptr) return;
        const std::string text = text_.str();
        if (!text.empty()) writer_(user_, text.data(), text.size());
    }
    // A copy would hand the same text to the writer a second time when it was destroyed.
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    std::ostream& stream() { return text_; }

private:
    KelRptWriter writer_;
    void* user_;
    std::ostringstream text_;
};

std::string textOf(const char* s) { return s ? std::string(s) : std::string(); }

// Gives a number from 1 to 2147483647, or nothing for any other text. Shared by the command line
// check, kelrpt_filer_number, and by the settings, so both accept the same forms.
std::optional<int32_t> filerNumber(const std::string& text) {
    const std::string digits(kel::rt::trimSpaces(text));
    if (digits.empty()) return std::nullopt;
    // Only digits pass, so "-5" and "+5" are refused. The limit of ten digits keeps stoll from
    // overflowing, but it counts leading zeros: "0000000042" gives 42, while the same number
    // written with eleven digits is refused.
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 10) return std::nullopt;
    const long long v = std::stoll(digits);
    // Ten digits can still exceed 32 bits: 2147483648 gets this far and is refused here, as is 0.
    // The cast below therefore cannot lose anything.
    if (v < 1 || v > 2147483647LL) return std::nullopt;
    return static_cast<int32_t>(v);
}

// The settings file names the debug log; one that cannot be read stops the run here rather than
// running on defaults.
void applySettings(const std::string& path) {
    // Running without a settings file is allowed; the debug log and the PDF folder are then left
    // alone.
    if (path.empty()) return;
    // A settings file that is not there is a mistake in the command line, never an empty one.
    if (!kel::os::env().exists(path)) throw kel::Error("settings file \"" + path + "\": no such file");
    auto ini = kel::rt::IniFile::load(path);
    if (auto log = ini.get("Debug", "LogFile"); log && !log->empty()) kel::os::Debuger::setLogFile(*log);
    // What a killed run left in the PDF folder (its hidden partial PDFs) goes before this run starts.
    if (auto pdf = ini.get("Preferences", "DefaultPathPDF"); pdf && !pdf->empty()) kel::os::removeLeftovers(*pdf);
}

// The prompts of this run: windows with gui; scripted when answers are given or nobody can be
// asked on a terminal, else the terminal.
void setUpUi(const std::string& answers, bool headless, bool gui, const std::shared_ptr<kel::ui::Transcript>& transcript) {
    using kel::ui::Scripted;
    // The order decides which wish wins: gui goes before an answers file, and an answers file
    // before headless. The terminal needs both standard input and standard error to be terminals;
    // standard output is not looked at, so redirecting it alone does not turn the prompts off.
    if (gui) {
        kel::ui::setCurrent(kel::ui::openDesktop(transcript));
    } else if (!answers.empty()) {
        kel::ui::setCurrent(Scripted::fromFile(answers, Scripted::Mode::Defaults, transcript));
    } else if (headless || !::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO)) {
        // No answers are given here, so the prompts depend on the Defaults mode alone instead of
        // waiting for someone to type.
        kel::ui::setCurrent(Scripted::empty(Scripted::Mode::Defaults, transcript));
    } else {
        kel::ui::setCurrent(kel::ui::Terminal::onStdio(transcript));
    }
}

// [Host] FilerID: blank for none (0), else a filer number read as --filer reads one.
int32_t settingFilerID(const std::string& text) {
    // Blank text means that no filer was chosen, and the caller goes on to the lowest one. A
    // written "0" is not blank: filerNumber refuses it and the throw below reports it.
    if (text.find_first_not_of(' ') == std::string::npos) return 0;
    if (const std::optional<int32_t> v = filerNumber(text)) return *v;
    throw kel::Error("settings: [Host] FilerID=" + text + " is not a filer number");
}

int32_t lowestFilerID() {
    kel::dict::StatementFile st;
    st.runOrThrow("SELECT MIN(FilerID) AS FilerID FROM Filers");
    // Answers 0 when no row can be read. kelrpt_session_load takes 0 as no filer and then loads
    // none.
    const int32_t id = st.next() == kel::dict::kNoError ? static_cast<int32_t>(st.record().getLong("FilerID")) : 0;
    st.close();
    return id;
}

// Leaves the open transmittal with the highest number in this thread's record buffer, or a
// cleared buffer when there is none.
void loadOpenTransmittal(const char* table) {
    kel::dict::File& f = kel::dict::file(table);
    kel::dict::Record& buffer = f.record();
    // Cleared before the query, so that no field of an earlier transmittal survives when no open
    // one is found.
    buffer.clear();
    const std::string& id = f.def().primaryColumn;
    kel::dict::StatementFile st;
    // A NULL DateReset counts as 0, so such a row is open too. The descending order puts the
    // highest number first, and only that first row is read. The table and column names come from
    // the dictionary's definition.
    st.runOrThrow("SELECT * FROM " + f.def().name + " WHERE COALESCE(DateReset, 0) = 0 ORDER BY " + id + " DESC");
    if (st.next() == kel::dict::kNoError) {
        const kel::dict::Record& row = st.record();
        // Values are matched by column name, not by position, because SELECT * returns columns in
        // the table's order, which need not be the buffer's. A field the row lacks keeps its
        // cleared value.
        for (std::size_t i = 0; i < buffer.size(); ++i) {
            const std::string& name = buffer.fields()[i].name;
            if (row.has(name)) buffer.setValue(i, row.value(name));
        }
    }
    st.close();
}

// The database a db command names: its text, else the settings' [Database] SQLConnectString.
std::string namedDatabase(const char* database) {
    // A database given by the caller wins, and the settings file is then not opened at all. The
    // text goes back as it was written; callers put it through connectTextFor where they need the
    // full form.
    if (database != nullptr && *database != '\0') return database;
    const std::string& settings = hostRun().settings;
    std::string text = settings.empty() ? std::string() : kel::rt::IniFile::load(settings).get("Database", "SQLConnectString", "");
    if (text.empty()) throw HostUsage("no database named, and no [Database] SQLConnectString= in the settings");
    return text;
}

std::string readHostFile(const char* path) {
    // Null and empty paths are refused as a usage mistake before any file is touched, which sets
    // them apart from a file that cannot be read.
    if (path == nullptr || *path == '\0') throw HostUsage("no file named");
    return kel::rt::readOutsideFile(path, "job file");
}

struct RouteObserver {
    KelRptRouteObserver fn = nullptr;
    void* user = nullptr;
};

}  // namespace
}  // namespace kel::entry

using kel::entry::HostCall;

extern "C" {

// Does not go through HostCall, which would clear the very text being asked for. The text stays in
// place, so it can be read again, perhaps into a larger buffer; it is empty after an entry that
// succeeded.
KELRPT_EXPORT void kelrpt_host_error(char* message, size_t size) {
    if (message == nullptr || size == 0) return;
    const std::string& text = kel::entry::tLastError;
    // Leaves room for the terminator: a six-byte ASCII text and size 4 give n = 3, so three bytes
    // and the closing zero are written.
    std::size_t n = std::min(text.size(), size - 1);
    // Back to the start of a UTF-8 character when the cut falls inside one.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

// Sets up the process before the other host entries are used. The steps run in order and the first
// failure stops the rest, but what was already set stays set.
KELRPT_EXPORT int32_t kelrpt_host_start(const KelRptHostOptions* options) {
    return HostCall([&] {
        if (options == nullptr) throw kel::entry::HostUsage("no options given");
        kel::entry::HostRun& run = kel::entry::hostRun();
        kel::os::setHeadless(options->headless != 0);
        // Page folders and spool folders of this user's runs that were killed outright.
        kel::os::removeLeftovers(kel::os::tempFolder());
        // Null leaves the password as it was, while an empty string is passed on as a value.
        if (options->serverPassword != nullptr) kel::dict::setServerPassword(options->serverPassword);
        run.settings = kel::entry::textOf(options->settings);
        kel::entry::applySettings(run.settings);  // first: a settings file that is refused leaves no transcript behind
        if (options->transcript != nullptr && *options->transcript != '\0')
            run.transcript = kel::ui::Transcript::toFile(options->transcript);
        if (options->bandLog != nullptr && *options->bandLog != '\0') kel::re::setProcessBandLog(options->bandLog);
        // Comes last because the prompts are given run.transcript, which must have been opened by
        // then.
        kel::entry::setUpUi(kel::entry::textOf(options->answers), options->headless != 0, options->gui != 0, run.transcript);
        return KELRPT_HOST_DONE;
    });
}

// Answers yes or no rather than a status and bypasses HostCall, so asking does not wipe the last
// failure's text. Null text answers 0.
KELRPT_EXPORT int32_t kelrpt_connect_text_holds_password(const char* text) {
    try {
        return text != nullptr && kel::dict::connectTextHoldsPassword(text) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

KELRPT_EXPORT int32_t kelrpt_filer_number(const char* text, int32_t* filerID) {
    try {
        const std::optional<int32_t> v = text ? kel::entry::filerNumber(text) : std::nullopt;
        // The caller's variable is written only for a valid number, so a default in it survives a
        // refusal. A null filerID makes this a plain check of the text.
        if (v && filerID != nullptr) *filerID = *v;
        return v ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Makes the objects a session consists of; kelrpt_session_load fills them afterwards. The session
// is overwritten without freeing what it held, so one already open must be closed first. If a step
// throws, the objects made so far stay in the session for kelrpt_session_close to free.
KELRPT_EXPORT int32_t kelrpt_session_open(KelRptSession* session, const char* settingsFile, const char* database) {
    return HostCall([&] {
        if (session == nullptr) throw kel::entry::HostUsage("no session given");
        *session = KelRptSession{};
        const std::string db = kel::entry::textOf(database);
        // Without a database the current connect string is left alone; kelrpt_session_load later
        // looks at whatever is set by then.
        if (!db.empty()) kel::dict::setConnectString(kel::dict::connectTextFor(db));
        session->errors = new kel::dict::ErrorClass;
        session->filer = new kel::dict::FilerClass;
        session->product = new kel::dict::ProductClass;
        // With no settings file the pointer stays null, which kelrpt_session_load tests before it
        // asks for the filer.
        if (const std::string settings = kel::entry::textOf(settingsFile); !settings.empty()) {
            session->settings = new kel::dict::IniClass;
            session->settings->Init(settings);
        }
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_session_load(KelRptSession* session, const char* database, int32_t filerID) {
    return HostCall([&] {
        if (session == nullptr || session->filer == nullptr || session->product == nullptr)
            throw kel::entry::HostUsage("no session opened");
        // The settings may name the database; a database given wins.
        const std::string db = kel::entry::textOf(database);
        // Compares the full forms, so naming the database already in use does not read the system
        // record again. After a real change it must be read before FromSystemRecord below, or the
        // product would be filled from the earlier database's record.
        if (!db.empty() && kel::dict::connectString() != kel::dict::connectTextFor(db)) {
            kel::dict::setConnectString(kel::dict::connectTextFor(db));
            kel::dict::LoadSystemRecord();
        }
        // With no database at all the load still succeeds, leaving the filer and product as
        // kelrpt_session_open made them.
        if (!kel::dict::connectString().empty()) {
            session->product->FromSystemRecord();
            // The filer is chosen in three steps, each tried only while the number is 0: the
            // argument, then [Host] FilerID, then the lowest in Filers. With argument 0 and
            // FilerID=12, filer 12 is loaded; with a blank setting, the lowest.
            int32_t id = filerID;
            if (id == 0 && session->settings) id = kel::entry::settingFilerID(session->settings->Fetch("Host", "FilerID", ""));
            if (id == 0) id = kel::entry::lowestFilerID();
            if (id != 0) session->filer->Load(static_cast<kel::rt::LONG>(id));
            // Taken from the filer object after the load rather than from id, so the filter
            // follows what the object really holds.
            kel::dict::GLO::FilterFilerID = session->filer->FilerID;
            kel::entry::LoadHostTags();
            kel::entry::loadOpenTransmittal("FORM4804");
            kel::entry::loadOpenTransmittal("FORM6559");
        }
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT void kelrpt_session_close(KelRptSession* session) {
    if (session == nullptr) return;
    try {
        // Deleting a null pointer does nothing, so a session that was only partly opened can be
        // closed. The error object goes last, after the objects made later than it.
        delete session->product;
        delete session->filer;
        delete session->settings;
        delete session->errors;
    } catch (...) {
    }
    *session = KelRptSession{};
}

KELRPT_EXPORT int32_t kelrpt_set_report_output(const char* bandLog, const char* pdfDir) {
    return HostCall([&] {
        // A null or empty argument leaves that output as it was. The band log is set before the
        // folder is checked, so it stays set even when the folder is refused.
        if (bandLog != nullptr && *bandLog != '\0') kel::re::setProcessBandLog(bandLog);
        if (pdfDir == nullptr || *pdfDir == '\0') return KELRPT_HOST_DONE;
        const std::string folder = pdfDir;
        if (kel::os::env().makeFolders(folder) != 0) throw kel::Error(folder + ": not a folder the PDFs can be written to");
        // Made absolute so that a later change of the working directory does not move the output,
        // and ended with one slash: "out" under /home/u becomes /home/u/out/.
        std::string dir = std::filesystem::absolute(folder).string();
        if (dir.back() != '/') dir += '/';
        kel::dict::FilePath::DefaultPathPDF = dir;
        kel::os::removeLeftovers(dir);  // hidden partial PDFs of a run that was killed outright
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT void kelrpt_set_trace(int32_t on) { kel::dict::GLO::ShowDebug = on != 0 ? 1 : 0; }

KELRPT_EXPORT void kelrpt_set_primary_form(uint8_t formType) {
    try {
        // The form's number and name are kept as a pair and must be changed together, which is why
        // the name is looked up here and not asked of the host.
        kel::dict::ThreadMan::PrimaryFormType = static_cast<kel::rt::BYTE>(formType);
        kel::dict::ThreadMan::PrimaryFormName = kel::glo::GetFormName(static_cast<kel::rt::BYTE>(formType));
    } catch (...) {
    }
}

KELRPT_EXPORT void kelrpt_set_route_observer(KelRptRouteObserver observer, void* user) {
    try {
        // A null observer removes the current one.
        if (observer == nullptr) {
            kel::entry::setRouteObserver(nullptr);
            return;
        }
        // The function and the user pointer are captured by value and kept after this entry
        // returns, so what user points to must live until the observer is replaced or removed.
        kel::entry::setRouteObserver([observer, user](const kel::entry::RouteEvent& e) {
            // Held in a local because the event carries only a pointer to its characters. The
            // event's strings end with the callback, so an observer that needs them later must
            // copy them; the job is copied into the event.
            const std::string formName = kel::glo::GetFormName(e.job.FormType);
            KelRptRouteEvent event{};
            event.job = e.job;
            event.procedure = e.procedure.c_str();
            event.formName = formName.c_str();
            event.built = e.built ? 1 : 0;
            event.transaction = e.transaction ? 1 : 0;
            event.refused = e.refused ? 1 : 0;
            observer(user, &event);
        });
    } catch (...) {
    }
}

KELRPT_EXPORT int32_t kelrpt_job_read(const char* path, TypeRptJobParms* job) {
    return HostCall([&] {
        if (job == nullptr) throw kel::entry::HostUsage("no job record given");
        *job = kel::entry::JobFromJson(kel::entry::readHostFile(path), path);
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_job_write(const TypeRptJobParms* job, int32_t hex, KelRptWriter writer, void* user) {
    return HostCall([&] {
        if (job == nullptr) throw kel::entry::HostUsage("no job record given");
        kel::entry::Output out(writer, user);
        out.stream() << (hex != 0 ? kel::entry::JobToHex(*job) : kel::entry::JobToJson(*job));
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_balance_report(int32_t kind, const char* parmsPath, int32_t run) {
    return HostCall([&] {
        // The kind is checked before the parameter file is read, so a wrong kind is reported even
        // when the file is bad as well.
        if (kind != 941 && kind != 945) throw kel::entry::HostUsage("balance: " + std::to_string(kind) + " is neither 941 nor 945");
        kel::reports::BalRptJobParms parms =
            kel::reports::BalRptJobParmsFromJson(kel::entry::readHostFile(parmsPath), parmsPath);
        // With run 0 the entry only checks that the parameters can be read; no report is started.
        if (run == 0) return KELRPT_HOST_DONE;
        if (kind == 941) kel::reports::BalanceReport941(parms);
        else kel::reports::BalanceReport945(parms);
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_stateqtr_rows_read(const char* path, TypeStateQTRQueue* rows, int32_t capacity,
                                                int32_t* count) {
    return HostCall([&] {
        if (count == nullptr) throw kel::entry::HostUsage("no count given");
        const std::vector<TypeStateQTRQueue> read = kel::entry::ReadStateQtrRows(kel::entry::readHostFile(path), path);
        *count = static_cast<int32_t>(read.size());
        // Rows are copied only when all of them fit. With five rows and capacity 3, count becomes
        // 5, nothing is copied and the status is still KELRPT_HOST_DONE, so the caller must
        // compare count with its capacity. Passing null rows asks for the count alone; a second
        // call reads the file again.
        if (rows != nullptr && capacity >= *count) std::copy(read.begin(), read.end(), rows);
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_tags_change(int32_t set, const char* table, const int32_t* ids, size_t count, int32_t tag,
                                         int32_t* held) {
    return HostCall([&] {
        // Null ids are accepted only with count 0, which makes an empty list below.
        if (table == nullptr || (ids == nullptr && count != 0)) throw kel::entry::HostUsage("tags: no table or IDs given");
        const std::vector<long> list(ids, ids + count);
        const long n = kel::entry::ChangeHostTags(set, table, list, tag != 0);
        if (held != nullptr) *held = static_cast<int32_t>(n);
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_db_init(const char* database, KelRptWriter writer, void* user) {
    return HostCall([&] {
        const std::string text = kel::dict::connectTextFor(kel::entry::namedDatabase(database));
        kel::dict::initConnectString(text);
        // Made after the database has been created, so a failed creation writes no line.
        kel::entry::Output out(writer, user);
        out.stream() << "created " << kel::dict::parseConnectString(text) << " (schema version " << kel::dict::kSchemaVersion << ")\n";
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_db_demo(const char* database, const KelRptDemoOptions* options, KelRptWriter writer,
                                     void* user) {
    return HostCall([&] {
        const std::string target = kel::entry::namedDatabase(database);
        kel::dict::DemoOptions o;
        if (options != nullptr) {
            // A negative option keeps the default that DemoOptions holds, while 0 is taken as a
            // real value: filers -1 with seed 0 changes only the seed.
            if (options->filers >= 0) o.filers = options->filers;
            if (options->formsPerType >= 0) o.formsPerType = options->formsPerType;
            if (options->seed >= 0) o.seed = static_cast<std::uint64_t>(options->seed);
            if (options->progId >= 0) o.progId = options->progId;
        }
        kel::dict::writeDemoDatabase(target, o);
        kel::entry::Output out(writer, user);
        // Reports the values in o, so defaults the caller did not choose are shown too.
        out.stream() << "created " << kel::dict::parseConnectString(kel::dict::connectTextFor(target)) << ": " << o.filers
                     << " filers, " << o.formsPerType << " forms per form type, seed " << o.seed << "\n";
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_layout_render(const char* module, const char* label, const char* out, const char* bandLog,
                                           int32_t rows, double dpi, KelRptWriter writer, void* user) {
    return HostCall([&] {
        const std::string folder = kel::entry::textOf(out);
        if (folder.empty()) throw kel::entry::HostUsage("--out DIR is needed");
        std::string log = kel::entry::textOf(bandLog);
        // Without a band log of its own the sample's log goes beside its pages: folder "x" gives
        // x/bandlog.jsonl.
        if (log.empty()) log = folder + "/bandlog.jsonl";
        // Made before the rendering starts, so paths written to it before a failure still reach
        // the caller.
        kel::entry::Output paths(writer, user);
        kel::entry::RenderLayoutSample(kel::entry::textOf(module), kel::entry::textOf(label), folder, log, rows, dpi,
                                       paths.stream());
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_layout_list(KelRptWriter writer, void* user) {
    return HostCall([&] {
        kel::entry::Output out(writer, user);
        for (const auto& name : kel::re::resourceNames()) out.stream() << name << "\n";
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_picture(const char* picture, const char* value, int32_t read, KelRptWriter writer,
                                     void* user) {
    return HostCall([&] {
        // Parsed before the output exists, so a picture that is refused produces no text. A
        // nonzero read turns formatted text back into a value; 0 formats the value.
        auto p = kel::rt::Picture::parse(kel::entry::textOf(picture));
        const std::string text = kel::entry::textOf(value);
        kel::entry::Output out(writer, user);
        // Date and time pictures take the day or clock number; number and pattern pictures a
        // decimal text; @S pictures the text itself.
        if (read != 0) out.stream() << p.deformat(text).toString();
        else out.stream() << p.format(std::string_view(text));
        return KELRPT_HOST_DONE;
    });
}

KELRPT_EXPORT int32_t kelrpt_selfcheck(KelRptWriter writer, void* user) {
    return HostCall([&] {
        kel::entry::Output out(writer, user);
        // Uses the settings path and transcript left by kelrpt_host_start; without a start they
        // are empty and null.
        const kel::entry::HostRun& run = kel::entry::hostRun();
        // A check that failed has said so in its line: no failure text beside it.
        return kel::entry::RunSelfcheck(run.settings, run.transcript, out.stream()) ? KELRPT_HOST_DONE : KELRPT_HOST_FAILED;
    });
}

}  // extern "C"
