#pragma once
// The dictionary's shared globals: GLO:, FilePath:, ThreadMan:, SYSTEMID, UserName_,
// GlobalRequest and GlobalResponse.
//
// Process-wide (one copy for all threads, not locked: the system changes them from one thread at
// a time, and callers rely on that): every GLO: value except GLO:CurrentQuery and
// GLO:CurrentQueryDesc, GLO:PassQueue, the FilePath: texts, the ThreadMan: values, SYSTEMID and
// UserName_.
// Per thread (thread_local: a report started on another thread has its own): GlobalRequest,
// GlobalResponse, GLO:CurrentQuery and GLO:CurrentQueryDesc.
//
// Where the values come from: LoadSettings (called by KELDCT::INIT with the host's settings
// object) reads the settings below; LoadSystemRecord reads SYSTEMID from the database; the host
// sets the rest (filters, tax years, ThreadMan:) as it runs. Settings, section [Database]:
//   UseSQL (default 1), SQLReportManager (0), SQLConnectString ("": none set)
// section [Preferences]:
//   ShowDebug (0), DefaultPathPDF (""), ResourcePath (""), SQLReportManagerPath (""),
//   SvcBureau (0), DevMode (0), DisplayTaxYear (0), ProgramTaxYear (0), ProgramVersion (""),
//   UserName (""): UserName_, the signed-on user (the PDFs' author)
// A number setting that is not a whole number in range is a kel::Error naming section and key.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/values.h"

namespace kel::dict {

using kel::rt::BYTE;
using kel::rt::LONG;

// GLO:PassQueue: the process-wide queue that hands record IDs and per-log entries between the
// upload sheets, the service-bureau loop and the per-form reports. Fields as PASSQ:.
struct PassQEntry {
    LONG ID = 0;
    BYTE FORMTYPE = 0;
    BYTE PAYERTYPE = 0;
    LONG FILERID = 0;
    LONG UPLOGID = 0;
};

// The runtime's queue calls on one entry buffer: ADD appends the buffer, GET(n) copies entry n
// (1-based) into the buffer and makes it current, PUT writes the buffer back into the current
// entry. GET of a position that does not exist answers false and keeps the buffer; PUT without a
// current entry is a kel::Error.
template <class Entry>
class EntryQueue {
public:
    Entry buffer;

    void add() { entries_.push_back(buffer); current_ = entries_.size(); }
    bool get(std::size_t position);
    void put();
    void free() { entries_.clear(); current_ = 0; buffer = Entry{}; }
    std::size_t records() const { return entries_.size(); }
    std::size_t pointer() const { return current_; }
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>& entries() { return entries_; }

private:
    std::vector<Entry> entries_;
    std::size_t current_ = 0;
};

// GLO:ActivePayerTypes: the W-2 payer types in use.
struct PayerTypeEntry {
    BYTE PayerType = 0;
};
// GLO:FormQ: the form types of the installation.
struct FormQEntry {
    BYTE FormType = 0;
    std::string FormName;
};

namespace GLO {
inline std::string SystemINI;
inline BYTE UseSQL = 1;
inline BYTE SQLReportManager = 0;
inline BYTE ShowDebug = 0;
inline LONG FilterFilerID = 0;
inline BYTE FilterPayerType = 0;
inline BYTE FilterSessionType = 0;
inline LONG DisplayTaxYear = 0;
inline LONG ProgramTaxYear = 0;
inline std::string ProgramVersion;
inline BYTE EFileJobType = 0;
inline BYTE SvcBureau = 0;
inline BYTE DevMode = 0;
inline BYTE ShowXtraAmt = 0;
inline std::string TitleXtraAmt;
// The custom note printed in the reports' notes band: at most 712 characters.
inline kel::rt::CString<713> CustomNote;
inline EntryQueue<PassQEntry> PassQueue;
inline EntryQueue<PayerTypeEntry> ActivePayerTypes;
inline EntryQueue<FormQEntry> FormQ;
inline thread_local std::string CurrentQuery;
inline thread_local std::string CurrentQueryDesc;
}  // namespace GLO

namespace FilePath {
inline std::string DefaultPathPDF;
inline std::string ResourcePath;
inline std::string SQLReportManagerPath;
// The connection text of the database (the dictionary's setConnectString / connectString).
std::string SQLConnectString();
}  // namespace FilePath

namespace ThreadMan {
inline BYTE PrimaryFormType = 0;
inline kel::rt::String<20> PrimaryFormName;
inline BYTE PrimaryThread = 0;
}  // namespace ThreadMan

// The runtime's request and response codes of a thread.
inline constexpr BYTE RequestCompleted = 1;
inline constexpr BYTE RequestCancelled = 2;
inline thread_local BYTE GlobalRequest = 0;
inline thread_local BYTE GlobalResponse = 0;

// The user signed on to the application.
inline std::string UserName_;

// SYSTEMID:RECORD: the installation's system record (read, never written, by the reports).
struct SystemRecord {
    BYTE ProgID = 0;         // 4 the 1099 program, 5 W-2, 6 1042-S
    BYTE UserSecurity = 0;   // 1: the per-user filer rights apply ($Security)
    std::string Caption;     // the caption of the system's message boxes
    std::string Product1;    // the two product texts
    std::string Product2;
};
namespace SYSTEMID {
inline SystemRecord RECORD;
}

// Reads the settings listed above through `get(section, key, default)`, which answers the
// setting's text or the default; fills GLO: and FilePath:, and sets the connection text when one
// is given. Throws kel::Error for a number setting that does not read as one.
using SettingReader = std::function<std::string(std::string_view section, std::string_view key,
                                                std::string_view defaultValue)>;
void LoadSettings(const SettingReader& get);

// Reads SYSTEMID:RECORD from the database's system table (SysRecord); a database without one is
// a DictError.
void LoadSystemRecord();

// Everything above back to its starting value (KELDCT::KILL; tests).
void ResetGlobals();

// ---- EntryQueue ---------------------------------------------------------------------------------
template <class Entry>
bool EntryQueue<Entry>::get(std::size_t position) {
    if (position < 1 || position > entries_.size()) return false;
    buffer = entries_[position - 1];
    current_ = position;
    return true;
}

void ThrowNoCurrentEntry();

template <class Entry>
void EntryQueue<Entry>::put() {
    if (current_ < 1 || current_ > entries_.size()) ThrowNoCurrentEntry();
    entries_[current_ - 1] = buffer;
}

}  // namespace kel::dict
