#pragma once
// ImpFilerReport: the "Filer/Employer/Payer Listing" of one import session: every filer the
// session created (its full data) and every filer it added departments or state IDs to (its
// payer code, TIN and name), each followed by the departments and state IDs the session created.
//
// What callers may rely on:
// - LoadSessionFilers answers the distinct FilerIDs that the session touched in Filers, FilerDpt
//   and StFlrTbl, each once; session 0 means the rows not created by an import.
// - ImpFilerPrinter prints from the Filers record the report is reading (payer-code order): the
//   TIN is formatted in the record buffer only, the table is never written.
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dict/tin.h"
#include "platform/reportengine/report.h"
#include "platform/runtime/values.h"

namespace kel::reports::filing {

std::set<rt::LONG> LoadSessionFilers(rt::LONG impSessionID);

// The label printed before a formatted TIN: "EIN:" (nn-...), "SSN:" (nnn-...), "EIN:" for an
// applied-for TIN, else "TIN:".
std::string TinDescOf(const std::string& formattedTin);
// "n/a" for a filer the session did not create or whose TIN is not in EIN form; else by EIN
// type: 1 "QI/WP/WT", 2 "NQI", any other "Standard".
std::string TypeOfEINOf(bool createdBySession, const std::string& formattedTin, rt::BYTE einType);

class ImpFilerPrinter {
public:
    ImpFilerPrinter(re::Report& report, rt::LONG impSessionID);
    // The detail step for the current Filers record.
    void PrintFilerLines();

private:
    void PrintDepartments(rt::LONG filerID);
    void PrintStateIDs(rt::LONG filerID);
    void PrintSessionRows(std::string_view table, std::string_view key, rt::LONG filerID, const char* headerBand, const char* band,
                          const std::vector<std::pair<const char*, const char*>>& fields);

    re::Report& report_;
    rt::LONG ImpSessionID;
    dict::TinClass tin_;
};

void ImpFilerReport(rt::LONG impSessionID);

}  // namespace kel::reports::filing
