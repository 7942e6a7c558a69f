#pragma once
// ProfileManager: the file manager of a form table that also validates the form in its record
// buffer. The rules are few and real; each finding names its field:
//   RcpTIN    blank                                   2 error   "Recipient TIN is blank"
//   RcpTIN    not 9 digits (dashes allowed)           2 error   "Recipient TIN must have 9 digits"
//   RcpTIN    all one digit, 000/666 area, 00 group,  4 reject  "Recipient TIN is not a possible TIN"
//             0000 serial (SSN), 00 prefix (EIN)
//   RcpLName  no recipient name (RcpLName, RcpFName   2 error   "Recipient name is missing"
//             and RcpName2 all blank)
//   RcpAdd1   blank                                   2 error   "Recipient address is missing"
//   RcpCity   blank (for a US address)                1 warning "Recipient city is missing"
//   RcpState  not blank and not in States             2 error   "Unknown state code"
//   <amount>  below zero                              2 error   "Amount is negative"
//   <box>     the form's required box zero or blank   1 warning "Required box is empty"
// Severities: 0 none, 1 warning, 2 error, 4 reject.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dict/dict.h"

namespace kel::dict {

struct ValidationFinding {
    std::string field;    // "RcpTIN" (the column name, without prefix)
    std::string message;  // the rule's text
    std::string detail;   // the offending value or context, may be empty
    int severity = 0;     // 1, 2 or 4
};

class ProfileManager : public FileManager {
public:
    explicit ProfileManager(File& f) : FileManager(f) {}

    // Forgets the findings of the last ValidateBuffer.
    void ClearErrors() { findings_.clear(); }
    // Kept for the callers (3 = collect every finding); every mode collects all findings.
    void SetErrorMode(int mode) { mode_ = mode; }
    int errorMode() const { return mode_; }
    // Validates the form in the file's record buffer; answers the highest severity (0 none).
    // `fieldList` is accepted for the callers' sake (empty = all fields); the rules always run.
    // Throws DictError when the States table cannot be read.
    int ValidateBuffer(std::string_view fieldList = {});
    // The names of the fields of the file's record that ValidateBuffer reads (for a view that
    // reads only the fields its reader uses).
    std::vector<std::string> FieldsValidated();
    // The findings of the last ValidateBuffer, in rule order.
    const std::vector<ValidationFinding>& ReturnErrorQueue() const { return findings_; }

private:
    // The record's fields the rules read, by position, for the layout they were looked up in.
    struct Positions {
        std::shared_ptr<const Record::Layout> layout;
        std::string prefix;
        int tin = -1, tinType = -1, lastName = -1, firstName = -1, name2 = -1, add1 = -1, city = -1,
            state = -1, country = -1, box = -1;
        std::vector<std::pair<int, std::size_t>> amounts;  // every amount field: found at, and its own index
    };
    const Positions& positions(const Record& r);

    std::vector<ValidationFinding> findings_;
    int mode_ = 0;
    Positions positions_;
};

// While one is alive on this thread, ValidateBuffer reads the States table once (at the first
// state code it checks) and answers every later check from that copy; when the last one ends the
// copy is forgotten. A report run holds one for its length, so it sees the table as it was when
// it began and spends no statement per form. Without one, every check asks the database.
class StatesSnapshot {
public:
    StatesSnapshot();
    ~StatesSnapshot();
    StatesSnapshot(const StatesSnapshot&) = delete;
    StatesSnapshot& operator=(const StatesSnapshot&) = delete;
};

// Access:<form table>: this thread's ProfileManager of a form table (by name or prefix).
ProfileManager& access(std::string_view table);

// The box the form of `table` requires (for example "Box1Amt" of Form1098E), or "" for none.
std::string_view requiredBox(std::string_view table);

}  // namespace kel::dict
