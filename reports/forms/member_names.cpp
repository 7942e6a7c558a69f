// A control-totals member's names and its transaction table, read from the form catalog.
#include "platform/glo/glo.h"
#include "platform/runtime/error.h"
#include "reports/base/form_catalog.h"
#include "reports/forms/control_totals.h"
#include "reports/forms/transaction_lines.h"

namespace kel::reports {

// Fills only what the catalog and the form name lookup can give; totals, descriptor and hooks are
// left for the form's own file.
ControlTotalsMember CatalogMember(std::string_view procedure) {
    const base::FormEntry& f = base::CatalogForm(procedure);
    ControlTotalsMember m;
    m.procedureName = f.procedure;
    m.formType = f.formType;
    m.table = f.table;
    m.queryLabel = f.queryLabel;
    m.formText = glo::GetFormName(f.formType);
    m.layoutModule = f.layoutModule;
    return m;
}

TransactionLinesMember CatalogTransactionLines(std::string_view procedure) {
    const base::FormEntry& f = base::CatalogForm(procedure);
    TransactionLinesMember t;
    t.table = glo::GetAgTableName(f.formType);
    // An empty name is refused here rather than in a later query. When the caller is initialising
    // a static, the throw leaves it unbuilt, and the next call tries again.
    if (t.table.empty())
        throw kel::Error("form catalog: the form of \"" + std::string(procedure) + "\" has no transaction table");
    return t;
}

}  // namespace kel::reports
