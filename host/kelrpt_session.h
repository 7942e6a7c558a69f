#pragma once
// What the application's main program does around the reports library, for the commands that
// call it: start the library with the host's error and settings objects, hand it the current
// filer and the product, leave the open transmittal records in their record buffers, and shut
// the library down at the end (also when the command fails).
//
// The database is the settings' [Database] SQLConnectString, or the --db file of the command.
// The current filer is the --filer option, else [Host] FilerID of the settings, else the
// database's lowest FilerID (none when the database holds no filer); as the application's filer
// object does, it is also GLO:FilterFilerID, the filer the filer-scoped report modes select. A
// filer that the database does not hold stops the command. The host's tag sets (kelrpt tags) are
// loaded into the library's working tag sets. The transmittal records are the open ones (not
// reset) with the highest number, Form4804 and Form6559.
#include <memory>
#include <ostream>
#include <string>

#include "host/command.h"
#include "host/command_args.h"
#include "host/host_tags.h"
#include "kelrpt.h"
#include "platform/dict/dict.h"
#include "platform/dict/errorclass.h"
#include "platform/dict/filer.h"
#include "platform/dict/globals.h"

namespace kel::host {

class LibrarySession {
public:
    LibrarySession(const Context& ctx, const std::string& dbPath) {
        if (!dbPath.empty()) kel::dict::setConnectString(kel::dict::connectTextFor(dbPath));
        kel::dict::IniClass* settings = nullptr;
        if (!ctx.iniPath.empty()) {
            settings_.Init(ctx.iniPath);
            settings = &settings_;
        }
        KELRPT_INIT(&errors_, settings);
        started_ = true;
        failIfTheCallFailed();
        // The settings may name the database; a --db file wins.
        if (!dbPath.empty() && kel::dict::connectString() != kel::dict::connectTextFor(dbPath)) {
            kel::dict::setConnectString(kel::dict::connectTextFor(dbPath));
            kel::dict::LoadSystemRecord();
        }
        if (!kel::dict::connectString().empty()) {
            product_.FromSystemRecord();
            long filerID = ctx.filerID;
            if (filerID == 0 && settings) filerID = settingFilerID(settings_.Fetch("Host", "FilerID", ""));
            if (filerID == 0) filerID = lowestFilerID();
            if (filerID != 0) filer_.Load(static_cast<kel::rt::LONG>(filerID));
            kel::dict::GLO::FilterFilerID = filer_.FilerID;
            LoadHostTags();
            loadOpenTransmittal("FORM4804");
            loadOpenTransmittal("FORM6559");
        }
        KELRPT_INITDLL(&filer_, &product_);
        failIfTheCallFailed();
    }
    ~LibrarySession() {
        if (started_) KELRPT_KILL();
    }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;

    kel::dict::FilerClass& filer() { return filer_; }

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
        if (outcome == KELRPT_FAILED) throw kel::Error(message[0] ? message : "the library's call failed");
        if (why) *why = message;
        return outcome;
    }
    // [Host] FilerID: blank for none (0), else a filer number read as --filer reads one.
    static long settingFilerID(const std::string& text) {
        if (text.find_first_not_of(' ') == std::string::npos) return 0;
        if (const std::optional<long> v = filerNumberText(text)) return *v;
        throw kel::Error("settings: [Host] FilerID=" + text + " is not a filer number");
    }
    static long lowestFilerID() {
        kel::dict::StatementFile st;
        st.runOrThrow("SELECT MIN(FilerID) AS FilerID FROM Filers");
        long id = st.next() == kel::dict::kNoError ? static_cast<long>(st.record().getLong("FilerID")) : 0;
        st.close();
        return id;
    }
    // Leaves the open transmittal with the highest number in this thread's record buffer, or a
    // cleared buffer when there is none.
    static void loadOpenTransmittal(const char* table) {
        kel::dict::File& f = kel::dict::file(table);
        kel::dict::Record& buffer = f.record();
        buffer.clear();
        const std::string& id = f.def().primaryColumn;
        kel::dict::StatementFile st;
        st.runOrThrow("SELECT * FROM " + f.def().name + " WHERE COALESCE(DateReset, 0) = 0 ORDER BY " + id + " DESC");
        if (st.next() == kel::dict::kNoError) {
            const kel::dict::Record& row = st.record();
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                const std::string& name = buffer.fields()[i].name;
                if (row.has(name)) buffer.setValue(i, row.value(name));
            }
        }
        st.close();
    }

    kel::dict::ErrorClass errors_;
    kel::dict::IniClass settings_;
    kel::dict::FilerClass filer_;
    kel::dict::ProductClass product_;
    bool started_ = false;
};

}  // namespace kel::host
