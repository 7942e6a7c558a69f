/*
 * Turns the text of one session request into a list of runs and starts a report job for each.
 * SessionRpt checks and splits the text, then either queues the session itself or lets ReportLoop
 * fill the queue from tags, import logs or, through LoadSessionForms, e-file logs. The routines
 * work on one shared DispatchCall, whose FormType and SessionID must be set before the queue is
 * filled. A queue entry carries either a LOGID or a FORMTYPE and leaves the other 0, so the report
 * mode decides which one the run loop reads.
 */
#include "entry/session_loop.h"

#include <algorithm>
#include <cctype>

#include "reports/base/library.h"
#include "entry/outcome.h"
#include "entry/router.h"
#include "entry/text_number.h"
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/managers.h"
#include "platform/dict/tags.h"
#include "platform/glo/glo.h"
#include "platform/runtime/outcome.h"
#include "platform/ui/ui.h"

namespace kel::entry {
using namespace kel::base;
namespace {

namespace dict = kel::dict;

// Inserted after the last entry whose form type is not greater: the queue stays sorted by
// FORMTYPE and equal ones keep their order.
void addSortedByFormType(std::vector<SessionLogEntry>& q, SessionLogEntry e) {
    // With 5, 20, 30 in the queue, a new 20 goes between the old 20 and the 30.
    auto at = std::upper_bound(q.begin(), q.end(), e,
                               [](const SessionLogEntry& a, const SessionLogEntry& b) { return a.FORMTYPE < b.FORMTYPE; });
    q.insert(at, e);
}

std::string clip(std::string_view s) { return std::string(kel::rt::clipText(s)); }

// The custom note of a state request is cleared at the end of the request, also when a report
// ends it by an exception.
struct StateNoteGuard {
    // Stays false for a request without a state, so a note set elsewhere is then left alone.
    bool set = false;
    ~StateNoteGuard() {
        if (set) dict::GLO::CustomNote = "";
    }
};

}  // namespace

// For "32,1234,NY" with firstComma 2 the number is "1234" and the state "NY", which is accepted.
// firstComma must be a real position: npos plus 1 wraps to 0 and the form type would be checked as
// the number.
bool TransactionParmsValid(std::string_view text, std::size_t firstComma) {
    const std::size_t second = text.find(',', firstComma + 1);
    std::string_view number = text.substr(firstComma + 1, second == std::string_view::npos ? std::string_view::npos : second - firstComma - 1);
    while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
    // A log or session number: 1 to 9 digits (a LONG never wraps).
    if (number.empty() || number.size() > 9) return false;
    // Stricter than TextToLong, which also takes a sign and a fraction: "-5" and "12.0" are
    // refused here.
    for (char c : number)
        if (c < '0' || c > '9') return false;
    // The state may be left out together with its comma, but "32,1234," is refused, because an
    // empty state is not two letters.
    if (second == std::string_view::npos) return true;
    const std::string_view state = kel::rt::clipText(text.substr(second + 1));
    // The casts matter because isalpha is undefined for negative char values, which bytes above
    // 127 can be.
    return state.size() == 2 && std::isalpha(static_cast<unsigned char>(state[0])) != 0 &&
           std::isalpha(static_cast<unsigned char>(state[1])) != 0;
}

void SessionRpt(DispatchCall& call) {
    TypeRptJobParms job = clearedJob();
    // The request routines hold the text's length and comma positions in BYTEs: the text is at
    // most 255 characters.
    std::string text = clip(std::string_view(call.parms).substr(0, 255));
    const std::size_t length = text.size();
    const std::size_t p1 = text.find(',');  // 0-based; npos when none
    // Shows the message and records the same text as the failure; the callers return straight
    // after it, before the call's fields are changed.
    auto refuse = [&text] {
        kel::ui::Message m;
        m.id = "session.invalid";
        m.text = "Invalid SessionRpt call (Form,SessionID): " + text;
        kel::ui::current().message(m);
        NoteFailure(m.text);
    };
    // The shortest text that passes has three characters, such as "5,1"; "5," and ",12" are
    // refused.
    if (p1 == std::string::npos || p1 == 0 || length <= 2) return refuse();
    if (isTransactionMode(call.ReportType) && !TransactionParmsValid(text, p1)) return refuse();
    call.FormType = TextToByte(std::string_view(text).substr(0, p1));
    // Declared at function level so that the note lasts through all the runs below and not just
    // through the parsing.
    StateNoteGuard noteFlag;
    const std::size_t p2 = text.find(',', p1 + 1);
    if (p2 != std::string::npos) {
        // A number beyond the LONG range throws here, before the note is set; text that is no
        // number gives 0.
        call.SessionID = TextToLong(std::string_view(text).substr(p1 + 1, p2 - p1 - 1), "session");
        // Any further commas stay part of the state text.
        std::string state = text.substr(p2 + 1);
        dict::GLO::CustomNote = state;
        setFilterState(job, state);
        noteFlag.set = true;
    } else {
        call.SessionID = TextToLong(std::string_view(text).substr(p1 + 1), "session");
    }
    Trace("Session RPT - Type: " + kel::glo::GetFormName(call.FormType) + ", ID: " + std::to_string(call.SessionID) +
          ", State: " + filterState(job) + ", Loop: " + std::to_string(call.Loop));

    // These settings hold for all runs of the request; the loop below replaces only SessionID and,
    // in the two e-file modes, FormType.
    job.ReportMode = call.ReportType;
    job.ReportOrder = ReportOrder::Ask;
    job.PreviewMode = PreviewMode::Ask;
    job.ValidationMode = 1;
    job.FormType = call.FormType;
    job.UseExtended = 1;

    if (call.Loop == 1) {
        ReportLoop(call);
    } else {
        // Without looping the session number itself takes the LOGID place, so the loop below
        // treats it like a log.
        call.SessionLogQ.push_back({call.SessionID, 0});
    }

    // Kept in a variable because the queue is already empty when the closing note asks whether
    // there were any runs.
    const std::size_t runs = call.SessionLogQ.size();
    const bool perFormType = call.ReportType == ReportMode::EFileSession || call.ReportType == ReportMode::StateEFileSession;
    for (std::size_t i = 0; i < runs; ++i) {
        const SessionLogEntry entry = call.SessionLogQ[i];
        // The tags must be in place before the report starts, and the set is emptied after it so
        // that they do not carry over.
        if (call.ReportType == ReportMode::StateEFileSession) TagSubRecs(call, entry.FORMTYPE);
        if (perFormType) {
            job.FormType = entry.FORMTYPE;
            // Entries of these modes have LOGID 0, so the session comes from the call.
            job.SessionID = call.SessionID;
            Trace("     Call RunExtReport: " + kel::glo::GetFormName(entry.FORMTYPE) +
                  " Session: " + std::to_string(call.SessionID));
        } else {
            // This is an import log's number in import mode and the session's own number in a
            // single run.
            job.SessionID = entry.LOGID;
        }
        RunExtReport(job, nullptr);
        if (call.ReportType == ReportMode::StateEFileSession) dict::NEWTAG::PTRM(entry.FORMTYPE);
    }
    // A later request using the same DispatchCall would otherwise repeat these runs.
    call.SessionLogQ.clear();
    // Nothing produced: say how the text was read (a session that holds no number reads as 0).
    if (!kel::rt::producedOutput()) {
        std::string read = "\"" + text + "\" read as form type " + std::to_string(call.FormType) + " (" +
                           kel::glo::GetFormName(call.FormType) + "), session " + std::to_string(call.SessionID);
        if (noteFlag.set) read += ", state \"" + filterState(job) + "\"";
        if (runs == 0) read += ": the session has no log to report";
        NoteNothing(read);
    }
}

void ReportLoop(DispatchCall& call) {
    if (call.ReportType == ReportMode::EFileSession || call.ReportType == ReportMode::StateEFileSession) {
        // The tag set has the same number as the report mode.
        const LONG set = call.ReportType;
        // Tagged form types replace those of the session's logs, which are then not read at all.
        if (dict::CNTTAG::PTRM(set) != 0) {
            // A tag value of 0 marks the end of the walk. Sorting on insertion makes the result
            // independent of the order in which the tags come.
            for (LONG v = dict::FSTTAG::PTRM(set); v != 0; v = dict::NXTTAG::PTRM(set))
                addSortedByFormType(call.SessionLogQ, {0, static_cast<BYTE>(v)});
            return;
        }
        LoadSessionForms(call);
    } else if (call.ReportType == ReportMode::ImportSession) {
        dict::FileManager& access = dict::Access("IMPLOG");
        access.open();
        dict::File& f = access.file();
        dict::Record& r = f.record();
        r.clear();
        // The record serves first as the search key and then receives each record read, so the key
        // is filled after clear() and before set().
        r.setLong("SessionID", call.SessionID);
        if (f.set("BY_SESSIONIMPLOGID") == dict::kNoError) {
            // The index keeps a session's records together, so the first one with another
            // SessionID ends the list. If positioning fails, the queue just stays empty.
            while (access.next() == dict::kLevelBenign && r.getLong("SessionID") == call.SessionID)
                call.SessionLogQ.push_back({static_cast<LONG>(r.getLong("ImpLogID")), 0});
        }
        access.close();
    }
    Trace("Session Loop, ID: " + std::to_string(call.SessionID) + ", Logs: " + std::to_string(call.SessionLogQ.size()));
}

void LoadSessionForms(DispatchCall& call) {
    dict::FileManager& access = dict::Access("MAGLOG");
    access.open();
    dict::File& f = access.file();
    dict::Record& r = f.record();
    r.clear();
    // This choice decides field and index together; the key, the positioning and the loop's end
    // test must all use the same pair.
    const bool w2 = call.FormType == 20;
    const char* field = w2 ? "Form6559ID" : "XmitFormID";
    r.setLong(field, call.SessionID);
    if (f.set(w2 ? "BY_FORM6559ID" : "BY_XMITFORMID") == dict::kNoError) {
        while (access.next() == dict::kLevelBenign && r.getLong(field) == call.SessionID) {
            const BYTE formType = static_cast<BYTE>(r.getLong("FormType"));
            // A session can have several logs of one form type, but each type is to be reported
            // once. The list cannot pass 256 entries, so a linear search is enough.
            bool known = std::any_of(call.SessionLogQ.begin(), call.SessionLogQ.end(),
                                     [&](const SessionLogEntry& e) { return e.FORMTYPE == formType; });
            if (known) continue;
            addSortedByFormType(call.SessionLogQ, {0, formType});
            Trace("   Log has: " + kel::glo::GetFormName(formType));
        }
    }
    access.close();
}

void TagSubRecs(DispatchCall& call, BYTE formType) {
    // Emptied before loading too, so tags left by a run that ended in an exception do not mix with
    // the new ones.
    dict::NEWTAG::PTRM(formType);
    dict::FileManager& access = dict::Access("MAGLOGST");
    access.open();
    if (dict::GLO::UseSQL) {
        // The session and form type are numbers of this call, bound as the view's parameters.
        dict::View view("MagLogSt", "BY_SESSION");
        view.setFilter("MAGLOGST:SessionID = " + std::to_string(call.SessionID) +
                       " AND MAGLOGST:FormType = " + std::to_string(formType));
        if (view.open() == dict::kNoError) {
            // The view delivers its rows through the file's record, so access has to be open in
            // this branch as well.
            dict::Record& r = access.file().record();
            while (view.next() == dict::kNoError) dict::SETTAG::PTRM(formType, static_cast<LONG>(r.getLong("TaxRecID")));
        }
        view.close();
    } else {
        dict::File& f = access.file();
        dict::Record& r = f.record();
        r.clear();
        r.setLong("SessionID", call.SessionID);
        // Zeros in the two other fields place the start ahead of the session's records with
        // positive ids.
        r.setLong("MagLogID", 0);
        r.setLong("TaxRecID", 0);
        if (f.set("BY_SESSION") == dict::kNoError) {
            while (access.next() == dict::kLevelBenign) {
                // Another session ends the scan, while another form type is only skipped, since
                // records of the wanted type may still follow it.
                if (r.getLong("SessionID") != call.SessionID) break;
                if (r.getLong("FormType") != formType) continue;
                dict::SETTAG::PTRM(formType, static_cast<LONG>(r.getLong("TaxRecID")));
            }
        }
    }
    Trace("TagSubRecs: Session = " + std::to_string(call.SessionID) + ", FormType = " + kel::glo::GetFormName(formType) +
          ", Loaded = " + std::to_string(dict::CNTTAG::PTRM(formType)));
    access.close();
}

}  // namespace kel::entry
