#pragma once
// What the application's main program does around the reports library, for the commands that
// call it, through include/kelrpt.h only: start the library with the host's error and settings
// objects, hand it the current filer and the product, and shut the library down at the end (also
// when the command fails). kelrpt_session_open and kelrpt_session_load (include/kelrpt.h) say
// what the session holds: the database (the settings' [Database] SQLConnectString, or the --db
// file of the command), the current filer (--filer, else [Host] FilerID of the settings, else the
// database's lowest FilerID), the host's tag sets and the open transmittal records.
#include <cstdint>
#include <ostream>
#include <string>

#include "host/command.h"
#include "kelrpt.h"

namespace kel::host {

// The text of the last host entry's failure.
std::string HostError();
// A host entry's status: done returns; a usage refusal throws UsageError, a failure Failure,
// with the library's text.
void HostCheck(std::int32_t status);
// A KelRptWriter onto the std::ostream `user`.
void WriteToStream(void* user, const char* text, std::size_t size);

// --bandlog FILE and --pdf-dir DIR of a command (kelrpt_set_report_output).
void applyReportOutputOptions(const std::string& bandLog, const std::string& pdfDir);
// Reports which procedure each run of a request reached, one line per run on `out`, until
// stopRouteEvents().
void printRouteEvents(std::ostream& out);
void stopRouteEvents();

class LibrarySession {
public:
    LibrarySession(const Context& ctx, const std::string& dbPath) {
        const char* db = dbPath.empty() ? nullptr : dbPath.c_str();
        const char* settings = ctx.iniPath.empty() ? nullptr : ctx.iniPath.c_str();
        if (kelrpt_session_open(&objects_, settings, db) != KELRPT_HOST_DONE) {
            const std::string why = HostError();
            kelrpt_session_close(&objects_);
            throw Failure(why);
        }
        try {
            KELRPT_INIT(objects_.errors, objects_.settings);
            failIfTheCallFailed();
            HostCheck(kelrpt_session_load(&objects_, db, static_cast<std::int32_t>(ctx.filerID)));
            KELRPT_INITDLL(objects_.filer, objects_.product);
            failIfTheCallFailed();
        } catch (...) {
            // A session that did not start ends here, without KELRPT:KILL.
            kelrpt_session_close(&objects_);
            throw;
        }
        started_ = true;
    }
    ~LibrarySession() {
        if (started_) KELRPT_KILL();
        kelrpt_session_close(&objects_);
    }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    // The library's entries return nothing; how the last one ended is KELRPT:OUTCOME. A failed
    // or refused call (the user has been shown why) ends the command with status 1.
    static void failIfTheCallFailed() { (void)lastOutcome(); }

    // The exit status of a command that asked the library for output: kDone when the last call
    // produced some; a failure throws (status 1); nothing to produce answers kNothing after one
    // line on stderr, "kelrpt: <what>: nothing produced", with the library's reason when it gave one.
    static int status(const std::string& what) {
        std::string why;
        if (lastOutcome(&why) == KELRPT_PRODUCED) return kDone;
        for (char& c : why)
            if (c == '\n' || c == '\r') c = ' ';
        if (auto* err = context().err) *err << "kelrpt: " << what << ": nothing produced" << (why.empty() ? "" : ": " + why) << "\n";
        return kNothing;
    }

private:
    // KELRPT_PRODUCED or KELRPT_NOTHING (and the reason given); a failure throws its message.
    static int lastOutcome(std::string* why = nullptr) {
        char message[4096];
        const int outcome = KELRPT_OUTCOME(message, sizeof message);
        if (outcome == KELRPT_FAILED) throw Failure(message[0] ? message : "the library's call failed");
        if (why) *why = message;
        return outcome;
    }

    KelRptSession objects_{};
    bool started_ = false;
};

}  // namespace kel::host
