// SYSTEMID:RECORD from the database's system table.
#include "platform/dict/dict.h"
#include "platform/dict/globals.h"

namespace kel::dict {

void LoadSystemRecord() {
    StatementFile st;
    if (st.run("SELECT ProgID, Caption, ProductName, ProductName2, UseFilerSecurity, TaxYear FROM SystemID ORDER BY SysID") !=
        kNoError)
        throw DictError("SYSTEMID: " + lastError().driverMessage);
    int rc = st.next();
    if (rc == kRecordNotAvailable) throw DictError("SYSTEMID: the database holds no system record");
    if (rc != kNoError) throw DictError("SYSTEMID: " + lastError().driverMessage);
    const Record& r = st.record();
    SystemRecord rec;
    rec.ProgID = static_cast<kel::rt::BYTE>(r.getLong("ProgID"));
    rec.Caption = r.getText("Caption");
    rec.Product1 = r.getText("ProductName");
    rec.Product2 = r.getText("ProductName2");
    rec.UserSecurity = static_cast<kel::rt::BYTE>(r.getLong("UseFilerSecurity"));
    SYSTEMID::RECORD = rec;
    // The tax year the database was made for stands in for the settings' display and program tax
    // years when the settings file gives none, so titles never read "for 0000".
    const auto taxYear = static_cast<kel::rt::LONG>(r.getLong("TaxYear"));
    if (GLO::DisplayTaxYear == 0) GLO::DisplayTaxYear = taxYear;
    if (GLO::ProgramTaxYear == 0) GLO::ProgramTaxYear = taxYear;
}

}  // namespace kel::dict
