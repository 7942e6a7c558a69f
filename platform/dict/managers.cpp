/*
 * Keeps, for each thread, the file managers made so far and the error objects assigned by name.
 * Access reuses or makes a manager and gives a new one the error object remembered for it;
 * SetErrors remembers the object and also passes it to managers already made, so it arrives
 * whichever call comes first. The state is thread_local, so nothing here locks.
 */
#include "platform/dict/managers.h"

#include <map>
#include <memory>

#include "platform/dict/dict.h"
#include "platform/dict/errorclass.h"
#include "platform/runtime/text.h"

namespace kel::dict {

namespace {

struct ThreadManagers {
    std::map<std::string, std::unique_ptr<FileManager>> managers;  // by upper-cased table name
    std::map<std::string, ErrorClass*> errors;                     // by upper-cased name
    std::vector<std::string> log;
};

ThreadManagers& thisThread() {
    thread_local ThreadManagers m;
    return m;
}

}  // namespace

// The array size must match the list: a shorter list still compiles and leaves empty names at its
// end, which SetErrorsInOrder would register too.
const std::array<std::string_view, 95>& FileManagerOrder() {
    static const std::array<std::string_view, 95> order = {
        "TAGSET_", "IMPLOG", "MAGLOGST", "AG1099LTC", "DUMMYTABLE", "AGW2G", "FORM4804", "AG5498", "UPDETAIL",
        "AGW2", "AG1099INT", "AG1099MISC", "AG1099R", "CUSTOMMSG", "IMPMAST", "ZDROPLOG", "ZDROPMAST",
        "ALTADDRESS", "COUNTRY", "FILERAG", "FORM3921", "FORM1098C", "FORM6559", "FORM1099K", "FORM5498ESA",
        "FILERHST", "FORM1099Q", "FORM1099CAP", "FILERDPT", "TAGFILE_", "FORM1099MISC", "FORM1098", "FORM3922",
        "FORM1098E", "FORM1098T", "FORM1042S", "FORM1099A", "FORM1099B", "FORM1099C", "FORM1099DIV", "FORM1099G",
        "FORM1099OID", "FORM1099PATR", "FORM1099S", "SYSFORMFIELDS", "FORM1099H", "FORM5498", "FORM1099MSA",
        "FORM5498MSA", "FORM1099LTC", "FORM1099R", "FORMW2", "FORMW2G", "SYSFORMS", "TAGFILEPOS_", "STFLRTBL",
        "FILERS", "STATES", "SYSFORMLAYOUT", "SYSFORMCOPY", "SYSFORMXY", "SYSFORMEX", "UPLOG", "MAGLOG",
        "FORM1099INT", "SYSTEMID", "SYSFORMVENDOR", "UPSESSION", "ZIPCODES", "FORM8966", "FORM1098F",
        "CFORM1098C", "CFORM5498ESA", "CFORM1099Q", "CFORM1099CAP", "CFORM1099MISC", "CFORM1098", "CFORM1098E",
        "CFORM1098T", "CFORM1099A", "CFORM1099B", "CFORM1099C", "CFORM1099DIV", "CFORM1099G", "CFORM1099OID",
        "CFORM1099PATR", "CFORM1099S", "CFORM1099H", "CFORM5498", "CFORM1099MSA", "CFORM5498MSA", "CFORM1099LTC",
        "CFORM1099R", "CFORMW2G", "CFORM1099INT"};
    return order;
}

FileManager& Access(std::string_view table) {
    ThreadManagers& t = thisThread();
    File& f = file(table);  // throws DictError for a table the dictionary does not have
    // Keyed by the file's own name, not the argument, so a lookup by prefix and one by table name
    // share one manager.
    const std::string key = rt::upperAscii(f.name());
    auto it = t.managers.find(key);
    // A manager made before the thread's files were reset refers to a file that is gone.
    if (it != t.managers.end() && &it->second->file() == &f) return *it->second;
    // This destroys the stale manager, so references to it from earlier Access calls end here.
    if (it != t.managers.end()) t.managers.erase(it);
    auto manager = std::make_unique<FileManager>(f);
    // The error object may have been given under the table's name or its record prefix.
    auto e = t.errors.find(key);
    // The table's name is tried first and wins when both names have an object.
    if (e == t.errors.end()) e = t.errors.find(rt::upperAscii(f.def().prefix));
    if (e != t.errors.end()) manager->setErrors(e->second);
    return *t.managers.emplace(key, std::move(manager)).first->second;
}

// The name is not checked against the dictionary, and a null object is remembered like any other.
// The pointers are not owned: an object has to live until it is replaced here or ResetManagers
// runs.
void SetErrors(std::string_view name, ErrorClass* errors) {
    ThreadManagers& t = thisThread();
    const std::string key = rt::upperAscii(name);
    t.errors[key] = errors;
    // Repeated names are logged again, so the log shows calls, not distinct managers.
    t.log.push_back(key);
    for (auto& [table, manager] : t.managers)
        if (table == key || rt::upperAscii(manager->file().def().prefix) == key) manager->setErrors(errors);
}

void SetErrorsInOrder(ErrorClass* errors) {
    for (std::string_view name : FileManagerOrder()) SetErrors(name, errors);
}

// Finds only the name SetErrors was given, letter case aside; nullptr means never set or set to
// null.
ErrorClass* ErrorsOf(std::string_view name) {
    ThreadManagers& t = thisThread();
    auto it = t.errors.find(rt::upperAscii(name));
    return it == t.errors.end() ? nullptr : it->second;
}

const std::vector<std::string>& SetErrorsLog() { return thisThread().log; }

// Destroys the managers, so references obtained from Access on this thread are invalid afterwards.
void ResetManagers() {
    ThreadManagers& t = thisThread();
    t.managers.clear();
    t.errors.clear();
    t.log.clear();
}

}  // namespace kel::dict
