// The demo's fully filled forms: for every form type, five filed forms of the e-file session
// whose every box, check box, date, code, state line and recipient line holds a value, so that
// each column of the control-totals reports shows something. Across the five forms: check boxes
// both ticked and not, states CA, NY and TX, one blank state and one the States table does not
// know, one form with large amounts, one with negative ones, one recipient abroad with seven
// address lines. Its own random sequence, so the rest of the demo is unchanged.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict_internal.h"
#include "platform/runtime/dates.h"

namespace kel::dict {
namespace {

// The loop in writeFilledForms runs k from 0 to 4 and reads entry k of the lists below without a
// bounds check. A larger count therefore needs a new entry in each array and in each row of both
// value tables; array slots left out would be null pointers, from which no std::string can be
// built.
constexpr int kForms = 5;

// The five forms' state lines: known states, a blank one and one that is not a state.
const char* const kStates[kForms] = {"CA", "NY", "", "TX", "ZZ"};
// Read with the same index as kStates, so a locality belongs to its state: Los Angeles goes with
// CA, and form 2 has neither. Keep the two lists in step.
const char* const kLocalities[kForms] = {"Los Angeles", "New York City", "", "Austin", "Springfield"};
const char* const kLastNames[kForms] = {"Whitfield", "Okafor", "Lindqvist", "Marchetti", "Tanaka"};
const char* const kFirstNames[kForms] = {"Rosa", "Daniel", "Ingrid", "Paolo", "Yuki"};
// A company stands in for the person's name on form 4 only; see how RcpLName and RcpFName are set
// in writeFilledForms.
const char* const kCompanies[kForms] = {"Northwind Holdings Inc", "Bluewater Partners LLC", "Maple Leaf Trading Ltd",
                                        "Silver Creek Cooperative", "Redwood Capital Corp"};
const char* const kStreets[kForms] = {"1200 Market St", "45 Broad St", "300 King St W", "77 Congress Ave", "9 Elm Ct"};
const char* const kCities[kForms] = {"San Francisco", "New York", "Toronto", "Austin", "Springfield"};
// The state of the recipient's address, kept apart from kStates, which is the state the tax lines
// report. They differ on purpose of the data: form 2 lives in ON but has a blank tax state, and
// form 4 lives in IL while its tax state is ZZ.
const char* const kRcpStates[kForms] = {"CA", "NY", "ON", "TX", "IL"};
const char* const kZips[kForms] = {"94103", "10004", "M5V 2T6", "78701", "62701"};

// Text and code fields by column name: one value per form (a blank entry leaves the field empty
// on that form, as a user leaves an optional box). A name found here wins over the rules below.
const std::map<std::string, std::vector<std::string>>& textValues() {
    // A key is either a column name, good for any table, or "column|table", which lookup prefers
    // for that table. Box6Str on Form1099C gives "A" on form 0, while a table without a row of its
    // own gets "123 Lakeview Dr, Madison WI". The map is built on the first call and lives until
    // the program ends, so pointers into its rows stay valid.
    static const std::map<std::string, std::vector<std::string>> values = {
        {"FormCategory", {"RETAIL", "COMMERCIAL", "", "PAYROLL", "TRUST"}},
        {"FormSource", {"IMPORT", "MANUAL", "WEB", "", "IMPORT"}},
        {"FormBatchID", {"B2023-014", "B2023-015", "", "B2023-021", "B2023-022"}},
        {"RcpEmail", {"rosa.whitfield@example.com", "", "ingrid@example.ca", "pmarchetti@example.com", ""}},
        {"RcpControlNo", {"CN-00412", "CN-00413", "", "CN-00977", "CN-01002"}},
        {"AltRcpAccount", {"ALT-7781", "", "ALT-7790", "", "ALT-8001"}},
        {"BoxCUSIP", {"037833100", "594918104", "", "88160R101", "30231G102"}},
        // Form 1098: property address, other, description.
        {"Box8Str", {"12 Harbor View Rd, Monterey CA 93940", "Same as borrower", "", "410 Lamar Blvd", "Unit 4B"}},
        {"Box10Str", {"Property tax 2,340.00", "PMI 612.00", "", "Escrow shortage 88.10", "Late fees 45.00"}},
        // 1098-C: vehicle (make, model, VIN), goods and services.
        {"Box2cStr", {"Honda", "Toyota", "", "Ford", "BMW"}},
        {"Box2dStr", {"Accord", "Prius", "", "Fusion", "328i"}},
        {"Box3Str", {"1HGCM82633A004352", "JTDKB20U793456789", "", "3FA6P0H75JR123456", "WBAVA37597NL12345"}},
        {"Box5cStr", {"Sold to Hillside Auto for dealer resale after minor repairs to the brakes and body", "", "Vehicle kept for the charity's delivery program", "", "Given to a family in need"}},
        {"Box6cStr", {"Dinner event tickets and two seats at the annual benefit gala, valued together", "", "Two museum passes", "", "Intangible religious benefits only"}},
        // 1098-F: order, court, case; Box 8 codes one letter each.
        {"Box5Str", {"Consent decree on emissions", "Settlement of claim", "", "Civil penalty order", "Court order"}},
        {"Box6Str|Form1098F", {"US District Court, N.D. Cal.", "NY Supreme Court", "", "Travis County Court", "Sangamon County Court"}},
        {"Box7Str", {"3:22-cv-01234", "2023-NY-5567", "", "D-1-GN-23-0042", "2023-CH-118"}},
        {"Box8Str1", {"A", "", "A", "", "A"}},
        {"Box8Str2", {"B", "B", "", "", "B"}},
        {"Box8Str3", {"", "C", "C", "", ""}},
        {"Box8Str4", {"D", "", "", "D", ""}},
        {"Box8Str5", {"", "E", "", "E", ""}},
        {"Box8Str6", {"F", "", "", "", "F"}},
        {"Box8Str7", {"", "", "G", "", ""}},
        {"Box8Str8", {"H", "", "", "H", ""}},
        // 1099-A, -C, -CAP, -S, 3921 and W-2G descriptions.
        {"Box4Str", {"Credit card balance written off", "Auto loan", "", "Personal line of credit", "Medical debt"}},
        {"Box6Str", {"123 Lakeview Dr, Madison WI", "Lot 7, Oak Hollow", "", "Condo 12C, Riverside", "Farm parcel 4"}},
        {"Box6Str|Form1099C", {"A", "F", "", "G", "H"}},
        {"Box6Str|Form3921", {"Quorvel Parent Inc EIN 84-1234567", "", "", "Acme Holdings Corp EIN 36-7654321", ""}},
        // 1099-LTC: the insured.
        {"BoxInsSSN", {"521447890", "610228345", "", "433901276", "701553214"}},
        {"BoxInsName", {"Harold Whitfield", "Grace Okafor", "", "Lucia Marchetti", "Kaito Tanaka"}},
        {"BoxInsAddr", {"55 Sunset Blvd", "10 Hudson Yards", "", "1 Lakeway Dr", "9 Elm Ct"}},
        {"BoxInsCity", {"Los Angeles", "New York", "", "Austin", "Springfield"}},
        {"BoxInsState", {"CA", "NY", "", "TX", "IL"}},
        {"BoxInsZip", {"90028", "10001", "", "78734", "62701"}},
        {"Box1aStr", {"100 sh Acme Corp", "50 sh Widget Inc", "", "10 sh Bluechip Co", "200 sh Growth Fund"}},
        {"Box8949Str", {"A", "B", "", "D", "E"}},
        // 1099-DIV, -INT, -OID, -PATR, -R texts.
        {"Box8Str|Form1099Div", {"Canada", "United Kingdom", "", "Germany", "Japan"}},
        {"Box7Str|Form1099Int", {"Canada", "", "France", "Mexico", ""}},
        {"Box7Str|Form1099OID", {"US Treasury STRIPS 0% 2031", "ACME 5.25% 2030", "", "City of Austin GO 2029", "Zero coupon 2035"}},
        {"Box11Str|Form1099Patr", {"Section 199A deduction", "Qualified payments", "", "Patron deduction", "See statement"}},
        {"Box7Str|Form1099R", {"7", "G", "1B", "4", "2"}},
        {"Box11Str1", {"X", "", "X", "", ""}},
        {"AuxStr1", {"IRA rollover", "", "Roth conversion", "", "Death benefit"}},
        {"PrintCode1", {"A", "", "B", "", "C"}},
        {"PrintCode2", {"", "D", "", "E", ""}},
        {"PrintCode3", {"F", "", "", "G", "H"}},
        // 1099-S.
        {"Box3Str|Form1099S", {"14 Birch Ln, Boise ID 83702", "Parcel 22-114-09", "", "88 Ocean Dr, Tampa FL", "Unit 5, 200 Pine St"}},
        // 1099-CAP.
        {"Box5Str|Form1099Cap", {"Class A common", "Preferred series B", "", "Common stock", "Class B common"}},
        // 5498.
        {"Box13cStr", {"PP", "SC", "", "PP", "SC"}},
        {"Box14bStr", {"RP", "", "RP", "", "RP"}},
        {"Box15bStr", {"A", "B", "", "C", "D"}},
        // W-2G.
        {"Box3Str|FormW2G", {"Slots", "Keno", "", "Poker tournament", "Bingo"}},
        {"Box5Str|FormW2G", {"T-1187", "", "K-22", "P-9", "B-31"}},
        {"Box6Str|FormW2G", {"Race 4", "", "", "Race 9", ""}},
        {"Box8Str|FormW2G", {"Jackpot floor 2", "Cashier 3", "", "Cage", "Floor 1"}},
        {"Box10Str|FormW2G", {"Window 6", "Window 2", "", "Window 11", "Window 1"}},
        {"Box11Str|FormW2G", {"DL D1234567", "Passport X9981", "", "DL T5550123", "State ID 77821"}},
        {"Box12Str", {"DL D7654321", "", "", "DL T5550999", ""}},
        {"Box13Str1", {"CA", "NY", "", "TX", ""}},
        // W-2: Box 9, Box 12 codes, Box 14, locality and region.
        {"Box9Str", {"A1B2-C3D4", "", "", "Z9Y8-X7W6", ""}},
        {"Box12aStr", {"D", "DD", "E", "W", "AA"}},
        {"Box12bStr", {"DD", "C", "", "D", "W"}},
        {"Box12cStr", {"W", "", "P", "DD", ""}},
        {"Box12dStr", {"", "BB", "", "AA", "V"}},
        {"Box14Str", {"SDI 412.55", "Union dues 600.00", "", "Uniforms 85.00", "NJFLI 12.40"}},
        {"AuxStr3", {"R1", "NORTHEAST-7", "", "R2", "R1"}},
        {"Box15Str1_1", {"CA", "NY", "", "TX", "ZZ"}},
        {"Box15Str2_1", {"CA", "NY", "", "TX", "ZZ"}},
        {"Box17Str1", {"CA", "NY", "", "TX", "ZZ"}},
        // 1099-MISC: the optional text of its text lines.
        {"OptionalText", {"Royalty statement enclosed; see attached schedule for detail", "", "Prize: travel award", "", "Rents of 2 units"}},
        // 1042-S.
        {"Box1Str", {"06", "01", "", "10", "17"}},
        {"Box3aStr", {"00", "04", "", "00", "00"}},
        {"Box4aStr", {"", "", "15", "", "16"}},
        {"Box24Str", {"", "X", "", "", ""}},
        {"RcpCh3Status", {"16", "15", "", "23", "16"}},
        {"RcpCh4Status", {"21", "23", "", "22", "21"}},
        {"FlrCh3Status", {"01", "02", "", "01", "03"}},
        {"FlrCh4Status", {"01", "02", "", "03", "01"}},
        {"NqiCh3Status", {"07", "", "08", "", "07"}},
        {"NqiCh4Status", {"24", "", "25", "", "24"}},
        {"PayerCh3Status", {"05", "", "05", "06", ""}},
        {"PayerCh4Status", {"11", "", "12", "11", ""}},
        {"RcpLobStr", {"02", "", "07", "", "11"}},
        {"RcpTaxCountryCode", {"CA", "UK", "DE", "JA", "FR"}},
        {"RcpTaxCountryName", {"Canada", "United Kingdom", "Germany", "Japan", "France"}},
        {"RcpCountryName", {"Canada", "United Kingdom", "Germany", "Japan", "France"}},
        {"RcpForeignTIN", {"123456782", "AB123456C", "", "12345678901", "FR991234567"}},
        {"RcpGIIN", {"98Q96B.00000.LE.124", "", "S519K4.99999.SL.276", "", "A1B2C3.00001.ME.250"}},
        {"PayerGIIN", {"J4R7PQ.00000.LE.840", "", "J4R7PQ.00000.LE.840", "", ""}},
        {"NqiGIIN", {"C9T2MM.00012.ME.124", "", "C9T2MM.00012.ME.124", "", ""}},
        {"NqiForeignTIN", {"998877665", "", "DE445566778", "", ""}},
        {"NqiCountryCode", {"CA", "", "GM", "", "CA"}},
        {"NqiCountryName", {"Canada", "", "Germany", "", "Canada"}},
        {"PWAgentName", {"Harborline Withholding Agents", "", "Continental Paying Agent", "", ""}},
        {"PayerName", {"Globex International", "Initech Overseas", "", "Umbrella Ltd", ""}},
        {"AuthCode", {"A1", "", "B2", "", ""}},
        // Intermediaries and owners (1042-S, 8966).
        {"NqiName1", {"Maple Intermediary Bank", "", "Rhein Custody AG", "", "Maple Intermediary Bank"}},
        {"NqiName2", {"Custody Division", "", "", "", ""}},
        {"NqiAdd1", {"100 Bay St", "", "Taunusanlage 8", "", "100 Bay St"}},
        {"NqiCity", {"Toronto", "", "Frankfurt", "", "Toronto"}},
        {"NqiState", {"ON", "", "", "", "ON"}},
        {"NqiZip", {"M5J 2N8", "", "60329", "", "M5J 2N8"}},
        {"OwnerName", {"Emil Brandt", "", "Sofia Rossi", "", "Kenji Mori"}},
        {"OwnerAddr", {"Hauptstrasse 4", "", "Via Roma 12", "", "2-1 Marunouchi"}},
        {"OwnerCity", {"Munich", "", "Milan", "", "Tokyo"}},
        {"OwnerState", {"BY", "", "MI", "", "TK"}},
        {"OwnerZip", {"80331", "", "20121", "", "100-0005"}},
        // 8966.
        {"Box2Str|Form8966", {"ACCT-55-1021", "ACCT-55-1022", "", "ACCT-55-1099", "ACCT-55-1100"}},
        {"Box5Str|Form8966", {"Pooled report: dormant accounts", "", "Recalcitrant account holders", "", "Passive NFFE owners"}},
        // 1098-F and 1042-S recipient types.
        {"RcpType", {"I", "B", "", "I", "B"}},
    };
    return values;
}

// Whole numbers by column name (a count, a code, a year or a percentage per form).
const std::map<std::string, std::vector<std::int64_t>>& numberValues() {
    // Keys work as in textValues, which is asked first, so a column named in both would take its
    // text. A 0 here is written as a value, not skipped. Some columns have only rows tied to a
    // table: Box3Num is listed for Form1099K, Form1099Cap and Form1099Msa, and in another table it
    // falls through to the rules by kind and name.
    static const std::map<std::string, std::vector<std::int64_t>> values = {
        {"TinNotice", {1, 0, 0, 1, 0}},
        {"StatusUSA", {1, 1, 0, 1, 1}},
        {"PayerType", {1, 2, 3, 4, 1}},
        {"XtraIntType", {1, 0, 0, 1, 0}},
        {"RothYear1", {2015, 0, 2019, 0, 2021}},
        {"Box3Yr", {2022, 2021, 0, 2022, 2020}},
        {"Box8Num", {12, 0, 0, 25, 0}},
        {"Box9aNum", {100, 50, 0, 25, 100}},
        {"Box9Num", {1, 2, 0, 1, 3}},
        {"Box2Num|Form1099H", {12, 9, 0, 6, 3}},
        {"Box2Num|Form1099K", {5411, 5812, 0, 7299, 4121}},
        {"Box3Num|Form1099K", {1842, 311, 0, 57, 12004}},
        {"Box2Num|Form8966", {1, 2, 0, 3, 1}},
        {"Box2aNum", {48211, 102554, 0, 23877, 150002}},
        {"Box2bNum", {2014, 2009, 0, 2018, 2011}},
        {"Box3Num|Form1099Cap", {250000, 1200, 0, 45000, 800}},
        {"Box3Num|Form1099Msa", {1, 2, 0, 3, 4}},
        {"Box5Num", {500, 1250, 0, 75, 20000}},
        {"Box6Num", {120, 340, 0, 18, 5000}},
        {"Box13bNum", {2021, 2022, 0, 2020, 2023}},
        {"BoxXNum", {1, 0, 2, 0, 3}},
        {"FormUniqueID", {2023000101, 2023000102, 2023000103, 2023000104, 2023000105}},
        {"CorrSequenceNum", {0, 0, 0, 0, 0}},
        {"OwnerTinType", {1, 0, 2, 0, 1}},
        {"NqiTinType", {1, 0, 1, 0, 1}},
        {"PayerTinType", {1, 0, 1, 1, 0}},
        {"PWAgentTinType", {1, 0, 1, 0, 0}},
        {"FormIsProRata", {1, 0, 0, 1, 0}},
        {"RcpIsPooled", {0, 0, 0, 0, 1}},
    };
    return values;
}

// Columns the demo leaves as they are: keys, links, status, correction and filing bookkeeping,
// printing and filing switches, and the TIN-matching results.
bool leftAlone(const std::string& name) {
    // Besides the untouched columns, this list names the ones writeFilledForms sets itself before
    // its column loop, such as RcpTIN, TaxYear and DateMagMedia. They must stay here: otherwise
    // the loop could append a second, generated value for the same column. Whoever adds a column
    // to that opening list should add its name here too.
    static const char* const kNames[] = {
        "TaxRecID", "FilerID", "FilerDept", "FlrPhone", "FormStatus", "ErrorStatus", "HasNotes", "Void", "Corrected",
        "TypeOfCorrection", "CorrectionParentID", "CorrectionOrigID", "CorrCode1", "CorrCode2", "CorrCode3",
        "CorrImpactFed", "CorrImpactState", "TaxYear", "AgMaster", "DateCreated", "DateLastEdit", "TimeLastEdit",
        "DateImported", "DatePrinted", "DateMagMedia", "DateFiled", "DateUploaded", "DateCorrected", "DateCorrectedFiled",
        "DateVoided", "DateDeleted", "PrintLogID", "MagMediaLogID", "XmitFormID", "UpLogID", "PrintUpLogID", "ReturnID",
        "ImpSessionID", "HoldTransID", "MagGenAsCFS", "WebStatus", "StateStatus", "StateFilingType", "StateCorrFiled",
        "RcpTIN", "RcpTinType", "RcpAccount", "RcpLName", "RcpFName", "RcpMidInit", "RcpSuffix", "RcpName2", "RcpName3",
        "RcpName4", "RcpAdd1", "RcpAdd2", "RcpCity", "RcpState", "RcpZip", "RcpCountryCode", "RcpAddressType",
        "NqiAddressType", "DoNotPrint", "DoNotFile", "DoNotMerge", "PrintMsgCode", "PrintLocal", "ProcessDate",
        "PrintExportFlag", "PrintAsCorrFlag", "TinStatus", "TinCheckDate", "TinCheckVia", "DMFStatus", "SBMagProcess",
        "PubLink", "CustCode1", "CustCode2", "TaxState", "AcctgDate"};
    // Only the whole name counts, with case: RcpTIN is left alone, but RcpForeignTIN is not and
    // gets its value from textValues.
    for (const char* n : kNames)
        if (name == n) return true;
    return false;
}

// Returns the row of five values for a column, or null when neither form of the key is known,
// which sends the caller on to its next rule. The pointer refers into the map passed in, so that
// map has to outlive its use; both callers pass a static one.
template <class T>
const std::vector<T>* lookup(const std::map<std::string, std::vector<T>>& values, const std::string& table,
                             const std::string& column) {
    // The key with the table has to be tried first. With the order reversed, Box7Str on Form1099R
    // would find the plain Box7Str row and show court case numbers in place of "7", "G" and "1B".
    auto it = values.find(column + "|" + table);
    if (it == values.end()) it = values.find(column);
    return it == values.end() ? nullptr : &it->second;
}

// Finds the part anywhere in the name and minds the case: "State" is also found in a name with
// "StateID", and "TIN" is not found in "TinNotice". The order of the rules in writeFilledForms
// depends on this.
bool has(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// An amount for form `k`, column `j`: form 0 large, form 3 negative on every third amount, the
// others ordinary; per-share values (3921, 3922) and rates stay small.
std::string amount(DemoRandom& r, const std::string& table, const std::string& column, const ColumnDef& c, int k, int j) {
    // Rates come from a fixed list by form and draw nothing from the generator. A size of 0 does
    // not count as narrow and goes on to the amounts below.
    if (c.size > 0 && c.size <= 5) {  // a rate such as 1042-S Box 3b: DECIMAL(5,2)
        static const char* const kRates[kForms] = {"30.00", "15.00", "0.00", "10.00", "4.00"};
        return kRates[k];
    }
    // Tested before the special cases of forms 0 and 3, so that all five forms of these two tables
    // stay between 5.00 and 150.00, with no large or negative value.
    const bool perShare = table == "Form3921" || table == "Form3922";
    if (perShare) return centsText(r.range(500, 15000));
    if (k == 0) return centsText(r.range(100000000, 950000000));  // 1,000,000.00 to 9,500,000.00
    // j is the column's position in the table, so on form 3 the columns at 0, 3, 6 and so on turn
    // negative, from -10.00 to -2,500.00. A column with "Withheld" in its name is exempt and gets
    // an ordinary positive amount from the next line.
    if (k == 3 && j % 3 == 0 && !has(column, "Withheld")) return centsText(-r.range(1000, 250000));
    return centsText(r.range(2500, 1500000));
}

}  // namespace

namespace internal {

// Writes five forms of one type. Each starts from a fixed list of recipient, date and session
// fields, then the table's own column definitions are walked and the first rule that fits a column
// supplies its value; corrections for single tables come last, before the row is added. filers
// must not be empty, since its size is a divisor, and magLogs and impLogs must hold an entry for
// each filer used, at the same index.
void writeFilledForms(DataBuilder& b, const FormTypeInfo& ft, const std::vector<std::int64_t>& filers,
                      const std::vector<std::int64_t>& magLogs, const std::vector<std::int64_t>& impLogs,
                      std::int64_t xmitSession, std::int64_t sessionDay, std::uint64_t seed) {
    // The form type's code is part of the seed, so each type has a sequence that does not depend
    // on which types were written before it: seed 1 with code 8 starts from 104737. Within one
    // call the draws are shared by all five forms, so one more draw changes the random values that
    // follow it.
    DemoRandom r(seed * 104729 + static_cast<std::uint64_t>(ft.code));
    const TableDef& def = file(ft.table).def();
    const std::string table = ft.table;
    for (int k = 0; k < kForms; ++k) {
        // Deals the forms out in turn: with three filers, forms 0 to 4 go to filers 0, 1, 2, 0, 1.
        // The same index picks the e-file log and the import log, which keeps a form linked to
        // logs of its own filer.
        const std::size_t fi = static_cast<std::size_t>(k) % filers.size();
        const bool abroad = k == 2;
        // Form 4 is the business: its company name goes into RcpLName and the first name stays
        // blank. The "CA" in RcpCountryCode is Canada, for the Toronto address of form 2, not the
        // California of kStates. Creation dates run from 5 to 9 January 2024, and last edits
        // follow from 1 to 13 February in steps of three days, so no form is edited before it was
        // created.
        Fields fl = {{"FilerDept", std::string(k % 2 ? "PAYROLL" : "")},
                     {"RcpTIN", r.digits(9)},
                     {"RcpTinType", std::int64_t{k == 1 ? 1 : 2}},
                     {"RcpLName", std::string(k == 4 ? kCompanies[k] : kLastNames[k])},
                     {"RcpFName", std::string(k == 4 ? "" : kFirstNames[k])},
                     {"RcpMidInit", std::string(k == 0 ? "J" : "")},
                     {"RcpSuffix", std::string(k == 3 ? "Jr" : "")},
                     {"RcpAccount", "FX-" + r.digits(7)},
                     {"RcpAdd1", std::string(kStreets[k])},
                     {"RcpCity", std::string(kCities[k])},
                     {"RcpState", std::string(kRcpStates[k])},
                     {"RcpZip", std::string(kZips[k])},
                     {"RcpCountryCode", std::string(abroad ? "CA" : "US")},
                     {"TaxState", std::string(kStates[k])},
                     {"TaxYear", std::int64_t{2023}},
                     {"DateCreated", std::int64_t{rt::dayNumber(2024, 1, 5) + k}},
                     {"DateLastEdit", std::int64_t{rt::dayNumber(2024, 2, 1) + 3 * k}},
                     {"TimeLastEdit", std::int64_t{rt::clockNumber(9 + k, 10 * k, 0)}},
                     {"ImpSessionID", impLogs[fi]},
                     {"FormStatus", std::int64_t{3}},
                     {"MagMediaLogID", magLogs[fi]},
                     {"XmitFormID", xmitSession},
                     {"DateMagMedia", std::int64_t{sessionDay}}};
        // These columns are in leftAlone, so the loop below adds nothing to them and on the other
        // forms they are not set, apart from RcpAdd2 on form 1.
        if (abroad) {
            fl.push_back({"RcpName2", std::string("c/o Maple Leaf Trust Company")});
            fl.push_back({"RcpName3", std::string("Attn: Beneficiary Services")});
            fl.push_back({"RcpName4", std::string("Estate of I. Lindqvist")});
            fl.push_back({"RcpAdd2", std::string("Suite 1800")});
        }
        if (k == 1) fl.push_back({"RcpAdd2", std::string("Apt 12")});
        // Counts the columns by position, skipped ones included. Check boxes, dates and negative
        // amounts are derived from it, so a column inserted in the middle of a table shifts these
        // patterns for the columns after it.
        int j = 0;
        // The order of the rules matters: values listed by name come before "Chk", that before the
        // column's kind, and the narrower name parts before the wider ones. A new column in a
        // table definition is picked up here without a change, if one of the rules fits it.
        for (const ColumnDef& c : def.columns) {
            const std::string& n = c.name;
            if (leftAlone(n) || DemoLeavesEmpty(table, n)) {
                // The position has to advance here as well, because continue skips the increment
                // at the end of the loop.
                ++j;
                continue;
            }
            // A listed name is settled here even when its entry for this form is blank: the empty
            // string is stored, and no later rule makes up a value. The Box 12 step after the loop
            // relies on finding those blank codes in fl.
            if (auto* texts = lookup(textValues(), table, n)) {
                // Cut to the column's width, or to 60 characters when the definition gives no
                // size; "RETAIL" in a column of size 3 would become "RET".
                fl.push_back({n, (*texts)[static_cast<std::size_t>(k)].substr(0, c.size > 0 ? static_cast<std::size_t>(c.size) : 60)});
            } else if (auto* numbers = lookup(numberValues(), table, n)) {
                fl.push_back({n, (*numbers)[static_cast<std::size_t>(k)]});
            } else if (has(n, "Chk")) {
                // Neighbouring forms alternate, so each box appears both ways: a box at an even
                // position is ticked on forms 1 and 3, one at an odd position on forms 0, 2 and 4.
                fl.push_back({n, std::int64_t{(k + j) % 2}});
            } else if (c.kind == ColumnDef::Kind::Amount) {
                fl.push_back({n, amount(r, table, n, c, k, j)});
            } else if (c.kind == ColumnDef::Kind::Date) {
                // The day stays within 1 to 28, so it exists in whichever month comes out. Form 2
                // at position 20 gives month 1 + 26 % 12 = 3 and day 1 + 34 % 28 = 7, that is 7
                // March 2023.
                fl.push_back({n, std::int64_t{rt::dayNumber(2023, 1 + (3 * k + j) % 12, 1 + (7 * k + j) % 28)}});
            } else if (c.kind == ColumnDef::Kind::Text && has(n, "StateID")) {
                // Must stand before the rule for "State", which the same names would match. A
                // blank state gets no ID, while the unknown ZZ still gets one, in the pattern
                // 3-4-1 digits.
                fl.push_back({n, kStates[k][0] ? r.digits(3) + "-" + r.digits(4) + "-" + r.digits(1) : std::string()});
            } else if (c.kind == ColumnDef::Kind::Text && has(n, "State") && c.size == 2) {
                // The size test keeps this to two-letter codes. A wider text column with "State"
                // in its name gets no code here and, unless a later name part fits, stays empty.
                fl.push_back({n, std::string(kStates[k])});
            } else if (c.kind == ColumnDef::Kind::Text && has(n, "Locality")) {
                fl.push_back({n, std::string(kLocalities[k])});
            } else if (c.kind == ColumnDef::Kind::Text && has(n, "TIN")) {
                // Forms 0, 2 and 4 get nine digits and forms 1 and 3 a blank, so both cases show
                // up.
                fl.push_back({n, k % 2 == 0 ? r.digits(9) : std::string()});
            } else if (c.kind == ColumnDef::Kind::Text) {
                // A text the tables above do not know: left empty rather than made up.
            } else if (c.kind == ColumnDef::Kind::Integer && has(n, "Num")) {
                // An integer column that reaches this point without "Num" in its name gets no
                // entry in fl at all.
                fl.push_back({n, std::int64_t{r.range(1, 500)}});
            }
            ++j;
        }
        // A W-2 Box 12 amount goes with its code: a blank code has no amount.
        if (table == "FormW2") {
            // Form 1, for example, has a blank Box12cStr, so its Box12cAmt becomes 0.00, while
            // form 3 has all four codes and keeps all four amounts.
            for (const char box : {'a', 'b', 'c', 'd'}) {
                const std::string code = std::string("Box12") + box + "Str", amt = std::string("Box12") + box + "Amt";
                // Stays false when the code column is not in fl, for instance because the loop
                // passed it over; the amount is then left as it is.
                bool blank = false;
                for (const auto& [n, v] : fl)
                    if (n == code) blank = std::get<std::string>(v).empty();
                // Added only after the scan has ended, since push_back may move the elements the
                // scan refers to. The zero is appended behind any amount the loop already gave,
                // not written over it.
                if (blank) fl.push_back({amt, std::string("0.00")});
            }
        }
        if (table == "Form1042S" || table == "Form8966") {
            // The loop's date rule yields only days of 2023, which would not do for a birth date.
            // This one gives 10 January 1960 for form 0, then seven years, a month and a day more
            // for each form, up to 14 May 1988 for form 4.
            fl.push_back({"RcpDOB", std::int64_t{rt::dayNumber(1960 + 7 * k, 1 + k, 10 + k)}});
        }
        b.addForm(ft.table, filers[fi], fl);
    }
}

}  // namespace internal
}  // namespace kel::dict
