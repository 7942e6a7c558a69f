#include "platform/dict/demo_filing.h"

#include <string>

#include "platform/dict/dict.h"

namespace kel::dict {

namespace {

std::string cents(DemoRandom& r, std::int64_t loDollars, std::int64_t hiDollars) {
    // The log's amounts 1 to 16 hold cents as whole amounts: 123.45 is stored as 12345.00.
    return std::to_string(r.range(loDollars * 100, hiDollars * 100)) + ".00";
}

Fields logAmounts(DemoRandom& r, int formType) {
    Fields f;
    for (int k = 1; k <= 16; ++k)
        if (k <= 6 || r.range(0, 2) == 0) f.push_back({"Amount" + std::to_string(k), cents(r, 100, 90000)});
    if (formType == 5 || formType == 7 || formType == 8 || formType == 10 || formType == 14 || formType == 19)
        f.push_back({"Amount17", std::to_string(r.range(10, 5000)) + ".00"});
    return f;
}

std::vector<std::int64_t> ids(std::string_view sql) {
    std::vector<std::int64_t> out;
    StatementFile st;
    st.runOrThrow(sql);
    while (st.next() == kNoError) out.push_back(st.record().getLong("ID"));
    return out;
}

}  // namespace

void writeFilingDemo(DataBuilder& b, const std::vector<std::int64_t>& filers, std::int64_t impSession, std::int32_t sessionDay) {
    DemoRandom r(1609);

    // Every amount field of the forms is an active one the e-file log report shows.
    for (std::int64_t id : ids("SELECT RecID AS ID FROM SysFormFields"))
        b.update("SysFormFields", id, {{"FieldStatus", std::string("A")}, {"AmountStatus", std::string("A")}});

    // The logs of e-file session 1: originals with their control totals. Their ids and form types
    // in one read (a demo of many filers has tens of thousands of logs).
    std::vector<std::pair<std::int64_t, int>> session1;
    {
        StatementFile st;
        st.runOrThrow("SELECT MagLogID AS ID, FormType FROM MagLog ORDER BY MagLogID");
        while (st.next() == kNoError)
            session1.emplace_back(st.record().getLong("ID"), static_cast<int>(st.record().getLong("FormType")));
    }
    for (const auto& [id, formType] : session1) {
        Fields f = logAmounts(r, formType);
        f.push_back({"TransType", std::string("O")});
        f.push_back({"FormCount", r.range(2, 40)});
        b.update("MagLog", id, f);
    }

    // E-file session 2, three weeks later: corrections of 1099-MISC and 1099-R, a replacement,
    // a test file and a log of an unknown transmission type.
    const std::int64_t session2 = b.add("Form4804", {{"DOSName4804", std::string("IRSCORR.TXT")},
                                                     {"SessionDate", std::int64_t{sessionDay + 21}},
                                                     {"LogCount", std::int64_t{5}},
                                                     {"TransmitterName", std::string("Quorvel Demo Transmitter")}});
    struct Log {
        std::size_t filer;
        int formType;
        const char* transType;
        const char* corrCode;
    };
    const Log logs[] = {{0, 10, "C", "G"}, {1, 10, "C", "C"}, {0, 14, "X", "G"}, {1, 14, "R", ""}, {0, 1, "T", ""},
                        {1, 1, "Q", ""}};
    for (const Log& l : logs) {
        if (l.filer >= filers.size()) continue;
        Fields f = logAmounts(r, l.formType);
        if (std::string(l.transType) == "C")  // a correction lowers what the original reported
            for (auto& [name, value] : f) value = "-" + std::get<std::string>(value);
        f.insert(f.end(), {{"SessionID", session2}, {"FilerID", filers[l.filer]}, {"FormType", std::int64_t{l.formType}},
                           {"Status", std::string("O")}, {"SessionDate", std::int64_t{sessionDay + 21}},
                           {"XmitFormID", session2}, {"TaxYear", std::int64_t{2023}}, {"TransType", std::string(l.transType)},
                           {"CorrCode", std::string(l.corrCode)}, {"FormCount", r.range(1, 5)},
                           {"UserName", std::string("demo")}});
        b.add("MagLog", f);
    }

    // The import session creates two filers with their departments and state IDs, and adds a
    // department and a state ID to the first existing filer.
    const char* names[] = {"Juniper Mutual Fund", "Kestrel Staffing LLC"};
    const char* tins[] = {"847261935", "A"};
    const std::uint8_t tinTypes[] = {1, 1};
    for (int i = 0; i < 2; ++i) {
        std::int64_t id = b.addFiler(names[i], tins[i],
                                     {{"PCode", "I" + std::to_string(200 + i)}, {"TinType", std::int64_t{tinTypes[i]}},
                                      {"EINType", std::int64_t{i == 0 ? 2 : 0}}, {"Add1", std::string("400 Harbor Way")},
                                      {"City", std::string("Tampa")}, {"State", std::string("FL")}, {"Zip", std::string("33602")},
                                      {"CountryCode", std::string("US")}, {"Email", std::string("payroll@example.com")},
                                      {"Fax", std::string("555-0190")}, {"Allow941", std::int64_t{1}},
                                      {"CombinedFiler", std::int64_t{i}}, {"ImpSessionID", impSession}});
        for (int d = 0; d < 2; ++d)
            b.add("FilerDpt", {{"FilerID", id}, {"Dept", std::int64_t{d}}, {"DeptFull", d == 0 ? std::string("Head Office") : std::string("Payroll")},
                               {"Contact", std::string("Dana Whitfield")}, {"Phone", "555-03" + std::to_string(10 + d)},
                               {"Ext", std::to_string(100 + d)}, {"IsDefault", std::int64_t{d == 0}},
                               {"RegionCode", std::string("SE")}, {"ImpSessionID", impSession}});
        b.add("StFlrTbl", {{"FilerID", id}, {"StateAbbr", std::string("FL")}, {"StateID", "FL" + std::to_string(r.range(100000, 999999))},
                           {"PercentSUTA", std::string("2.7000")}, {"PercentWH", std::string("0.0000")},
                           {"WagePlan", std::string("A")}, {"ImpSessionID", impSession}});
    }
    if (!filers.empty()) {
        b.add("FilerDpt", {{"FilerID", filers[0]}, {"Dept", std::int64_t{7}}, {"DeptFull", std::string("Imported Branch")},
                           {"Contact", std::string("Lee Okafor")}, {"Phone", std::string("555-0377")},
                           {"IsDefault", std::int64_t{0}}, {"ImpSessionID", impSession}});
        b.add("StFlrTbl", {{"FilerID", filers[0]}, {"StateAbbr", std::string("NV")}, {"StateID", std::string("NV-554433")},
                           {"ImpSessionID", impSession}});
    }
}

}  // namespace kel::dict
