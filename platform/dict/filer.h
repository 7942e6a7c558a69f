#pragma once
// FilerClass, ProductClass and SetVersionMgr: the host's current-filer and product objects, and
// the version manager.
//
// - FilerClass holds one filer's heading texts. Load(id) reads them from Filers (DictError when
//   the filer does not exist or the database fails); the host may also fill them itself.
// - ProductClass holds the product texts and program; FromSystemRecord fills it from SYSTEMID.
// - SetVersionMgr() answers the process's version manager, set up from the loaded system record
//   and GLO:ProgramTaxYear / GLO:ProgramVersion, or nullptr while no system record has been
//   loaded (ProgID 0), which its callers trace.
#include <string>

#include "platform/runtime/values.h"

namespace kel::dict {

class FilerClass {
public:
    kel::rt::LONG FilerID = 0;
    std::string PCode, Name, Name2, TIN, TinSubKey;
    kel::rt::BYTE TinType = 0;
    // The filer's payment-entity role for Form 1099-K (1 settlement entity, 2 EPF, 3 TPP) and the
    // name of its payment settlement entity; set by the host, not read from Filers.
    kel::rt::BYTE PayEntityType = 0;
    std::string PSEName;

    void Load(kel::rt::LONG filerID);
    // SetFiler(id, mode): makes the filer current by Load; answers 1, or 0 when it cannot be read
    // (the object then keeps the filer it had). `mode` is the callers' 1.
    kel::rt::BYTE SetFiler(kel::rt::LONG filerID, kel::rt::BYTE mode = 1);
    bool Loaded() const { return FilerID != 0; }
    void Clear() { *this = FilerClass{}; }
};

class ProductClass {
public:
    kel::rt::BYTE ProgID = 0;
    std::string ProductName, ProductName2, Caption;

    void FromSystemRecord();
};

struct VersionMgr {
    kel::rt::BYTE ProgID = 0;
    kel::rt::LONG ProgramTaxYear = 0;
    std::string ProgramVersion;
    std::string ProductText;  // the two product texts joined by " "
};

VersionMgr* SetVersionMgr();

}  // namespace kel::dict
