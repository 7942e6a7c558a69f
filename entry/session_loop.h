#pragma once
// The session report loop of the dispatcher: one session request of the form
// "form type,session[,state]" turned into one report job per entry of its run list.
//
// Refused with "Invalid SessionRpt call (Form,SessionID): <parms>" when the text (cut to its
// first 255 characters, without trailing blanks) has no comma after its first character or is
// two characters or shorter. The state text after a second comma goes whole into GLO:CustomNote
// for the request (cleared at its end) and by its first two characters into FilterState.
//
// Run lists: one entry with the session itself; IMPMAST one per import log of the import
// session; MAGALL and MAGSUBALL one per form type tagged in set 46 or 47, or (none tagged) one
// per distinct form type of the session's e-file logs, in form-type order. MAGSUBALL tags each
// form type's forms of the state session before its run and empties the set after it.
// The parameter text reaches the database only as numbers bound to the reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/base/job_record.h"

namespace kel::entry {

using kel::base::BYTE;
using kel::base::LONG;

struct SessionLogEntry {
    LONG LOGID = 0;
    BYTE FORMTYPE = 0;
};

// The state of one dispatcher call that its routines share.
struct DispatchCall {
    BYTE ReportType = 0;
    BYTE Loop = 0;
    BYTE FormType = 0;
    LONG SessionID = 0;
    std::vector<SessionLogEntry> SessionLogQ;
    std::string parms;
};

void SessionRpt(DispatchCall& call);
// The transaction requests (modes 32 to 37) are refused with the same message, before any read,
// when the log or session number is not 1 to 9 digits (blanks around allowed) or a state is given
// that is not two letters. `firstComma` is the position of the comma after the form type.
bool TransactionParmsValid(std::string_view text, std::size_t firstComma);
void ReportLoop(DispatchCall& call);
void LoadSessionForms(DispatchCall& call);
void TagSubRecs(DispatchCall& call, BYTE formType);

}  // namespace kel::entry
