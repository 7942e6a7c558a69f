// AgW2_Rpt: the transaction summary report of Form W-2 (KelRpt$KelRpt028 P21$REPORT), used only
// on the SQL database. Its own clauses and the state subset modes 34 and 35 (selection.h), and
// at the end of the report the Box 12 totals by code and the SU wages by region code.
#include "reports/transactions/transaction_member.h"
#include "reports/transactions/transaction_run.h"
#include "reports/transactions/w2_code_totals.h"

namespace kel::reports::transactions {
namespace {

bool subsetMode(BYTE mode) { return mode == 34 || mode == 35; }

constexpr int kCodeCells = 4;
constexpr int kFirstCodeSlot = 12;  // the cells' amounts: ?TOTALFORBOX_12 to ?TOTALFORBOX_15

class W2Extras : public TransactionHooks {
public:
    void OpenReport(TransactionRun& run) override {
        if (!subsetMode(run.JobParm.ReportMode)) return;
        // A subset lists whole forms: no dates, sequence numbers or quarters (still counted).
        for (const char* label : {"?AGDETAILSTAT", "?PROMPTSEQID", "?AGW2:SEQID", "?PROMPTQTR", "?AGTRANSQTR",
                                  "?PROMPTQTRCOUNTS", "?PROMPTQ1", "?PROMPTQ2", "?PROMPTQ3", "?PROMPTQ4", "?GRANDTOTALS_21",
                                  "?GRANDTOTALS_22", "?GRANDTOTALS_23", "?GRANDTOTALS_24"})
            run.report().setHidden(label, true);
    }

    void AfterAmounts(TransactionRun& run) override {
        const dict::Record& w2 = run.form.record();
        const dict::Record& row = run.ag.record();
        for (const char* position : {"a", "b", "c", "d"})
            box12_.Add(w2.getText(std::string("Box12") + position + "Str"), row.getDecimal(std::string("Box12") + position + "Amt"));
        region_.Add(row.getText("AuxStr3"), row.getDecimal("AuxAmt3"));
    }

    std::vector<std::string> FieldsRead() const override {
        std::vector<std::string> out{"AgW2:AuxStr3", "AgW2:AuxAmt3"};
        for (const char* position : {"a", "b", "c", "d"}) {
            out.push_back(std::string("FormW2:Box12") + position + "Str");
            out.push_back(std::string("AgW2:Box12") + position + "Amt");
        }
        return out;
    }

    void AfterGrandTotals(TransactionRun& run) override {
        PrintCodeLines(run, box12_.Lines());
        if (subsetMode(run.JobParm.ReportMode)) return;
        run.report().setText("?CODETOTALSHDRTEXT",
                             "State Unemployment (SU) Wages - Transactions/Total Amounts per Region Code");
        PrintCodeLines(run, region_.Lines());
    }

private:
    // The header band, then the lines; each cell's amount at the list's full width.
    static void PrintCodeLines(TransactionRun& run, const std::vector<CodeLine>& lines) {
        re::Report& r = run.report();
        run.PrintBand("?CODETOTALSHDR");
        for (const CodeLine& line : lines) {
            for (int c = 0; c < kCodeCells; ++c) {
                const std::string text = "?STRINGCODE" + std::to_string(c + 1);
                const std::string amount = "?TOTALFORBOX_" + std::to_string(kFirstCodeSlot + c);
                const bool filled = c < static_cast<int>(line.size());
                r.setText(text, filled ? line[static_cast<std::size_t>(c)].text : std::string());
                r.setValue(amount, filled ? line[static_cast<std::size_t>(c)].amount : rt::Decimal());
            }
            run.PrintBand("?CODETOTALSLINE");
        }
    }

    Box12CodeTotals box12_;
    RegionCodeTotals region_;
};

}  // namespace

const TransactionMember& AgW2Member() {
    static const TransactionMember m = CatalogTransactionMember("AgW2_Rpt", {
        .layoutModule = "KelRpt$KelRpt028",
        .reportLabel = "P21$REPORT",
        .windowLabel = "P21$PROGRESSWINDOW",
        .amounts = {{1, "Box1Amt"}, {2, "Box2Amt"}, {3, "Box3Amt"}, {4, "Box4Amt"}, {5, "Box5Amt"}, {6, "Box6Amt"},
                    {7, "Box7Amt"}, {8, "Box8Amt"}, {9, "Box9Amt"}, {10, "Box10Amt"}, {11, "Box11Amt"}, {16, "Box16Amt1"},
                    {17, "Box17Amt1"}, {18, "Box18Amt1"}, {19, "Box19Amt1"}, {25, "AuxAmt1"}, {26, "AuxAmt2"}, {27, "AuxAmt3"},
                    {28, "AuxAmt4"}},
        .selection = Selection::W2,
        .makeHooks = [] { return std::make_unique<W2Extras>(); },
    });
    return m;
}

}  // namespace kel::reports::transactions
