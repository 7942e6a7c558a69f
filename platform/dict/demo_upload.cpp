// The demo's service-bureau upload sessions, beside the large upload session of the main demo:
// a small one the upload loop can run through in a moment, and a bulk TIN-matching session.
//
//   "abc.zip": class O, task B (print, mail, web present and file), CFSFP, not yet uploaded;
//     three logs: the first filer's 1099-MISC (CFSFP, three originals and a correction), its
//     1098-E (outside the CFSFP, two originals), the second filer's 1099-INT (not flagged, two
//     originals and a correction); the 1099-MISC and 1099-INT forms carry an Idaho state line
//     (the first two) or none; its upload detail with the file's password.
//   "tinmatch.zip": class O, task T (bulk TIN matching), uploaded by hand (transfer method 3),
//     two 1099-MISC logs of the two filers; its upload detail with the file's password.
// The rows come from their own random sequence, so the main demo's rows stay as they are.
#include <string>
#include <vector>

#include "platform/dict/builder.h"
#include "platform/dict/dict_internal.h"
#include "platform/runtime/dates.h"

namespace kel::dict::internal {

namespace {

const std::vector<std::string> kNames = {"Avery", "Brooks", "Castillo", "Donovan", "Ellison", "Fairbanks", "Greer",
                                         "Holloway"};

}  // namespace

void writeUploadDemo(DataBuilder& b, std::uint64_t seed) {
    DemoRandom r(seed * 7919 + 17);
    std::vector<std::int64_t> filers;
    {
        StatementFile st;
        st.runOrThrow("SELECT FilerID FROM Filers ORDER BY FilerID");
        while (st.next() == kNoError && filers.size() < 2) filers.push_back(st.record().getLong("FilerID"));
    }
    if (filers.empty()) return;
    const std::int64_t second = filers.size() > 1 ? filers[1] : filers[0];
    const rt::LONG day = rt::dayNumber(2024, 2, 26);

    const std::int64_t session = b.add(
        "UpSession", {{"SessionDate", std::int64_t{day}}, {"SessionTime", std::int64_t{rt::clockNumber(15, 42, 0)}},
                      {"Task", std::string("B")}, {"Class", std::string("O")}, {"CFSFP", std::int64_t{1}},
                      {"IsCorrections", std::int64_t{0}}, {"DeliveryOption", std::int64_t{1}}, {"LogCount", std::int64_t{3}},
                      {"TransferMethod", std::int64_t{1}}, {"Uploaded", std::int64_t{0}}, {"ZipName", std::string("abc.zip")},
                      {"ZipPath", std::string("/srv/quorvel/uploads/")}, {"UserName", std::string("Dana Whitfield")},
                      {"UserEmail", std::string("dana.whitfield@example.com")}, {"UserPhone", std::string("555-0187")},
                      {"SignerName", std::string("Dana Whitfield")}, {"SignDate", std::int64_t{day}},
                      {"SignTime", std::int64_t{rt::clockNumber(15, 40, 0)}}});
    b.add("UpDetail", {{"SessionID", session}, {"Password", "up-" + r.digits(8)}});

    struct Log {
        std::int64_t filer;
        int formType;
        const char* table;
        int cfsfp;
        int originals;
        bool correction;
    };
    for (const Log& l : {Log{filers[0], 10, "Form1099Misc", 1, 3, true}, Log{filers[0], 6, "Form1098E", 0, 2, false},
                         Log{second, 8, "Form1099Int", 0, 2, true}}) {
        const int forms = l.originals + (l.correction ? 1 : 0);
        const std::int64_t log = b.add("UpLog", {{"SessionID", session}, {"FilerID", l.filer}, {"FormType", std::int64_t{l.formType}},
                                                 {"FormCount", std::int64_t{forms}}, {"CFSFP", std::int64_t{l.cfsfp}},
                                                 {"IsPrint", std::int64_t{1}}, {"ZipName", std::string("abc.zip")}});
        std::int64_t first = 0;
        for (int k = 0; k < forms; ++k) {
            const bool corr = k == l.originals;
            Fields f = {{"RcpTIN", r.digits(9)}, {"RcpTinType", std::int64_t{2}}, {"RcpLName", r.pick(kNames)},
                        {"RcpFName", std::string("Jordan")}, {"RcpAdd1", std::to_string(r.range(10, 999)) + " Upload Ave"},
                        {"RcpCity", std::string("Boise")}, {"RcpState", std::string("ID")}, {"RcpZip", r.digits(5)},
                        {"RcpCountryCode", std::string("US")}, {"TaxYear", std::int64_t{2023}},
                        {"DateCreated", std::int64_t{day - 10}}, {"FormStatus", std::int64_t{corr ? 14 : 4}},
                        {"UpLogID", log}, {"PrintUpLogID", log}, {"DateUploaded", std::int64_t{day}},
                        {"Box1Amt", r.amount(100, 9000)}};
            // The state line of the forms that have one: withholding for Idaho on the first two,
            // none named on the others.
            if (l.formType != 6) {
                const bool idaho = k < 2;
                f.push_back({"SWState", std::string(idaho ? "ID" : "")});
                f.push_back({"SWStateID", std::string(idaho ? "000123456" : "")});
                f.push_back({"SWWithheldAmt", std::string(idaho ? "125.00" : "0.00")});
            }
            if (corr) {
                f.push_back({"Corrected", std::int64_t{1}});
                f.push_back({"TypeOfCorrection", std::int64_t{1}});
                f.push_back({"CorrectionParentID", first});
            }
            const std::int64_t id = b.addForm(l.table, l.filer, f);
            if (k == 0) first = id;
        }
    }

    const std::int64_t tin = b.add(
        "UpSession", {{"SessionDate", std::int64_t{day + 1}}, {"SessionTime", std::int64_t{rt::clockNumber(9, 5, 0)}},
                      {"Task", std::string("T")}, {"Class", std::string("O")}, {"CFSFP", std::int64_t{0}},
                      {"IsCorrections", std::int64_t{0}}, {"DeliveryOption", std::int64_t{0}}, {"LogCount", std::int64_t{2}},
                      {"TransferMethod", std::int64_t{3}}, {"Uploaded", std::int64_t{1}}, {"ZipName", std::string("tinmatch.zip")},
                      {"ZipPath", std::string("/srv/quorvel/uploads/")}, {"UserName", std::string("Dana Whitfield")},
                      {"UserEmail", std::string("dana.whitfield@example.com")}, {"UserPhone", std::string("555-0187")}});
    b.add("UpDetail", {{"SessionID", tin}, {"Password", "tin-" + r.digits(8)}});
    for (std::int64_t filer : {filers[0], second})
        b.add("UpLog", {{"SessionID", tin}, {"FilerID", filer}, {"FormType", std::int64_t{10}},
                        {"FormCount", std::int64_t{r.range(20, 400)}}, {"CFSFP", std::int64_t{0}},
                        {"ZipName", std::string("tinmatch.zip")}});
}

}  // namespace kel::dict::internal
