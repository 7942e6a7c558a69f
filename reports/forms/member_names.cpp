// A control-totals member's names, read from the form catalog.
#include "platform/glo/glo.h"
#include "reports/base/form_catalog.h"
#include "reports/forms/control_totals.h"

namespace kel::reports {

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

}  // namespace kel::reports
