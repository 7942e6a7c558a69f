// A transaction summary's names, read from the form catalog.
#include "platform/glo/glo.h"
#include "platform/runtime/error.h"
#include "reports/base/form_catalog.h"
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

TransactionMember CatalogTransactionMember(std::string_view procedure, TransactionMember rest) {
    const base::FormEntry* f = base::CatalogFormOfTransactionReport(procedure);
    if (f == nullptr)
        throw kel::Error("form catalog: no form has the transaction report \"" + std::string(procedure) + "\"");
    rest.procedureName = f->transactionReport;
    rest.formType = f->formType;
    rest.formTable = f->table;
    rest.agTable = glo::GetAgTableName(f->formType);
    return rest;
}

}  // namespace kel::reports::transactions
