// The demo rows of the balancing reports: W-2, 1099-INT, 1099-MISC, 1099-R, W-2G and 1042-S forms
// of tax year 2023 that the 941 and 945 reports sort into every filing category against the
// cutoff date 1 February 2024: originals filed and not filed before and after it, corrections of
// each type that raise and lower the withholding, void, held (status 100) and split forms, state
// forms filed with the federal (MagGenAsCFS) or through a state filing log, and three filers of
// two EINs with departments and PCodes. Amounts come from a generator of their own, so the rest
// of the demo keeps its numbers.
#include <cstdio>

#include "platform/dict/builder.h"
#include "platform/runtime/dates.h"

namespace kel::dict {
namespace {

using I = std::int64_t;

Fields with(Fields f, const Fields& more) {
    f.insert(f.end(), more.begin(), more.end());
    return f;
}

// One form kind of the demo: its table, its withholding (federal, state) and state columns.
struct Kind {
    const char* table;
    const char* federal;
    const char* state;       // nullptr: no state amount
    const char* stateColumn;
    I logFormType;
};

}  // namespace

void addBalancingDemoRows(DataBuilder& b) {
    DemoRandom r(941945);
    const I cutoff = rt::dayNumber(2024, 2, 1);
    const I year = 2023;
    const I nw1 = b.addFiler("Northwind Payroll", "314159265", {{"PCode", std::string("NW1")}});
    const I nw2 = b.addFiler("Northwind Payroll West", "314159265", {{"PCode", std::string("NW2")}});
    const I sg1 = b.addFiler("Summit Gaming & Annuities", "271828182", {{"PCode", std::string("SG1")}});
    for (I f : {nw1, nw2, sg1})
        for (I d = 0; d < 2; ++d)
            b.add("FilerDpt", {{"FilerID", f}, {"Dept", d}, {"DeptFull", d == 0 ? std::string("Main Office") : std::string("Branch 1")},
                               {"IsDefault", I{d == 0}}});
    const I stateLog = b.add("MagLog", {{"SessionID", I{941}}, {"FilerID", nw1}, {"FormType", I{20}}, {"Status", std::string("C")},
                                        {"SessionDate", cutoff - 3}, {"IsState", I{1}}, {"StateAbbr", std::string("NY")},
                                        {"TaxYear", year}, {"UserName", std::string("demo")}});
    const I lateLog = b.add("MagLog", {{"SessionID", I{942}}, {"FilerID", nw1}, {"FormType", I{20}}, {"Status", std::string("C")},
                                       {"SessionDate", cutoff + 6}, {"IsState", I{1}}, {"StateAbbr", std::string("NJ")},
                                       {"TaxYear", year}, {"UserName", std::string("demo")}});
    int recipient = 0;
    auto form = [&](const Kind& k, I filer, I dept, const Fields& more) {
        ++recipient;
        char tin[16];
        std::snprintf(tin, sizeof tin, "9%08d", 40000 + recipient);
        return b.addForm(k.table, filer, with({{"FilerDept", dept}, {"TaxYear", year}, {"DateCreated", cutoff - 40},
                                               {"RcpTIN", std::string(tin)}, {"RcpTinType", I{2}},
                                               {"RcpAccount", "BAL-" + std::to_string(recipient)}},
                                              more));
    };
    auto amounts = [&](const Kind& k, I fed, I state, const char* st) {
        Fields f = {{k.federal, centsText(fed)}};
        if (k.state) {
            f.push_back({k.state, centsText(state)});
            f.push_back({k.stateColumn, std::string(st)});
        }
        if (std::string(k.table) == "FormW2") {
            f.push_back({"Box1Amt", centsText(fed * 7)});
            f.push_back({"Box3Amt", centsText(fed * 7)});
            f.push_back({"Box4Amt", centsText(fed * 7 * 62 / 1000)});
            f.push_back({"Box5Amt", centsText(fed * 7)});
            f.push_back({"Box6Amt", centsText(fed * 7 * 145 / 10000)});
            f.push_back({"Box12cAmt", centsText(r.range(0, 1) * 5000)});
            f.push_back({"Box12dAmt", centsText(r.range(0, 3) * 25000)});
        }
        return f;
    };
    auto inLog = [&](I taxRecId, I log, I formType, const char* st) {
        b.add("MagLogSt", {{"MagLogID", log}, {"SessionID", log == stateLog ? I{941} : I{942}}, {"TaxRecID", taxRecId},
                           {"AgRecSeq", I{0}}, {"FormType", formType}, {"StateAbbr", std::string(st)}, {"AcctgPeriod", I{0}}});
    };

    const Kind kinds[] = {{"FormW2", "Box2Amt", "Box17Amt1", "Box15Str1_1", 20},
                          {"Form1099Int", "Box4Amt", nullptr, nullptr, 8},
                          {"Form1099Misc", "Box4Amt", "Box16Amt", "Box17Str1", 10},
                          {"Form1099R", "Box4Amt", "Box10Amt", "Box11Str1", 14},
                          {"FormW2G", "Box2Amt", "Box14Amt", "Box13Str1", 19},
                          {"Form1042S", "Box7Amt", "Box22Amt", "Box24Str", 22}};
    for (const Kind& k : kinds) {
        const bool w2 = std::string(k.table) == "FormW2";
        const I payer = std::string(k.table) == "Form1042S" || std::string(k.table) == "FormW2G" ? sg1 : nw1;
        for (I dept = 0; dept < 2; ++dept) {
            auto fed = [&] { return r.range(200, 9000) * 100 + r.range(0, 99); };
            auto st = [&](I f) { return f / 4; };
            const char* state = dept == 0 ? "NY" : "NJ";
            // Originals: not filed, entered before and on the cutoff; filed the day before, on the
            // cutoff and after; filed with the federal for the state; in a state filing log.
            I a = fed();
            form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateCreated", cutoff - 1}}));
            a = fed();
            form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateCreated", cutoff}}));
            a = fed();
            form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateFiled", cutoff - 1}, {"MagGenAsCFS", I{1}}}));
            a = fed();
            form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateMagMedia", cutoff}}));
            a = fed();
            form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateUploaded", cutoff + 9}, {"MagGenAsCFS", I{1}}}));
            a = fed();
            inLog(form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateCreated", cutoff - 5}})), stateLog, k.logFormType, state);
            a = fed();
            inLog(form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateCreated", cutoff - 5}})), lateLog, k.logFormType, state);
            // Never counted: void, held, another tax year.
            a = fed();
            form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateFiled", cutoff - 1}, {"Void", I{1}}}));
            form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateFiled", cutoff - 1}, {"FormStatus", I{100}}}));
            form(k, payer, dept, with(amounts(k, a, st(a), state), {{"DateFiled", cutoff - 1}, {"TaxYear", year - 1}}));
            // Corrections of filed originals: lowered and filed before the cutoff, raised and filed
            // after it, one of each type 2 and 4 never filed, and a split form.
            struct Corr {
                I type;
                int percent;  // the corrected amount in percent of the original
                I filed;      // 0: never filed
                const char* impact;
            };
            const Corr corrections[] = {{3, 80, cutoff - 2, "Y"}, {3, 125, cutoff + 4, "Y"}, {2, 90, 0, "-"},
                                        {4, 110, 0, "Y"},         {6, 60, cutoff - 2, "Y"}};
            for (const Corr& c : corrections) {
                a = fed();
                const I o = form(k, payer, dept, with(amounts(k, a, st(a), state),
                                                       {{"DateFiled", cutoff - 30}, {"DateCorrected", cutoff - 3}, {"MagGenAsCFS", I{1}}}));
                const I n = a * c.percent / 100;
                Fields corr = {{"CorrectionParentID", o}, {"CorrectionOrigID", o}, {"TypeOfCorrection", c.type},
                               {"DateCorrected", cutoff - 3}, {"DateCreated", cutoff - 3},
                               {"CorrImpactState", std::string(c.impact)}, {"CorrImpactFed", std::string(c.impact)}};
                if (c.filed) {
                    corr.push_back({"DateFiled", c.filed});
                    corr.push_back({"MagGenAsCFS", I{1}});
                }
                form(k, payer, dept, with(amounts(k, n, st(n), state), corr));
            }
            if (w2 && dept == 1) {
                // The second filer of the EIN: its forms join the first filer's in the EIN's sums.
                a = fed();
                form(k, nw2, dept, with(amounts(k, a, st(a), state), {{"DateFiled", cutoff - 7}, {"MagGenAsCFS", I{1}}}));
            }
        }
    }
}

}  // namespace kel::dict
