/*
 * Copies a filer's row and the loaded system record into plain objects. Load throws when the read
 * fails, and SetFiler turns that into an answer of 0. The product and version objects are filled
 * from SYSTEMID::RECORD, so that must be loaded first.
 */
#include "platform/dict/filer.h"

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"

namespace kel::dict {

// Assigns fields only after a row has arrived. PayEntityType and PSEName are not touched.
void FilerClass::Load(kel::rt::LONG filerID) {
    StatementFile st;
    if (st.run("SELECT FilerID, PCode, Name, Name2, TIN, TinType, TinSubKey FROM Filers WHERE FilerID = ?",
               {std::int64_t{filerID}}) != kNoError)
        throw DictError("FilerClass.Load: " + lastError().driverMessage);
    int rc = st.next();
    if (rc == kRecordNotAvailable) throw DictError("FilerClass.Load: no filer " + std::to_string(filerID));
    if (rc != kNoError) throw DictError("FilerClass.Load: " + lastError().driverMessage);
    const Record& r = st.record();
    FilerID = static_cast<kel::rt::LONG>(r.getLong("FilerID"));
    PCode = r.getText("PCode");
    Name = r.getText("Name");
    Name2 = r.getText("Name2");
    TIN = r.getText("TIN");
    TinType = static_cast<kel::rt::BYTE>(r.getLong("TinType"));
    TinSubKey = r.getText("TinSubKey");
}

kel::rt::BYTE FilerClass::SetFiler(kel::rt::LONG filerID, kel::rt::BYTE /*mode*/) {
    // Loading into a copy keeps the current filer whole if Load throws, and starting from *this
    // carries over the fields Load does not set.
    FilerClass read = *this;
    try {
        read.Load(filerID);
    } catch (const DictError&) {
        return 0;
    }
    *this = read;
    return 1;
}

void ProductClass::FromSystemRecord() {
    ProgID = SYSTEMID::RECORD.ProgID;
    ProductName = SYSTEMID::RECORD.Product1;
    ProductName2 = SYSTEMID::RECORD.Product2;
    Caption = SYSTEMID::RECORD.Caption;
}

VersionMgr* SetVersionMgr() {
    // One shared object, refilled at each call, so pointers from earlier calls see the new values
    // too.
    static VersionMgr manager;
    if (SYSTEMID::RECORD.ProgID == 0) return nullptr;
    manager.ProgID = SYSTEMID::RECORD.ProgID;
    manager.ProgramTaxYear = GLO::ProgramTaxYear;
    manager.ProgramVersion = GLO::ProgramVersion;
    manager.ProductText = SYSTEMID::RECORD.Product1;
    if (!SYSTEMID::RECORD.Product2.empty()) manager.ProductText += " " + SYSTEMID::RECORD.Product2;
    return &manager;
}

}  // namespace kel::dict
