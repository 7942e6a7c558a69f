// The query-wizard field list of the control-totals run: the member's descriptor text loaded into
// the wizard's list, translated when the wizard's features ask for it.
#include "platform/ui/ui.h"
#include "reports/forms/control_totals_run.h"

namespace kel::reports {

// Loads the list first and then translates the loaded rows in place. Rows are numbered from 1, and
// a row that cannot be read is left as it was. Each of the three texts has its own switch.
BYTE ControlTotalsRun::FillQueryFields() {
    qw::QW_AddFieldsQueueData(QueryFields, QueryError, member_.fieldDescriptor);
    const auto& t = QueryFeatures.CTSTranslate;
    if (t.TRANENABLED != 0 && t.DISABLEFORQW == 0) {
        const qw::Translator& tr = qw::translator();
        for (std::size_t row = 1; row <= QueryFields.records(); ++row) {
            qw::TCQW::FieldsQueueEntry e;
            if (QueryFields.get(row, e) != 0) continue;
            if (t.FIELDDESC) e.QWFLDDESC = tr.translate(e.QWFLDDESC.clip());
            if (t.FIELDPICTURE) e.QWFLDPICTURE = tr.translate(e.QWFLDPICTURE.clip());
            if (t.FIELDCHOICES) e.QWFLDOPTIONS = tr.translate(e.QWFLDOPTIONS.clip());
            (void)QueryFields.put(row, e);
        }
    }
    return 0;
}

// Empties the list first, so a second call does not append the fields again. An error left from
// before ends the routine here with an empty list and no message; an error from this load shows
// one.
BYTE ControlTotalsRun::InitQueryWizard() {
    QueryFields.free();
    if (QueryError != 0) return 0;
    FillQueryFields();
    if (QueryError != 0) {
        ui::Message m;
        m.id = "report.querywizard.error";
        m.caption = "Query Wizard Error# " + std::to_string(QueryError);
        m.text = "An error has prevented the Query Wizard from initializing.";
        m.icon = ui::Icon::Exclamation;
        m.buttons = ui::OK;
        ui::current().message(m);
    }
    qw::QW_InitFieldsQueue(QueryFields, QueryLabel);
    return 0;
}

}  // namespace kel::reports
