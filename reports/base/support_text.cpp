/*
 * Reads the support text from the first system record by SysID, and returns early without running
 * a statement when the connection string is empty.
 */
#include "reports/base/support_text.h"

#include "platform/dict/dict.h"

namespace kel::base {

std::string SupportText() {
    if (kel::dict::connectString().empty()) return {};
    kel::dict::StatementFile st;
    st.runOrThrow("SELECT SupportText FROM SystemID ORDER BY SysID");
    std::string text;
    if (st.next() == kel::dict::kNoError) text = st.record().getText("SupportText");
    st.close();
    return text;
}

}  // namespace kel::base
