// The names of the form-type codes and the per-form facts that go with them.
#include <array>
#include <string>

#include "platform/glo/glo.h"

namespace kel::glo {

namespace {

// One row of the table below. agTable is "" rather than null where there is no such table, because
// GetAgTableName() builds a std::string from it.
struct FormTypeInfo {
    BYTE code;
    const char* name;
    bool cfsfp;
    const char* agTable;
};

// The 31 form types in code order.
constexpr std::array<FormTypeInfo, 31> kFormTypes = {{
    {1, "1098", false, ""},
    {2, "1099-A", false, ""},
    {3, "1099-B", true, ""},
    {4, "1099-C", false, ""},
    {5, "1099-DIV", true, ""},
    {6, "1098-E", false, ""},
    {7, "1099-G", true, ""},
    {8, "1099-INT", true, "Ag1099Int"},
    {9, "1099-LTC", false, "Ag1099Ltc"},
    {10, "1099-MISC", true, "Ag1099Misc"},
    {11, "1099-SA", false, ""},
    {12, "1099-OID", true, ""},
    {13, "1099-PATR", true, ""},
    {14, "1099-R", true, "Ag1099R"},
    {15, "1099-S", false, ""},
    {16, "1098-T", false, ""},
    {17, "5498", true, "Ag5498"},
    {18, "5498-SA", false, ""},
    {19, "W-2G", false, "AgW2G"},
    {20, "W-2", false, "AgW2"},
    {22, "1042-S", false, ""},
    {23, "1099-Q", false, ""},
    {24, "1099-CAP", false, ""},
    {25, "1099-H", false, ""},
    {26, "5498-ESA", false, ""},
    {27, "1098-C", false, ""},
    {29, "3921", false, ""},
    {30, "3922", false, ""},
    {32, "1099-K", true, ""},
    {38, "8966", false, ""},
    {47, "1098-F", false, ""},
}};

// A linear scan, since the codes have gaps: 21 is absent and gives null, which callers must test.
// The pointer refers to the constant table and stays valid for the whole run.
const FormTypeInfo* find(BYTE code) {
    for (const FormTypeInfo& f : kFormTypes)
        if (f.code == code) return &f;
    return nullptr;
}

}  // namespace

// The table is asked first; the switch handles only codes without a row there.
std::string GetFormName(BYTE formType) {
    if (const FormTypeInfo* f = find(formType)) return f->name;
    switch (formType) {
        case 75: return "Filer";
        case 78: return "Form Type";
        case 82: return "eFile Session";
        default: return "Unknown Form Type (" + std::to_string(formType) + ")";
    }
}

// Built once, on the first call, and returned by reference afterwards. The order is that of the
// table rows, so a new row must go in at its code's place to keep the list ascending.
const std::vector<BYTE>& FormTypeCodes() {
    static const std::vector<BYTE> codes = [] {
        std::vector<BYTE> v;
        for (const FormTypeInfo& f : kFormTypes) v.push_back(f.code);
        return v;
    }();
    return codes;
}

BYTE FormIsCFSFP(BYTE formType) {
    const FormTypeInfo* f = find(formType);
    // This groups as (f && f->cfsfp) ? 1 : 0, so an unknown code answers 0 without touching the
    // null pointer.
    return f && f->cfsfp ? 1 : 0;
}

std::string GetAgTableName(BYTE formType) {
    const FormTypeInfo* f = find(formType);
    return f ? f->agTable : "";
}

}  // namespace kel::glo
