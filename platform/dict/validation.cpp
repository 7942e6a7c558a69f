// The validation rules of ProfileManager (see validation.h).
#include "platform/dict/validation.h"

#include <cctype>
#include <map>
#include <unordered_set>
#include <variant>
#include <memory>

#include "platform/dict/dict_internal.h"
#include "platform/runtime/text.h"

namespace kel::dict {

namespace {

using internal::equalNoCase;

// The text of the field at `i`, trimmed ("" for a field the record does not have). A stored text
// is read in place; another value is written out into `scratch`.
std::string_view fieldText(const Record& r, int i, std::string& scratch) {
    // The view points into the record or into `scratch`, so it holds only until the record changes
    // or `scratch` is used for another field.
    if (i < 0) return {};
    const Value& v = r.value(static_cast<std::size_t>(i));
    if (auto s = std::get_if<std::string>(&v)) return rt::trimSpaces(*s);
    scratch = r.getTextAt(static_cast<std::size_t>(i));
    return rt::trimSpaces(scratch);
}

// One form table and the amount box that must not be zero on it.
struct Required {
    const char* table;
    const char* box;
};
// A table not listed here has no required box: requiredBox answers an empty text and the check is
// skipped.
constexpr Required kRequired[] = {
    {"Form1098", "Box1Amt"},     {"Form1098E", "Box1Amt"},   {"Form1099A", "Box2Amt"},
    {"Form1099C", "Box2Amt"},    {"Form1099S", "Box2Amt"},   {"Form1099Q", "Box1Amt"},
    {"Form1099Ltc", "Box1Amt"},  {"Form1099Msa", "Box1Amt"}, {"FormW2G", "Box1Amt"},
    {"Form1099G", "Box1Amt"},    {"Form1099K", "Box1Amt"},   {"Form3921", "Box3Amt"},
    {"Form3922", "Box3Amt"},     {"Form1042S", "Box2Amt"},   {"FormW2", "Box1Amt"},
};

// The States abbreviations of this thread's snapshot (StatesSnapshot).
struct StatesCopy {
    // Number of StatesSnapshot objects alive on this thread. The copy is used only while it is
    // above 0.
    int holders = 0;
    bool loaded = false;
    const Database* database = nullptr;  // the connection the copy was read from
    std::unordered_set<std::string> abbreviations;
};
thread_local StatesCopy tStates;

bool knownState(const std::string& abbr) {
    // Without a snapshot each check is a query of its own, so it sees the table as it is now.
    if (tStates.holders == 0) {
        StatementFile s;
        s.runOrThrow("SELECT 1 FROM Quorvel.States WHERE StateAbbr = ?", {Value(abbr)});
        return s.next() == kNoError;
    }
    const Database* db = &Database::current();
    // The copy is filled at the first lookup, not when the snapshot is made, and filled again when
    // the thread's current database is another one.
    if (!tStates.loaded || tStates.database != db) {
        // Cleared first and set again only after the last row, so a read that fails midway leaves
        // the copy unloaded and the next lookup starts over.
        tStates.loaded = false;
        tStates.abbreviations.clear();
        StatementFile s;
        s.runOrThrow("SELECT StateAbbr FROM Quorvel.States");
        int rc;
        while ((rc = s.next()) == kNoError)
            if (!s.record().isNullAt(0)) tStates.abbreviations.insert(s.record().getTextAt(0));
        // A half-read list would report valid states as unknown, so it is emptied and the failure
        // thrown.
        if (rc != kRecordNotAvailable) {
            tStates.abbreviations.clear();
            throw DictError("the States table cannot be read: " + lastError().message);
        }
        tStates.loaded = true;
        tStates.database = db;
    }
    return tStates.abbreviations.contains(abbr);
}

}  // namespace

StatesSnapshot::StatesSnapshot() { ++tStates.holders; }

StatesSnapshot::~StatesSnapshot() {
    // Snapshots can be nested: an inner one that ends leaves the copy to the outer one, and the
    // last to go drops it.
    if (--tStates.holders > 0) return;
    tStates.loaded = false;
    tStates.database = nullptr;
    tStates.abbreviations.clear();
}

std::string_view requiredBox(std::string_view table) {
    for (auto& r : kRequired)
        if (equalNoCase(r.table, table)) return r.box;
    return {};
}

const ProfileManager::Positions& ProfileManager::positions(const Record& r) {
    // Positions are looked up by name once and reused while layout and prefix stay the same. A
    // record without a layout never matches, so its positions are worked out on every call.
    if (positions_.layout && positions_.layout == r.layout() && positions_.prefix == r.prefix()) return positions_;
    Positions p;
    p.layout = r.layout();
    p.prefix = r.prefix();
    p.tin = r.find("RcpTIN");
    p.tinType = r.find("RcpTinType");
    p.lastName = r.find("RcpLName");
    p.firstName = r.find("RcpFName");
    p.name2 = r.find("RcpName2");
    p.add1 = r.find("RcpAdd1");
    p.city = r.find("RcpCity");
    p.state = r.find("RcpState");
    p.country = r.find("RcpCountryCode");
    std::string_view box = requiredBox(file().name());
    // A position of -1 means the record lacks the field; the checks test for it or have fieldText
    // read it as blank.
    p.box = box.empty() ? -1 : r.find(box);
    for (std::size_t i = 0; i < r.fields().size(); ++i)
        if (r.fields()[i].kind == ColumnDef::Kind::Amount) p.amounts.push_back({r.find(r.fields()[i].name), i});
    positions_ = std::move(p);
    return positions_;
}

std::vector<std::string> ProfileManager::FieldsValidated() {
    const Record& r = file().record();
    const Positions& at = positions(r);
    std::vector<std::string> names;
    // Follows the same positions that ValidateBuffer uses, so a field missing from the record is
    // not named.
    for (int i : {at.tin, at.tinType, at.lastName, at.firstName, at.name2, at.add1, at.city, at.state, at.country, at.box})
        if (i >= 0) names.push_back(r.fields()[static_cast<std::size_t>(i)].name);
    for (auto [found, field] : at.amounts)
        if (found >= 0) names.push_back(r.fields()[field].name);
    return names;
}

// Each check adds its own finding and none stops the others, so one pass reports every problem.
// The findings of the previous call are dropped first.
int ProfileManager::ValidateBuffer(std::string_view) {
    findings_.clear();
    const Record& r = file().record();
    const Positions& at = positions(r);
    auto add = [&](std::string field, std::string message, std::string detail, int severity) {
        findings_.push_back({std::move(field), std::move(message), std::move(detail), severity});
    };
    std::string scratch;

    if (at.tin >= 0) {
        const std::string_view tin = fieldText(r, at.tin, scratch);
        char digits[9];
        std::size_t count = 0;
        bool other = false;
        for (char c : tin) {
            if (std::isdigit(static_cast<unsigned char>(c))) {
                // Only the first nine digits are kept but all are counted, so a longer number
                // cannot overrun the array: "123-45-67890" counts 10 and is reported as not having
                // 9 digits.
                if (count < sizeof digits) digits[count] = c;
                ++count;
            } else if (c != '-') {
                // Only dashes are accepted between digits. A blank inside, as in "123 45 6789",
                // makes the TIN wrong here although TinClass::Format would accept it.
                other = true;
            }
        }
        if (tin.empty()) {
            add("RcpTIN", "Recipient TIN is blank", "", 2);
        } else if (other || count != 9) {
            add("RcpTIN", "Recipient TIN must have 9 digits", std::string(tin), 2);
        } else {
            const std::string_view d(digits, 9);
            bool oneDigit = d.find_first_not_of(d[0]) == std::string_view::npos;
            // Every type but 1, and a record without a type field, falls under the SSN rules.
            bool ein = at.tinType >= 0 && r.getLongAt(static_cast<std::size_t>(at.tinType)) == 1;
            // Nine equal digits are refused for both kinds. Otherwise an EIN fails only on a
            // leading 00, so 666123456 passes as an EIN but gives severity 4 as an SSN, where 000,
            // 666, a middle 00 and a final 0000 are refused.
            bool bad = oneDigit;
            if (ein) bad = bad || d.substr(0, 2) == "00";
            else
                bad = bad || d.substr(0, 3) == "000" || d.substr(0, 3) == "666" || d.substr(3, 2) == "00" ||
                      d.substr(5, 4) == "0000";
            if (bad) add("RcpTIN", "Recipient TIN is not a possible TIN", std::string(tin), 4);
        }
    }
    // One filled name field of the three is enough. A missing first name or second name field
    // reads as blank.
    if (at.lastName >= 0 && fieldText(r, at.lastName, scratch).empty() && fieldText(r, at.firstName, scratch).empty() &&
        fieldText(r, at.name2, scratch).empty())
        add("RcpLName", "Recipient name is missing", "", 2);
    if (at.add1 >= 0 && fieldText(r, at.add1, scratch).empty()) add("RcpAdd1", "Recipient address is missing", "", 2);
    bool us;
    {
        // `country` may point into `scratch`, which the next field overwrites, so it is reduced to
        // a flag and goes out of scope here. A blank or missing country counts as US; any other
        // skips the city and state checks.
        const std::string_view country = fieldText(r, at.country, scratch);
        us = country.empty() || equalNoCase(country, "US") || equalNoCase(country, "USA");
    }
    if (at.city >= 0 && us && fieldText(r, at.city, scratch).empty()) add("RcpCity", "Recipient city is missing", "", 1);
    if (at.state >= 0 && us) {
        // The code is put in upper case before the lookup, which compares exactly. A blank state
        // is not reported, and a failed read of the States table leaves this function as an
        // exception.
        const std::string st = internal::upper(fieldText(r, at.state, scratch));
        if (!st.empty() && !knownState(st)) add("RcpState", "Unknown state code", st, 2);
    }
    for (auto [found, field] : at.amounts) {
        const auto pos = static_cast<std::size_t>(found);
        // A null amount is skipped.
        if (!r.isNullAt(pos) && r.getDecimalAt(pos).isNegative())
            add(r.fields()[field].name, "Amount is negative", r.getDecimalAt(pos).toString(), 2);
    }
    if (at.box >= 0 && r.getDecimalAt(static_cast<std::size_t>(at.box)).isZero())
        add(std::string(requiredBox(file().name())), "Required box is empty", "", 1);

    // The answer is the worst severity, not a sum: a missing city (1) and a blank TIN (2) give 2,
    // and no findings give 0.
    int highest = 0;
    for (auto& f : findings_) highest = std::max(highest, f.severity);
    return highest;
}

ProfileManager& access(std::string_view table) {
    // One manager per table and thread, so its findings and cached positions are not shared
    // between threads.
    thread_local std::map<std::string, std::unique_ptr<ProfileManager>> managers;
    File& f = file(table);
    auto& slot = managers[internal::upper(f.name())];
    // A manager is tied to one File object. When file() now answers another one for the table, the
    // old manager is replaced, and references to it handed out earlier are no longer valid.
    if (!slot || &slot->file() != &f) slot = std::make_unique<ProfileManager>(f);
    return *slot;
}

}  // namespace kel::dict
