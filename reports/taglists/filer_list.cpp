/*
 * Supplies the filer list with its columns, its rows and its options. FilersByPCodeRows reads an
 * ordered view into display cells, and FilersByPCodeOptions hands that function to the list as its
 * source, together with the sort test. Cells are matched to columns by position, so the two lists
 * must change together.
 */
#include "reports/taglists/filer_list.h"

#include "platform/dict/dict.h"
#include "platform/dict/globals.h"
#include "platform/dict/tin.h"
#include "platform/runtime/text.h"

namespace kel::reports {

namespace dict = kel::dict;

std::vector<kel::ui::ListColumn> FilersByPCodeColumns() {
    return {{"FLR:PCODE", "Payer Code", 15},  {"FLR:TIN", "TIN", 11},     {"FLR:TINSUBKEY", "Location", 15},
            {"FLR:NAME", "Name", 40},         {"FLR:NAME2", "Name 2", 40}, {"FLR:CITY", "City", 21},
            {"FLR:STATE", "State", 14}};
}

std::vector<kel::ui::ListRow> FilersByPCodeRows() {
    dict::View view("Filers", "BY_PCODE");
    view.setOrder("FLR:PCode, FLR:FilerID");
    if (view.open() != dict::kNoError)
        throw dict::DictError("the list of filers cannot be read: " + dict::lastError().message);
    // Bound once before the loop: the fields are read through it again after each next().
    dict::Record& r = dict::file("Filers").record();
    dict::TinClass tin;
    std::vector<kel::ui::ListRow> rows;
    int rc;
    while ((rc = view.next()) == dict::kNoError) {
        tin.Process(r.getText("TIN"), static_cast<std::uint8_t>(r.getLong("TinType")));
        std::string shown = tin.GetFormatted();
        if (!shown.empty() && shown[0] == 'A') shown = "Applied For";
        rows.push_back({r.getLong("FilerID"),
                        {r.getText("PCode"), shown, r.getText("TinSubKey"), r.getText("Name"), r.getText("Name2"),
                         r.getText("City"), r.getText("State")}});
    }
    view.close();
    // rc still holds the code that ended the loop. Only kRecordNotAvailable is the normal end;
    // with another code the rows gathered so far are dropped and the error is thrown.
    if (rc != dict::kRecordNotAvailable)
        throw dict::DictError("the list of filers cannot be read: " + dict::lastError().message);
    return rows;
}

bool FilerColumnSortable(std::string_view field) { return !rt::equalsIgnoringCase(field, "TAG"); }

kel::ui::TaggedListOptions FilersByPCodeOptions(std::string id) {
    kel::ui::TaggedListOptions o;
    o.id = std::move(id);
    o.advancing = true;
    o.locatorColumn = 0;
    o.sortable = FilerColumnSortable;
    o.source = FilersByPCodeRows;
    o.caption = dict::SYSTEMID::RECORD.Caption;
    return o;
}

}  // namespace kel::reports
