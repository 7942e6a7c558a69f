// The demo database: a few filers with departments and state IDs, forms of every form type with
// plausible boxes, findings, corrections, voids and held forms, transaction rows, e-file, upload,
// import and zero-drop sessions that reference the forms, tag sets, form descriptions and rights.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/dict/backend.h"
#include "platform/dict/builder.h"
#include "platform/dict/demo_balwiz.h"
#include "platform/dict/demo_filing.h"
#include "platform/dict/dict_internal.h"
#include "platform/os/os.h"
#include "platform/runtime/dates.h"

namespace kel::dict {

namespace {

// Taken in order by the filer's index, not drawn. Past the eighth filer the names repeat with a
// number added.
const std::vector<std::string> kFilerNames = {"Acme Lending Corp", "Birchwood Credit Union", "Cedar Ridge Insurance",
                                              "Delta Payroll Services", "Evergreen Trust Co", "Foxglove Brokerage",
                                              "Granite State Bank", "Harbor Light Casino"};
// Entries of this list and the next two are drawn with DemoRandom::pick, whose range depends on
// the list's length. Adding, removing or moving an entry changes the demo's rows for a given seed.
const std::vector<std::string> kLast = {"Anderson", "Baker", "Chen", "Dominguez", "Evans", "Fischer", "Garcia",
                                        "Hughes", "Ibrahim", "Jensen", "Kowalski", "Lopez", "Miller", "Nguyen",
                                        "O'Brien", "Patel", "Quinn", "Rossi", "Smith", "Turner"};
const std::vector<std::string> kFirst = {"Alice", "Brian", "Carmen", "David", "Elena", "Frank", "Grace", "Hector",
                                         "Irene", "James", "Keiko", "Luis", "Maria", "Noah", "Olivia", "Peter"};
const std::vector<std::string> kStreets = {"Main St", "Oak Ave", "Maple Dr", "Cedar Ln", "Elm St", "Park Blvd",
                                           "Lake Rd", "Hill St"};
// City and state stay paired, so an address is consistent. Filers take them in turn by index,
// forms draw them.
const std::vector<std::pair<std::string, std::string>> kCities = {
    {"Springfield", "IL"}, {"Portland", "OR"}, {"Austin", "TX"}, {"Albany", "NY"}, {"Denver", "CO"},
    {"Columbus", "OH"}, {"Richmond", "VA"}, {"Madison", "WI"}, {"Boise", "ID"}, {"Tampa", "FL"}};

}  // namespace

// demo_transactions.cpp: the transaction summary reports' forms, rows, state logs and imports.
void writeTransactionDemo(DataBuilder& b, const std::vector<std::int64_t>& filers, std::uint64_t seed);

namespace {
void writeDemoInto(const std::string& text, const DemoOptions& o);
}  // namespace

void writeDemoDatabase(const std::string& path, const DemoOptions& o) {
    // Both limits are checked before anything is created. The lower ones matter further on: the
    // code divides by the number of filers and uses filers[0] without a test.
    if (o.filers < 1 || o.filers > 100000) throw DictError("demo: --filers must be 1..100000");
    if (o.formsPerType < 1 || o.formsPerType > 10000) throw DictError("demo: --forms-per-type must be 1..10000");
    const std::string text = connectTextFor(path);
    const internal::ConnectTarget target = internal::parseTarget(text);
    if (target.kind != internal::ConnectTarget::Kind::Sqlite) {
        // A server needs no hidden file, as writeDemoInto builds the schema and rows there in one
        // transaction.
        writeDemoInto(text, o);
        return;
    }
    // A database file is built under a hidden name beside it and takes its name only when it is
    // complete: a run that fails or is killed never leaves a half-written database under the name
    // (which would refuse the next try as existing already).
    namespace fs = std::filesystem;
    const std::string& file = target.target;
    std::error_code ec;
    // outside Env: the demo database file is SQLite's; checked on the disk SQLite writes
    if (fs::exists(file, ec) && fs::file_size(file, ec) > 0)
        throw DictError("database \"" + file + "\": the file exists already; refusing to overwrite it");
    const fs::path where(file);
    // A bare "demo.db" has no parent path. "." stands in for it, because the folder test and the
    // temporary file need a real folder name.
    const std::string dir = where.has_parent_path() ? where.parent_path().string() : std::string(".");
    // outside Env: the folder SQLite will write the demo database into
    if (!fs::is_directory(dir, ec)) throw DictError("database \"" + file + "\": folder " + dir + " does not exist");
    os::removeLeftovers(dir);  // what a killed build of this user left there
    std::string building;
    try {
        // Built in the target's own folder because neither link nor rename works across file
        // systems. For demo.db and process 4321 the name starts with ".demo.db.kelrpt-4321-". A
        // failure is reported under the database name the user gave, not the hidden one.
        building = os::makeTempFile("." + where.filename().string() + ".kelrpt-" + std::to_string(::getpid()) + "-", "", dir);
    } catch (const kel::Error& e) {
        throw DictError("database \"" + file + "\": cannot create: " + e.what());
    }
    // SQLite names its rollback journal after the database file with this ending. SQLite creates
    // it, not makeTempFile, so it has to be registered separately.
    const std::string journal = building + "-journal";
    os::registerTempFile(journal);
    try {
        // Returns with the rows committed, so the file is complete before it gets its name.
        writeDemoInto("sqlite:" + building, o);
        // A link, not a rename: a file that took the name meanwhile is never replaced.
        // outside Env: the demo database SQLite wrote takes its name on the same disk
        if (::link(building.c_str(), file.c_str()) != 0) {
            // Saved at once, since a later call may overwrite errno.
            const int err = errno;
            // This case must be caught before the fallback below, because rename would replace the
            // file that has just appeared.
            if (err == EEXIST) throw DictError("database \"" + file + "\": the file exists already; refusing to overwrite it");
            // outside Env: the same, where the file system gives no links
            if (::rename(building.c_str(), file.c_str()) != 0)
                throw DictError("database \"" + file + "\": cannot give the new database its name: " + std::strerror(errno));
        }
    } catch (...) {
        os::removeTempFile(building);
        os::removeTempFile(journal);
        throw;
    }
    // After a link the file has two names, and dropping the hidden one leaves the database under
    // its own. After a rename the hidden name is already gone.
    os::removeTempFile(building);
    os::forgetTempFile(journal);
    // The build connected to the hidden name. This moves the process to the final one, so it has
    // to follow the link or rename.
    setConnectString("sqlite:" + file);
}

namespace {

// The demo's fixed days: the tax year's start and the sessions' day.
struct DemoDays {
    // Fixed dates rather than today's keep the rows the same on whatever day the demo is built.
    // They are day numbers, so adding 10 to 2 January gives 12 January. The forms dated from them
    // carry tax year 2023.
    rt::LONG yearStart = rt::dayNumber(2024, 1, 2);
    rt::LONG sessionDay = rt::dayNumber(2024, 2, 20);
};

// Filers, with their departments and state IDs.
std::vector<std::int64_t> writeDemoFilers(DataBuilder& b, DemoRandom& r, const DemoOptions& o, const DemoDays& days) {
    // The ids are kept in the order of creation. Later code finds a filer, its logs and its forms
    // by the index in this list.
    std::vector<std::int64_t> filers;
    for (int i = 0; i < o.filers; ++i) {
        auto& city = kCities[static_cast<std::size_t>(i) % kCities.size()];
        std::string name = kFilerNames[static_cast<std::size_t>(i) % kFilerNames.size()];
        // The first eight filers keep the plain name. Filer 8 gives 8 / 8 + 1 = 2, so it is "Acme
        // Lending Corp 2", and filer 16 is number 3.
        if (i >= static_cast<int>(kFilerNames.size())) name += " " + std::to_string(i / kFilerNames.size() + 1);
        // Some fields vary by index so that both filled and empty values occur: Name2 is empty for
        // even filers, and TinSubKey is set for every third one, as LOC0, LOC3 and so on. PCode
        // counts up from P100.
        std::int64_t id = b.addFiler(name, r.digits(9),
                                     {{"PCode", "P" + std::to_string(100 + i)},
                                      {"Name2", i % 2 ? std::string("Attn: Tax Department") : std::string()},
                                      {"Add1", std::to_string(r.range(10, 9999)) + " " + r.pick(kStreets)},
                                      {"City", city.first}, {"State", city.second}, {"Zip", r.digits(5)},
                                      {"Phone", "555-01" + r.digits(2)}, {"CountryCode", std::string("US")},
                                      {"TinSubKey", i % 3 == 0 ? std::string("LOC") + std::to_string(i) : std::string()},
                                      {"DateCreated", std::int64_t{days.yearStart - 400}}});
        filers.push_back(id);
        // Department 0 is the main office and the one default. The other two are "Branch 1" and
        // "Branch 2", and the region codes run from R1 to R3.
        for (int d = 0; d < 3; ++d)
            b.add("FilerDpt", {{"FilerID", id}, {"Dept", std::int64_t{d}},
                               {"DeptFull", d == 0 ? std::string("Main Office") : "Branch " + std::to_string(d)},
                               {"Contact", r.pick(kFirst) + " " + r.pick(kLast)}, {"Phone", "555-02" + r.digits(2)},
                               {"IsDefault", std::int64_t{d == 0}}, {"RegionCode", "R" + std::to_string(d + 1)}});
        b.add("StFlrTbl", {{"FilerID", id}, {"StateAbbr", city.second}, {"StateID", r.digits(8)},
                           {"PercentSUTA", std::string("2.7000")}, {"PercentWH", std::string("4.2500")}});
        // None of kCities lies in California, so this second row does not repeat the filer's own
        // state. A California city added there would give its filer two CA rows. The state log
        // entries of the transaction rows use CA too.
        b.add("StFlrTbl", {{"FilerID", id}, {"StateAbbr", std::string("CA")}, {"StateID", r.digits(7) + "-1"}});
    }
    return filers;
}

// The sessions the forms refer to.
struct DemoSessions {
    // These three are 0 until writeDemoSessions stores the ids of the rows it adds. xmit is not
    // taken from a row: logs and forms carry the constant 1.
    std::int64_t imp = 0, up = 0, zeroDrop = 0;
    std::int64_t xmit = 1;  // the e-file transmittal session: `dispatch MAGALL "10,1"`
};

DemoSessions writeDemoSessions(DataBuilder& b, DemoRandom& r, const DemoDays& days) {
    // The sessions are written before any log or form because those store the session ids. The
    // import session comes first, as the zero-drop session refers to it.
    DemoSessions s;
    s.imp = b.add("ImpMast", {{"SessionDate", std::int64_t{days.yearStart + 10}}, {"FileName", std::string("import2023.csv")},
                              {"UserName", std::string("demo")}, {"Description", std::string("Year-end import")}});
    // LogCount is left out here. The number of upload logs is known after the last form type, and
    // writeDemoRows fills it in then.
    s.up = b.add("UpSession", {{"SessionDate", std::int64_t{days.sessionDay}}, {"SessionTime", std::int64_t{rt::clockNumber(10, 30, 0)}},
                               {"Task", std::string("P")}, {"Class", std::string("A")}, {"CFSFP", std::int64_t{1}},
                               {"ZipName", std::string("UP000001.ZIP")}, {"UserName", std::string("Demo User")},
                               {"UserEmail", std::string("demo@example.com")}, {"UserPhone", std::string("555-0100")},
                               {"SignerName", std::string("Demo Signer")}, {"SignDate", std::int64_t{days.sessionDay}}});
    b.add("UpDetail", {{"SessionID", s.up}, {"Password", "demo-" + r.digits(6)}});
    b.add("Form4804", {{"DOSName4804", std::string("IRSTAX.TXT")}, {"SessionDate", std::int64_t{days.sessionDay}},
                       {"LogCount", std::int64_t{0}}, {"TransmitterName", std::string("Quorvel Demo Transmitter")}});
    s.zeroDrop = b.add("ZDropMast", {{"ImpSessionID", s.imp}, {"DateFrom", std::int64_t{days.yearStart}},
                                     {"DateThru", std::int64_t{days.yearStart + 30}}});
    return s;
}

// The form type's row in the form list and its amount fields (the amount boxes the demo fills).
std::vector<const ColumnDef*> writeDemoFormCatalog(DataBuilder& b, const FormTypeInfo& ft) {
    // The pointers answered point into this definition's columns, so they are good for as long as
    // the definition itself is.
    const TableDef& def = file(ft.table).def();
    b.add("SysForms", {{"FormID", std::int64_t{ft.code}}, {"FormName", std::string(ft.name)}, {"TableName", std::string(ft.table)},
                       {"Description", "Form " + std::string(ft.name)}, {"FormClass", std::string("S")}, {"InQuorvel", std::int64_t{1}}});
    std::vector<const ColumnDef*> amounts;
    // Takes amount columns whose name starts with "Box" and contains "Amt", such as Box1Amt. A
    // column left out here gets no catalog row and no drawn value, which is how DemoLeavesEmpty
    // keeps later draws from shifting.
    for (auto& c : def.columns)
        if (c.kind == ColumnDef::Kind::Amount && c.name.rfind("Box", 0) == 0 && c.name.find("Amt") != std::string::npos &&
            !DemoLeavesEmpty(ft.table, c.name))
            amounts.push_back(&c);
    for (auto* c : amounts)
        b.add("SysFormFields", {{"FormID", std::int64_t{ft.code}}, {"FieldName", c->name}, {"ShortDesc", c->name},
                                {"Description", "Amount of " + c->name}, {"FormAmtField", std::int64_t{1}},
                                {"YearFrom", std::int64_t{2010}}, {"YearThru", std::int64_t{9999}}});
    return amounts;
}

// One e-file log, one import log and one upload log per filer of a form type.
struct DemoLogs {
    // All three run parallel to the list of filers: mag[2] is the e-file log of filers[2].
    std::vector<std::int64_t> mag, imp, up;
};

DemoLogs writeDemoLogs(DataBuilder& b, const FormTypeInfo& ft, const std::vector<std::int64_t>& filers, const DemoSessions& s,
                       const DemoDays& days) {
    DemoLogs logs;
    // A filer gets its logs even if no form falls to it. With 4 filers and 2 forms per type, the
    // last two filers have logs but no forms from writeDemoForms.
    for (const std::int64_t filer : filers) {
        logs.mag.push_back(b.add("MagLog", {{"SessionID", s.xmit}, {"FilerID", filer}, {"FormType", std::int64_t{ft.code}},
                                            {"Status", std::string("O")}, {"SessionDate", std::int64_t{days.sessionDay}},
                                            {"SessionTime", std::int64_t{rt::clockNumber(9, 15, 0)}}, {"XmitFormID", s.xmit},
                                            {"TaxYear", std::int64_t{2023}}, {"UserName", std::string("demo")}}));
        logs.imp.push_back(b.add("ImpLog", {{"SessionID", s.imp}, {"FilerID", filer}, {"FormType", std::int64_t{ft.code}},
                                            {"SessionDate", std::int64_t{days.yearStart + 10}}, {"FileName", std::string("import2023.csv")}}));
        logs.up.push_back(b.add("UpLog", {{"SessionID", s.up}, {"FilerID", filer}, {"FormType", std::int64_t{ft.code}},
                                          {"CFSFP", std::int64_t{1}}, {"ZipName", std::string("UP000001.ZIP")}}));
    }
    return logs;
}

// The forms of a form type and the filer (index) of each.
struct DemoForms {
    // filerOf[k] is the filer of ids[k] for the forms of writeDemoForms. writeDemoCorrection adds
    // an id without a filerOf entry, so ids can be one longer, and a loop over all of ids must not
    // index filerOf.
    std::vector<std::int64_t> ids;
    std::vector<std::size_t> filerOf;
};

// formsPerType forms spread over the filers, with findings (a blank TIN, a missing address, an
// unknown state), a void and a held form; the filed ones point at their logs.
DemoForms writeDemoForms(DataBuilder& b, DemoRandom& r, const DemoOptions& o, const FormTypeInfo& ft,
                         const std::vector<std::int64_t>& filers, const std::vector<const ColumnDef*>& amounts,
                         const DemoLogs& logs, const DemoSessions& s, const DemoDays& days) {
    DemoForms forms;
    for (int k = 0; k < o.formsPerType; ++k) {
        // Forms go round the filers in turn: with 4 filers, forms 0 and 4 belong to filer 0. The
        // same index picks that filer's logs.
        std::size_t fi = static_cast<std::size_t>(k) % filers.size();
        auto& city = r.pick(kCities);
        static const char* const kDepartments[] = {"", "PAYROLL", "BENEFITS"};
        // The last edit is 40 to 60 days after the year's start and the creation at most 40, so an
        // edit does not precede its form. FormStatus starts as 0 for every third form and 20 for
        // the others.
        Fields fl = {{"FilerDept", std::string(kDepartments[r.range(0, 2)])},
                     {"RcpTIN", r.digits(9)},
                     {"RcpTinType", std::int64_t{2}},
                     {"RcpLName", r.pick(kLast)},
                     {"RcpFName", r.pick(kFirst)},
                     {"RcpAccount", "AC-" + r.digits(6)},
                     {"RcpAdd1", std::to_string(r.range(1, 999)) + " " + r.pick(kStreets)},
                     {"RcpCity", city.first},
                     {"RcpState", city.second},
                     {"RcpZip", r.digits(5)},
                     {"RcpCountryCode", std::string("US")},
                     {"TaxYear", std::int64_t{2023}},
                     {"DateCreated", std::int64_t{days.yearStart + r.range(0, 40)}},
                     {"DateLastEdit", std::int64_t{days.yearStart + r.range(40, 60)}},
                     {"TimeLastEdit", std::int64_t{rt::clockNumber(static_cast<int>(r.range(8, 17)), static_cast<int>(r.range(0, 59)), 0)}},
                     {"ImpSessionID", logs.imp[fi]},
                     {"FormStatus", std::int64_t{k % 3 == 0 ? 0 : 20}}};
        std::size_t boxes = 0;
        for (auto* c : amounts) {
            // The first two boxes are filled without a draw for the choice, and later ones with a
            // chance of one in three. The first box may reach 25000, the others 3000. boxes counts
            // the columns passed, filled or not.
            if (boxes < 2 || r.range(0, 2) == 0) fl.push_back({c->name, r.amount(50, boxes == 0 ? 25000 : 3000)});
            ++boxes;
        }
        // The special cases go by the form's index, so a form type has them whatever the seed.
        // They add a second entry for a field already listed and count on the later one to hold,
        // so they have to follow the base list.
        if (k == 0) fl.push_back({"RcpTIN", std::string()});
        if (k == 1) fl.push_back({"RcpAdd1", std::string()});
        // Needs more than six forms per type, so the default demo has no unknown state.
        if (k == 2 && o.formsPerType > 6) fl.push_back({"RcpState", std::string("QQ")});
        // Form 4 keeps status 20 from the base list, so the void form also gets the filing fields
        // below.
        if (k == 4) fl.push_back({"Void", std::int64_t{1}});
        // The held form gets a status from 100 to 104 in place of 20, and so no filing fields.
        if (k == 5) fl.push_back({"FormStatus", std::int64_t{100 + r.range(0, 4)}});
        std::int64_t status = 0;
        // Runs to the end so that the last FormStatus entry wins: form 5 has 20 and then a held
        // status. std::get throws if a status was ever given as text.
        for (auto& [n, v] : fl)
            if (n == "FormStatus") status = std::get<std::int64_t>(v);
        // In a default run forms 1, 2 and 4 come here. They point at the logs of their own filer,
        // and both filing dates are the sessions' day.
        if (status == 20) {
            fl.push_back({"MagMediaLogID", logs.mag[fi]});
            fl.push_back({"XmitFormID", s.xmit});
            fl.push_back({"DateMagMedia", std::int64_t{days.sessionDay}});
            fl.push_back({"UpLogID", logs.up[fi]});
            fl.push_back({"PrintUpLogID", logs.up[fi]});
            fl.push_back({"DateUploaded", std::int64_t{days.sessionDay}});
        }
        // Set just for form types with a transaction table, alternating 0 and 1 from form to form.
        if (ft.agTable) fl.push_back({"AgMaster", std::int64_t{k % 2}});
        forms.ids.push_back(b.addForm(ft.table, filers[fi], fl));
        forms.filerOf.push_back(fi);
    }
    return forms;
}

// A correction of the first form that is neither pending, void nor held.
void writeDemoCorrection(DataBuilder& b, DemoRandom& r, const FormTypeInfo& ft, const std::vector<std::int64_t>& filers,
                         const std::vector<const ColumnDef*>& amounts, DemoForms& forms, const DemoDays& days) {
    for (std::size_t k = 0; k < forms.ids.size(); ++k) {
        // Repeats the choices of writeDemoForms, so the two have to change together. Form 0 is
        // skipped and form 1 fits, so form 1 is the one corrected, and a type with a single form
        // gets no correction.
        if (k % 3 == 0 || k == 4 || k == 5) continue;
        std::int64_t orig = forms.ids[k];
        // The original is marked with the same day the correction is created, 20 days after the
        // session.
        b.update(ft.table, orig, {{"DateCorrected", std::int64_t{days.sessionDay + 20}}});
        // Parent and origin are the same form because this is the first correction of it. Status
        // 10 keeps it apart from the filed forms, and it gets no log references.
        Fields cf = {{"RcpTIN", r.digits(9)}, {"RcpTinType", std::int64_t{2}}, {"RcpLName", r.pick(kLast)},
                     {"RcpFName", r.pick(kFirst)}, {"RcpAdd1", std::string("1 Correction Way")},
                     {"RcpCity", std::string("Austin")}, {"RcpState", std::string("TX")}, {"RcpZip", std::string("73301")},
                     {"FormStatus", std::int64_t{10}}, {"Corrected", std::int64_t{1}}, {"TypeOfCorrection", std::int64_t{1}},
                     {"CorrCode1", std::string("G")}, {"CorrectionParentID", orig}, {"CorrectionOrigID", orig},
                     {"TaxYear", std::int64_t{2023}}, {"DateCreated", std::int64_t{days.sessionDay + 20}}};
        // A form type may have no amount boxes that the demo fills, and then there is no first one
        // to set.
        if (!amounts.empty()) cf.push_back({amounts[0]->name, r.amount(50, 9000)});
        // The correction belongs to the original's filer. Its id goes to the end of the list,
        // where the tag set can pick it up.
        forms.ids.push_back(b.addForm(ft.table, filers[forms.filerOf[k]], cf));
        return;
    }
}

// Transaction rows of the form type's transaction table (one to three per form) and their state
// log entries.
void writeDemoTransactionRows(DataBuilder& b, DemoRandom& r, const DemoOptions& o, const FormTypeInfo& ft,
                              const std::vector<std::int64_t>& filers, const DemoForms& forms, const DemoLogs& logs,
                              const DemoSessions& s, const DemoDays& days) {
    // The caller has checked that agTable is not null.
    const TableDef& ag = file(ft.agTable).def();
    std::vector<const ColumnDef*> agAmounts;
    for (auto& c : ag.columns)
        if (c.kind == ColumnDef::Kind::Amount && c.name.rfind("Box", 0) == 0 && c.name.find("Amt") != std::string::npos) agAmounts.push_back(&c);
    // The second limit keeps the correction out. With six forms and a correction ids has seven
    // entries, but filerOf has six.
    for (std::size_t k = 0; k < forms.ids.size() && k < static_cast<std::size_t>(o.formsPerType); ++k) {
        const std::size_t fi = forms.filerOf[k];
        int rows = static_cast<int>(r.range(1, 3));
        for (int seq = 1; seq <= rows; ++seq) {
            // Row 1 falls 0 to 80 days after the year's start and row 2 falls 90 to 170 days after
            // it. Row 3 has date 0 and draws no number for it. Status 3 appears on the second row
            // of form 3, if that form has one.
            Fields tf = {{"AcctgDate", std::int64_t{seq == 3 ? 0 : days.yearStart + 90 * (seq - 1) + r.range(0, 80)}},
                         {"ImpSessionID", logs.imp[fi]}, {"FilerID", filers[fi]},
                         {"AuxStr3", "R" + std::to_string(r.range(1, 3))},
                         {"Status", std::int64_t{(k == 3 && seq == 2) ? 3 : 0}}};
            // Fills at most the first three amount columns, however many the table has.
            for (std::size_t a = 0; a < agAmounts.size() && a < 3; ++a) tf.push_back({agAmounts[a]->name, r.amount(10, 2000)});
            b.addTransaction(ft.agTable, forms.ids[k], seq, tf);
            // One state log entry for each transaction row, tied to it by the same form id and
            // sequence number.
            b.add("MagLogSt", {{"MagLogID", logs.mag[fi]}, {"SessionID", s.xmit}, {"TaxRecID", forms.ids[k]},
                               {"AgRecSeq", std::int64_t{seq}}, {"FormType", std::int64_t{ft.code}},
                               {"StateAbbr", std::string("CA")}, {"AcctgPeriod", std::int64_t{0}}});
        }
    }
}

// Everything of one form type: its catalog rows, logs, forms, a correction, the filled-in forms,
// transaction rows, a tag set (every other form), a zero-drop log entry and a form of its
// C-table. Answers the number of upload logs written.
int writeDemoFormType(DataBuilder& b, DemoRandom& r, const DemoOptions& o, const FormTypeInfo& ft,
                      const std::vector<std::int64_t>& filers, const DemoSessions& s, const DemoDays& days) {
    // The order matters: the catalog step finds the amount columns the forms fill, the logs must
    // exist before forms can store their ids, and the correction needs a form to correct.
    const std::vector<const ColumnDef*> amounts = writeDemoFormCatalog(b, ft);
    const DemoLogs logs = writeDemoLogs(b, ft, filers, s, days);
    DemoForms forms = writeDemoForms(b, r, o, ft, filers, amounts, logs, s, days);
    writeDemoCorrection(b, r, ft, filers, amounts, forms, days);
    // Gets the seed and not r, so whatever it draws leaves the numbers of the steps after it as
    // they are.
    internal::writeFilledForms(b, ft, filers, logs.mag, logs.imp, s.xmit, days.sessionDay, o.seed);
    if (ft.agTable) writeDemoTransactionRows(b, r, o, ft, filers, forms, logs, s, days);
    const std::int64_t tagSet = b.add("TagSet_", {{"SetNo", std::int64_t{ft.code}}, {"Name", std::string("Demo selection")},
                                                  {"UserName", std::string("demo")}, {"DateSaved", std::int64_t{days.sessionDay}}});
    // Takes the even indexes. With six forms and a correction these are 0, 2, 4 and 6, so the
    // correction is tagged too. With an odd number of forms it is not.
    for (std::size_t k = 0; k < forms.ids.size(); k += 2) b.add("TagFile_", {{"TagSetID", tagSet}, {"RecID", forms.ids[k]}});
    b.add("ZDropLog", {{"ExportLogID", logs.mag[0]}, {"SessionID", s.zeroDrop}, {"FilerID", filers[0]},
                       {"FormType", std::int64_t{ft.code}}, {"FormCount", std::int64_t{1}}});
    // Cuts the first four letters off and puts "CForm" in front: Form1098E becomes CForm1098E. A
    // form table added to formTypes() needs such a table as well.
    b.add("CForm" + std::string(ft.table).substr(4), {{"FilerID", filers[0]}, {"RcpTIN", r.digits(9)},
                                                      {"RcpLName", r.pick(kLast)}, {"FormStatus", std::int64_t{10}}});
    return static_cast<int>(logs.up.size());
}

// One generator runs through the filers, sessions and form types, so the order of these calls is
// part of the data. A draw added or removed early shifts the values that come later.
void writeDemoRows(DataBuilder& b, const DemoOptions& o) {
    DemoRandom r(o.seed);
    b.addSystemRecord(o.progId);
    b.addStandardStates();
    b.addStandardCountries();
    const DemoDays days;
    const std::vector<std::int64_t> filers = writeDemoFilers(b, r, o, days);
    const DemoSessions sessions = writeDemoSessions(b, r, days);
    int upLogCount = 0;
    for (auto& ft : formTypes()) upLogCount += writeDemoFormType(b, r, o, ft, filers, sessions, days);
    // The sum is the number of form types times the number of filers, since each type writes one
    // upload log per filer.
    b.update("UpSession", sessions.up, {{"LogCount", std::int64_t{upLogCount}}});
    writeFilingDemo(b, filers, sessions.imp, days.sessionDay);
    writeBalancingWizardDemo(b, filers, days.sessionDay);
    b.add("UserRights", {{"UserName", std::string("demo")}, {"FormType", std::int64_t{0}}, {"FilerID", std::int64_t{0}},
                         {"FilerDept", std::string()}, {"Allowed", std::int64_t{1}}});
    b.add("UserRights", {{"UserName", std::string("clerk")}, {"FormType", std::int64_t{20}}, {"FilerID", filers[0]},
                         {"FilerDept", std::string()}, {"Allowed", std::int64_t{1}}});
    addBalancingDemoRows(b);
    // This and the upload demo start from the seed itself, so changes to the draws above do not
    // reach them through r.
    writeTransactionDemo(b, filers, o.seed);
    internal::writeUploadDemo(b, o.seed);
}

void writeDemoInto(const std::string& text, const DemoOptions& o) {
    const bool server = internal::parseTarget(text).kind == internal::ConnectTarget::Kind::Server;
    DataBuilder b;
    if (server) {
        // The schema and every row in one transaction: a build that fails or is killed leaves
        // nothing on the server, and the next one starts afresh.
        internal::beginServerBuild(text);
    } else {
        // The database must be set up before it is connected to, and b.begin() needs that
        // connection. The server branch skips begin() because beginServerBuild has already opened
        // the transaction.
        initConnectString(text);
        setConnectString(text);
        b.begin();
    }
    try {
        writeDemoRows(b, o);
        // Ends the transaction in both cases, the one begun here for a file and the one opened by
        // beginServerBuild.
        b.commit();
    } catch (...) {
        // A file needs no rollback here, because writeDemoDatabase deletes the hidden file. On a
        // server the rollback undoes the schema together with the rows.
        if (server) {
            try {
                Database::current().exec("ROLLBACK");
            } catch (...) {
                // A lost connection has undone it already.
            }
        }
        // Passes on the error that stopped the build, even when the rollback has failed as well.
        throw;
    }
}

}  // namespace

}  // namespace kel::dict
