/*
 * Finds the filers an import session touched and prints one filer at a time, with its departments
 * and state IDs below it. LoadSessionFilers gathers the FilerIDs from three tables;
 * PrintFilerLines then works from whatever Filers record is current, so the caller must position
 * that record first. The session number decides between the full band and the short one, and
 * PrintSessionRows uses it again to filter the child rows. The label and EIN type helpers look at
 * dash positions, so they need the TIN after formatting, not as stored.
 */
#include <string_view>

#include "platform/dict/dict.h"
#include "platform/runtime/dates.h"
#include "platform/runtime/text.h"
#include "reports/filing/filing_support.h"
#include "reports/filing/imp_filer_report.h"

namespace kel::reports::filing {

namespace {

// One pass over a whole table in file order.
void addSessionRows(std::set<rt::LONG>& filers, std::string_view table, rt::LONG session) {
    OpenedFile f(table);
    const dict::TableDef& def = f->def();
    // The first key just gives a way to walk the table: the session is tested on each row, so the
    // key need not contain it. A table without keys adds no filers.
    if (def.keys.empty() || f->setStart(def.keys.front().name) != dict::kNoError) return;
    while (f->next() == dict::kNoError)
        if (f->record().getLong("ImpSessionID") == session) filers.insert(static_cast<rt::LONG>(f->record().getLong("FilerID")));
}

// Answers a blank past the end, so the TIN tests can look at positions 2 and 3 of an empty or
// short text.
char at(const std::string& s, std::size_t i) { return i < s.size() ? s[i] : ' '; }

}  // namespace

std::set<rt::LONG> LoadSessionFilers(rt::LONG session) {
    std::set<rt::LONG> filers;
    addSessionRows(filers, "Filers", session);
    addSessionRows(filers, "FilerDpt", session);
    addSessionRows(filers, "StFlrTbl", session);
    return filers;
}

std::string TinDescOf(const std::string& tin) {
    // The dash position tells the forms apart: 12-3456789 has it at index 2, 123-45-6789 at index
    // 3. A text such as "Applied for" has neither and is settled by its first letter; an empty
    // text ends at "TIN:".
    if (at(tin, 2) == '-') return "EIN:";
    if (at(tin, 3) == '-') return "SSN:";
    if (at(tin, 0) == 'A' || at(tin, 0) == 'a') return "EIN:";
    return "TIN:";
}

std::string TypeOfEINOf(bool createdBySession, const std::string& tin, rt::BYTE einType) {
    // The EIN type counts only for a TIN in EIN form, so an SSN answers "n/a" even when einType is
    // 1.
    if (!createdBySession || at(tin, 2) != '-') return "n/a";
    switch (einType) {
    case 1: return "QI/WP/WT";
    case 2: return "NQI";
    default: return "Standard";
    }
}

ImpFilerPrinter::ImpFilerPrinter(re::Report& report, rt::LONG impSessionID) : report_(report), ImpSessionID(impSessionID) {
    tin_.Init();
    report_.setValue("?REPORTTITLE", "Import Session Log: " + std::to_string(ImpSessionID));
    report_.setValue("?REPORTRUNDATE", static_cast<int64_t>(rt::today()));
    report_.setValue("?REPORTRUNTIME", static_cast<int64_t>(rt::clock()));
}

void ImpFilerPrinter::PrintFilerLines() {
    dict::Record& flr = dict::file("Filers").record();
    std::string tin = flr.getText("TIN");
    if (at(tin, 0) == 'A') tin = "Applied for";
    tin_.Process(tin, static_cast<std::uint8_t>(flr.getLong("TinType")));
    // From here on tin is the formatted text; the label and the EIN type below both depend on
    // that.
    tin = tin_.GetFormatted();
    const std::string desc = TinDescOf(tin);
    const rt::LONG filerID = static_cast<rt::LONG>(flr.getLong("FilerID"));
    if (flr.getLong("ImpSessionID") == ImpSessionID) {
        report_.setValue("?TINDESC", desc);
        report_.setValue("?FLR:TIN", tin);
        report_.setValue("?TYPEOFEIN", TypeOfEINOf(true, tin, static_cast<rt::BYTE>(flr.getLong("EINType"))));
        for (const char* f : {"EstabNo", "PCode", "TinSubKey", "Name", "Name2", "Add1", "Add2", "Email", "Fax", "CountryCode", "RTN"}) {
            report_.setValue(rt::upperAscii("?FLR:" + std::string(f)), flr.getText(f));
        }
        report_.setValue("?FLR:SETSTATEW2G", flr.isNull("SetStateW2G") ? std::string() : flr.getText("SetStateW2G"));
        for (const char* f : {"LockStateW2G", "IsSickPay", "CombinedFiler", "Allow941", "AllowCT1", "AllowHshld", "Allow944",
                              "Allow943", "AllowMilitary", "AllowMGE"}) {
            report_.setValue(rt::upperAscii("?FLR:" + std::string(f)), static_cast<int64_t>(flr.getLong(f)));
        }
        report_.printBand("?DETAIL2");
    } else {
        report_.setValue("?FLR:PCODE:2", flr.getText("PCode"));
        report_.setValue("?TINDESC:2", desc);
        report_.setValue("?FLR:TIN:2", tin);
        report_.setValue("?FLR:NAME:2", flr.getText("Name"));
        report_.printBand("?DETAIL3");
    }
    // The child lists follow either band: for a filer in the short form they are the reason it is
    // listed.
    PrintDepartments(filerID);
    PrintStateIDs(filerID);
}

// Starts at the filer's place in the key and reads until the FilerID changes. This needs a key
// that keeps a filer's rows together; rows of other sessions are passed over without ending the
// loop.
void ImpFilerPrinter::PrintSessionRows(std::string_view table, std::string_view key, rt::LONG filerID, const char* headerBand,
                                       const char* band, const std::vector<std::pair<const char*, const char*>>& fields) {
    OpenedFile rows(table);
    bool headerPrinted = false;
    // Clearing drops what the previous filer's rows left in the record, so old values in the other
    // key fields cannot move the starting point.
    rows->record().clear();
    rows->record().setLong("FilerID", filerID);
    if (rows->set(key) != dict::kNoError) return;
    while (rows->next() == dict::kNoError) {  // a read error ends the list of this filer
        const dict::Record& r = rows->record();
        if (r.getLong("FilerID") != filerID) break;
        if (r.getLong("ImpSessionID") != ImpSessionID) continue;
        // The header waits for the first row that passes both tests, so a filer without rows of
        // this session gets no empty heading.
        if (!headerPrinted) report_.printBand(headerBand), headerPrinted = true;
        for (const auto& [label, field] : fields) {
            // The column's declared kind picks the getter, so the field lists need just a label
            // and a column name. Each name must exist in the table, because the index from find
            // goes straight into fields().
            const dict::ColumnDef& c = r.fields()[static_cast<std::size_t>(r.find(field))];
            if (c.kind == dict::ColumnDef::Kind::Amount) report_.setValue(label, r.getDecimal(field));
            else if (c.kind == dict::ColumnDef::Kind::Integer) report_.setValue(label, static_cast<int64_t>(r.getLong(field)));
            else report_.setValue(label, r.getText(field));
        }
        report_.printBand(band);
    }
}

void ImpFilerPrinter::PrintDepartments(rt::LONG filerID) {
    PrintSessionRows("FilerDpt", "BY_FILERDEPT", filerID, "?CONTACTSHDR", "?CONTACTS",
                     {{"?FDP:DEPTFULL", "DeptFull"}, {"?FDP:REGIONCODE", "RegionCode"}, {"?FDP:EXT", "Ext"}, {"?FDP:DEPT", "Dept"},
                      {"?FDP:CONTACT", "Contact"}, {"?FDP:PHONE", "Phone"}, {"?FDP:ISDEFAULT", "IsDefault"}});
}

void ImpFilerPrinter::PrintStateIDs(rt::LONG filerID) {
    PrintSessionRows("StFlrTbl", "BY_FILERIDSTATE", filerID, "?STATEFLRHDR", "?STATEFILERID",
                     {{"?STF:STATEABBR", "StateAbbr"}, {"?STF:STATEID", "StateID"}, {"?STF:STATEW2ID", "StateW2ID"},
                      {"?STF:WAGEPLAN", "WagePlan"}, {"?STF:PERCENTSUTA", "PercentSUTA"}, {"?STF:PERCENTWH", "PercentWH"}});
}

}  // namespace kel::reports::filing
