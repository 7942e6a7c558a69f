#pragma once
// The fixture of the balancing wizard and the general balancing report: four filers and eight
// 1099-MISC forms (form type 10, tax state in Box17Str1) whose statuses and corrections cover the
// four choices of forms, with three amount fields in the form-field table.
//
//   Filers (FilerID PCode TIN TinSubKey Name), listed by payer code then FilerID: 1, 4, 3, 2
//     1 ACME  123456789   MAIN  Acme Lending        4 ACME  111222333  -     Acme West
//     2 BIRCH 987654321   -     Birch Supply        3 APPL  "Applied For" (type 0) Applied Corp
//   Form1099Misc (TaxRecID FilerID Dept Source State Status Void Parent DateCorrected Box1 Box2 Box3)
//     1 1 1 1 CA   3 0 0 0      100.00 10.00 1.00   original, filed
//     2 1 1 1 NY   0 0 0 0      200.00 20.00 0      original, pending
//     3 1 2 2 CA   3 0 0 80000  300.00 0     0      original that was corrected
//     4 1 2 2 CA  13 0 3 80000  350.00 0     0      its correction
//     5 2 1 1 CA   4 0 0 0       50.00  5.00 0      original, uploaded
//     6 2 1 1 CA 102 0 0 0      999.00 0     0      on hold: never counted
//     7 2 1 1 TX   0 1 0 0       77.00 0     0      void: never counted
//     8 3 1 1 NY   6 0 0 0       40.00 0     0      original, accepted
//   SysFormFields of form type 10, in this record order (FormAmtField, FieldStatus, AmountStatus):
//     Box1Amt "Rents" (1 A A), Box2Amt "Royalties" (0 A A), Box3Amt "Other Income" (1 A A),
//     Box4Amt "Federal Tax" (0 A I), Box5Amt "Fishing Boat" (1 I A); one of form type 8 (1 A A).
//   The amount fields are those with both flags "A": Box1Amt, Box2Amt, Box3Amt (FormAmtField
//   says Box1Amt, Box3Amt, Box5Amt).
#include <string>

#include "platform/dict/builder.h"
#include "platform/dict/dict.h"
#include "platform/dict/tags.h"
#include "tests/fixtures/fixtures.h"

namespace kel::test {

inline void buildBalancingFixture(const std::string& path) {
    kel::fixtures::openFreshDatabase(path);
    kel::dict::DataBuilder b;
    b.begin();
    b.addSystemRecord(4);
    using S = std::string;
    using I = std::int64_t;
    auto f1 = b.addFiler("Acme Lending", "123456789", {{"PCode", S("ACME")}, {"TinSubKey", S("MAIN")}});
    auto f2 = b.addFiler("Birch Supply", "987654321", {{"PCode", S("BIRCH")}});
    auto f3 = b.addFiler("Applied Corp", "Applied For", {{"PCode", S("APPL")}, {"TinType", I{0}}});
    b.addFiler("Acme West", "111222333", {{"PCode", S("ACME")}});
    struct Row {
        I filer, dept, source;
        const char* state;
        I status, isVoid, parent, dateCorrected;
        const char *box1, *box2, *box3;
    } rows[] = {{f1, 1, 1, "CA", 3, 0, 0, 0, "100.00", "10.00", "1.00"}, {f1, 1, 1, "NY", 0, 0, 0, 0, "200.00", "20.00", "0"},
                {f1, 2, 2, "CA", 3, 0, 0, 80000, "300.00", "0", "0"},    {f1, 2, 2, "CA", 13, 0, 3, 80000, "350.00", "0", "0"},
                {f2, 1, 1, "CA", 4, 0, 0, 0, "50.00", "5.00", "0"},      {f2, 1, 1, "CA", 102, 0, 0, 0, "999.00", "0", "0"},
                {f2, 1, 1, "TX", 0, 1, 0, 0, "77.00", "0", "0"},         {f3, 1, 1, "NY", 6, 0, 0, 0, "40.00", "0", "0"}};
    for (const Row& r : rows)
        b.addForm("Form1099Misc", r.filer,
                  {{"FilerDept", r.dept}, {"FormSource", r.source}, {"FormCategory", I{0}}, {"Box17Str1", S(r.state)},
                   {"FormStatus", r.status}, {"Void", r.isVoid}, {"CorrectionParentID", r.parent},
                   {"DateCorrected", r.dateCorrected}, {"Box1Amt", S(r.box1)}, {"Box2Amt", S(r.box2)},
                   {"Box3Amt", S(r.box3)}, {"RcpLName", S("Recipient")}});
    struct FieldRow {
        I form;
        const char *name, *desc;
        I amount;
        const char *fieldStatus, *amountStatus;
    } fields[] = {{10, "Box1Amt", "Rents", 1, "A", "A"},
                  {10, "Box2Amt", "Royalties", 0, "A", "A"},
                  {10, "Box3Amt", "Other Income", 1, "A", "A"},
                  {10, "Box4Amt", "Federal Tax", 0, "A", "I"},
                  {10, "Box5Amt", "Fishing Boat", 1, "I", "A"},
                  {8, "Box1Amt", "Interest", 1, "A", "A"}};
    for (const FieldRow& f : fields)
        b.add("SysFormFields", {{"FormID", f.form}, {"FieldName", S(f.name)}, {"ShortDesc", S(f.name)},
                                {"Description", S(f.desc)}, {"FormAmtField", f.amount},
                                {"FieldStatus", S(f.fieldStatus)}, {"AmountStatus", S(f.amountStatus)}});
    b.commit();
    kel::dict::ClearAllTags();
}

}  // namespace kel::test
