/*
 * Lists a form's child transaction rows as ?AG_DETAIL lines and decides whether the totals band's
 * count line stays visible. The listing finds a form's rows by key on the parent ID, reads on
 * while the parent matches, and hands each row's values to the report by control label before
 * printing the band. The record buffer of the table's file manager is shared by positioning and
 * reading, so each listing starts by clearing it. The count itself is kept by the caller, through
 * a callback run once per listed row.
 */
#include "reports/forms/transaction_lines.h"

#include <utility>

#include "platform/dict/dict.h"
#include "platform/dict/errorclass.h"
#include "platform/dict/managers.h"
#include "platform/runtime/picture.h"
#include "platform/runtime/text.h"

namespace kel::reports {

TransactionLines::TransactionLines(TransactionLinesMember member) : member_(std::move(member)) {}

int TransactionLines::Open() { return dict::Access(member_.table).useFile(2); }

bool TransactionLines::CountLineShown(bool useSql, bool printTransactions) const {
    switch (member_.countLine) {
        case TransactionLinesMember::CountLine::Always: return true;
        case TransactionLinesMember::CountLine::SqlAndPrintTransactions: return useSql && printTransactions;
        case TransactionLinesMember::CountLine::Sql: return useSql;
        case TransactionLinesMember::CountLine::PrintTransactions: return printTransactions;
    }
    return true;
}

void TransactionLines::SetCountLine(re::Report& report, bool useSql, bool printTransactions) const {
    // The controls are only hidden here, never shown again, so a visible count line relies on the
    // layout. With counterSlot 14 the second label is ?TOTALFORBOX_14.
    if (CountLineShown(useSql, printTransactions)) return;
    report.setHidden("?STRINGAGTOTAL", true);
    report.setHidden("?TOTALFORBOX_" + std::to_string(member_.counterSlot), true);
}

rt::BYTE TransactionLines::PrintTransactionLines(re::Report& report, std::int64_t taxRecId, bool printTotalsOnly,
                                                 bool printTransactions, bool useSql,
                                                 const std::function<void()>& countRow) {
    dict::FileManager& access = dict::Access(member_.table);
    dict::File& ag = access.file();
    dict::Record& row = ag.record();
    row.clear();
    // This is the value the key is positioned on below, so it must be set after the clear and
    // before ag.set.
    row.setLong("ParentTaxRecID", taxRecId);
    if (printTotalsOnly || !printTransactions) return 0;

    const std::string prefix = "?" + rt::upperAscii(ag.def().prefix) + ":";
    if (int code = ag.set("BY_PARENTTAXRECID"); code != dict::kNoError) {
        dict::ErrorStatusClass::ThisThread().SetError(code, dict::lastError().message, ag.name());
        return 0;
    }
    for (bool first = true;; first = false) {
        const int level = access.next();
        if (level == dict::kLevelFatal) {
            dict::ErrorStatusClass::ThisThread().SetError(dict::lastError().code, dict::lastError().message, ag.name());
            break;
        }
        if (level != dict::kLevelBenign) break;
        // Tested after the read, so a fatal first read is reported even when the member lists
        // nothing outside SQL mode.
        if (first && member_.sqlOnly && !useSql) break;
        // The key keeps a parent's rows together: for parent 7 and rows 7, 7, 8, two lines print
        // and the third read ends the loop.
        if (row.getLong("ParentTaxRecID") != taxRecId) break;

        if (row.getLong("Status") != 0) agDetailStat_ = "*DELETED*";
        else if (member_.liveRow == TransactionLinesMember::LiveRow::AccountingDate)
            agDetailStat_ = rt::formatPicture("@D2", row.getLong("AcctgDate"));
        else agDetailStat_ = "";
        if (countRow) countRow();
        report.setValue(prefix + "SEQID", rt::ExprValue(row.getLong("SeqID")));
        report.setValue("?AGDETAILSTAT", std::string(agDetailStat_.view()));
        for (const std::string& field : member_.amountFields)
            report.setValue(prefix + rt::upperAscii(field), rt::ExprValue(row.getDecimal(field)));
        for (const std::string& field : member_.valueFields) {
            // Only text columns keep their text; the others go through getLong, so a date reaches
            // its control as a number.
            const int at = row.find(field);
            if (at >= 0 && row.fields()[static_cast<std::size_t>(at)].kind == dict::ColumnDef::Kind::Text)
                report.setValue(prefix + rt::upperAscii(field), rt::ExprValue(row.getText(field)));
            else
                report.setValue(prefix + rt::upperAscii(field), rt::ExprValue(rt::Decimal(row.getLong(field))));
        }
        report.printBand("?AG_DETAIL");
    }
    return 0;
}

}  // namespace kel::reports
