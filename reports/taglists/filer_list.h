#pragma once
// The filers-by-payer-code list of the report wizards: every filer (no filter) in payer-code
// order, then by FilerID, tagged in set 75 by FilerID.
//
// Columns after the tag column, as shown: "Payer Code" (15 characters), "TIN" (11), "Location"
// (15), "Name" (40), "Name 2" (40), "City" (21), "State" (14). The TIN is formatted by TinClass
// from FLR:TIN and FLR:TINTYPE; a formatted TIN that starts with "A" shows "Applied For". The
// step locator is on the payer code (on the sorted column while the list is sorted by another);
// the tag column is never sortable; the messages carry the system record's caption.
#include <string_view>
#include <vector>

#include "platform/ui/tagged_list.h"

namespace kel::reports {

std::vector<kel::ui::ListColumn> FilersByPCodeColumns();
// The rows of the view as the list shows them. Throws kel::dict::DictError when the database
// refuses the view.
std::vector<kel::ui::ListRow> FilersByPCodeRows();
// The sort header's test: every column but "TAG" (in any letter case).
bool FilerColumnSortable(std::string_view field);
// The options of the list with prompt id `id` (advancing, locator on the payer code).
kel::ui::TaggedListOptions FilersByPCodeOptions(std::string id);

}  // namespace kel::reports
