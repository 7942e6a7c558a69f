/*
 * Gives the shared control-totals procedure this form's slots, descriptor rows and transaction
 * lines, and composes one printed line about the insured. After each form's totals the hooks read
 * city, state and ZIP code from the run's record, join them and set the result on the report.
 * There is no state breakdown, so the hooks give their base class a null in its place.
 */
#include "reports/forms/form1099ltc/form1099ltc.h"

#include <memory>

#include "platform/runtime/text.h"
#include "platform/runtime/values.h"
#include "reports/base/report_registry.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"
#include "reports/forms/variant_hooks.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// The insured's city, state and ZIP code have no rows in this list, although the report prints
// them as one line.
const std::vector<DescriptorRow> kOwnRows = {
    {"Box 1 Amount", "Box1Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 2 Amount", "Box2Amt", "@n16.2B", 12, 2, 1, ""},
    {"Box 3 Per Diem Checkbox", "Box3Chk1", "@n3", 1, 2, 2, "Box 3"},
    {"Box 3 Reimb. Checkbox", "Box3Chk2", "@n3", 1, 2, 2, "Box 3"},
    {"Insured SSN", "BoxInsSSN", "@s11", 11, 1, 1, ""},
    {"Insured name", "BoxInsName", "@s40", 40, 1, 1, ""},
    {"Insured Address", "BoxInsAddr", "@s40", 40, 1, 1, ""},
    {"Box 4 Checkbox", "Box4Chk", "@n3", 1, 2, 2, "Box 4"},
    {"Box 5 Chronic Checkbox", "Box5Chk1", "@n3", 1, 2, 2, "Box 5 Chronic"},
    {"Box 5 Terminal Checkbox", "Box5Chk2", "@n3", 1, 2, 2, "Box 5 Terminal"},
    {"Box 5 Date certified", "Box5Date", "@d17b", 4, 2, 1, ""},
};

// The transaction lines, and the insured's line of the detail band built per form.
class Form1099LTCHooks : public VariantHooks {
public:
    // The first argument is the place of the state data, the second that of the transaction lines.
    Form1099LTCHooks() : VariantHooks(nullptr, &Form1099LTCTransactions()) {}
    void AfterTotals(ControlTotalsRun& run) override {
        VariantHooks::AfterTotals(run);
        const dict::Record& r = run.record();
        // The value is set anew for each form; otherwise the line of the previous insured would
        // stay.
        run.report().setValue("?INSUREDCITYSTATEZIP",
                              InsuredCityStateZip(r.getText("BoxInsCity"), r.getText("BoxInsState"), r.getText("BoxInsZip")));
    }
    std::vector<std::string> FieldsRead(const ControlTotalsRun& run) const override {
        std::vector<std::string> f = VariantHooks::FieldsRead(run);
        // These are the three fields AfterTotals reads by name; a further part of the line needs
        // its field added here.
        f.insert(f.end(), {"BoxInsCity", "BoxInsState", "BoxInsZip"});
        return f;
    }
};

}  // namespace

std::string InsuredCityStateZip(std::string_view city, std::string_view state, std::string_view zip) {
    const rt::String<2> st(state);
    // For " Salem ", "OR" and "97301" the line is "Salem,  OR  97301". The comma stays even when
    // the city is blank. A city of 30 characters plus separators and state makes 37, so three
    // characters of the ZIP code still fit.
    const rt::String<40> line(std::string(rt::trimSpaces(city)) + ",  " + std::string(st.view()) + "  " + std::string(zip));
    return std::string(line.view());
}

const TransactionLinesMember& Form1099LTCTransactions() {
    static const TransactionLinesMember lines = [] {
        TransactionLinesMember t = CatalogTransactionLines("Form1099LTC_RptEx");
        // The listing does the counting in this slot, so the member's totals must not use it as
        // well.
        t.counterSlot = 14;
        t.amountFields = {"Box1Amt", "Box2Amt"};
        t.countLine = TransactionLinesMember::CountLine::SqlAndPrintTransactions;
        return t;
    }();
    return lines;
}

const ControlTotalsMember& Form1099LTCMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1099LTC_RptEx");
        // Slot 14 counts the listed transaction rows (the transaction lines); the terminally-ill
        // count takes slot 3, which holds no box amount in this form.
        m.totals = {
            {1, Adds::BoxAmount, "Box1Amt"},
            {2, Adds::BoxAmount, "Box2Amt"},
            {16, Adds::CheckedBox, "Box3Chk1"},
            {17, Adds::CheckedBox, "Box3Chk2"},
            {18, Adds::CheckedBox, "Box4Chk"},
            {19, Adds::CheckedBox, "Box5Chk1"},
            {3, Adds::CheckedBox, "Box5Chk2"},
            {20, Adds::BlankField, "RcpTIN"},
        };
        // WithCommonRows joins the shared rows to this form's own; m.table has to be set by then.
        m.fieldDescriptor = DescriptorText(m.table, WithCommonRows(kOwnRows));
        m.makeHooks = [] { return std::make_unique<Form1099LTCHooks>(); };
        return m;
    }();
    return member;
}

void Form1099LTC_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1099LTCMember(), job); }

KEL_REPORT_PROCEDURE(Form1099LTC_RptEx);

}  // namespace kel::reports
