#pragma once
// Fixture databases of the balancing reports, built by code. Every form stands in a department of
// its own (FilerDept), so each result row of a statement names the form it came from.
#include <string>

#include "platform/runtime/values.h"

namespace kel::reports::balancing::test {

// The cutoff date of every fixture: 31 January 2020; the tax year 2019.
rt::LONG Cutoff();
constexpr int kTaxYear = 2019;

// Filers 1 "Acme Payroll" (PCode P1) and 2 "Acme Payroll East" (P2) share the EIN 12-3456789;
// filer 3 "Birch Stores" (P3) has 98-7654321. W-2 forms of filer 1 unless said:
//  federal originals (Box2Amt; the other federal amounts Box1 = 10 x Box2, Box3..12d small):
//   d1 not filed, entered the day before the cutoff, 10.00   d2 not filed, entered on the cutoff, 20.00
//   d3 e-filed the day before, 30.00                         d4 filed on the cutoff, 40.00
//   d5 e-filed 5 days before and uploaded 3 days after, 50.00
//   d6 void; d7 status 100; d8 tax year 2018 (each would be an Original)
//   d9 4.00 of filer 1 and 5.00 of filer 2 (same EIN), not filed, entered the day before
//   d10 filed the day before, Box2 0.00 but Box1 7.00;  d11 every amount 0 (dropped)
//  federal corrections: an original of 100.00 filed 20 days before, corrected, and its correction:
//   d20 type 3 filed the day before, 80.00   d21 type 3 filed 2 days after, 70.00
//   d22 type 2 not filed, 60.00              d23 type 4 not filed, 90.00
//   d24 type 6 (split) filed the day before, 30.00 (RcpTIN 555000024, account SPLIT-24)
//   d25 type 3 filed the day before but web-filed (WebStatus 1), 55.00
//   d26 type 3 filed the day before but void; d27 corrected twice, 90.00 and 95.00, both filed the day before
//  state forms (NY; every federal amount 0; Box17Amt1):
//   s40 not filed, entered the day before, 11.00      s41 filed with the federal (MagGenAsCFS) the day before, 12.00
//   s42 MagGenAsCFS 1 but never filed, 13.00          s43 in a state log of the day before, 14.00
//   s44 in a state log of the cutoff day, 15.00       s45 Box17Amt1 0
//   s46 only in a quarterly state log (AcctgPeriod 1), 16.00
//   s47 in a state log of another form type, entered on the cutoff, 17.00
//  state corrections: an original of 50.00 filed with the federal 20 days before, and:
//   s50 type 3, state impact "Y", not filed, 40.00   s51 type 1, impact "-", not filed, 45.00
//   s52 type 3 filed with the federal 1 day after, 42.00
//  filer 3: d30 filed the day before, 1,000.00; a split form (type 6) of 3.00 in tax year 2018.
// The departments are those numbers (d1 is FilerDept 1, s40 is 40). The system record: ProgID 5.
void buildW2Fixture(const std::string& path);

// ProgID 4. Filer 1 (EIN 12-3456789): department 1: a 1099-R original of 100.00 filed the day
// before (state CA 10.00 with MagGenAsCFS), a 1099-MISC original of 50.00 filed the day before, a
// 1099-INT original of 7.00 not filed and entered on the cutoff, a W-2G original of 9.00 filed on
// the cutoff; department 2: a 1099-R original of 100.00 filed 20 days before and its correction
// (type 3, filed the day before) to 80.00; department 3: a 1099-MISC original of 0.00 and a
// 1099-INT correction of type 3 never filed. A 1099-R split form of 12.00 (filer 1).
void build945Fixture(const std::string& path);

// ProgID 6: filer 1 with a 1042-S original of 300.00 (Box7) filed the day before and one of
// 25.00 not filed entered on the cutoff; state NY 30.00 (Box22) on the first.
void build1042SFixture(const std::string& path);

// ProgID 6, every 1042-S form filed the day before the cutoff with MagGenAsCFS: filer 1 "Acme
// Payroll" (EIN 12-3456789) has one form of 100.00 (state 10.00) whose department and state are
// NULL and one of 50.00 (state 5.00) whose department and state are empty; filer 2 "Null Tin Co"
// (TIN NULL) has 7.00 and filer 3 "Empty Tin Co" (TIN empty) 3.00, both in department "X" with
// no state amount.
void buildBlankLevelsFixture(const std::string& path);

}  // namespace kel::reports::balancing::test
