// A transaction summary's names, read from the form catalog.
#include <utility>

#include "platform/glo/glo.h"
#include "platform/runtime/error.h"
#include "reports/base/form_catalog.h"
#include "reports/transactions/transaction_member.h"

namespace kel::reports::transactions {

// The procedure name is only the lookup key: the names come from the catalog entry, while the
// caller's design is moved in unchanged.
TransactionMember CatalogTransactionMember(std::string_view procedure, TransactionDesign design) {
    const base::FormEntry* f = base::CatalogFormOfTransactionReport(procedure);
    // Thrown inside a member's static initializer, this leaves the static unset, so the next call
    // tries again.
    if (f == nullptr)
        throw kel::Error("form catalog: no form has the transaction report \"" + std::string(procedure) + "\"");
    TransactionNames names{std::string(f->transactionReport), f->formType, std::string(f->table),
                           glo::GetAgTableName(f->formType)};
    return TransactionMember{std::move(names), std::move(design)};
}

}  // namespace kel::reports::transactions
