/*
 * Describes Form 1098-C to the shared control-totals run and fits its long texts to the printed
 * layout. The member adds totals, field list and hooks to the catalog's entry. For the current
 * form, the hooks split the Box 5c and Box 6c descriptions over two lines and join the vehicle's
 * fields into one. The splitting and joining are plain functions of their arguments, while
 * AfterTotals alone touches the record and the report.
 */
#include "reports/forms/form1098c/form1098c.h"
#include "platform/runtime/values.h"

#include <memory>
#include <vector>

#include "reports/base/report_registry.h"
#include "platform/runtime/picture.h"
#include "reports/forms/control_totals_run.h"
#include "reports/forms/descriptor_rows.h"

namespace kel::reports {

namespace {
using Adds = TotalsSlot::Adds;

// Drops leading blanks. A blank or empty text gives an empty string; without the npos test, substr
// would throw.
std::string leftJustified(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}
std::string clipped(std::string_view s) { return std::string(rt::clipText(s)); }

// The common rows without the account number, then the form's own rows.
std::vector<DescriptorRow> Rows() {
    std::vector<DescriptorRow> rows;
    // Copies 41 of the 42 common rows; the 17 own rows bring the list to 58.
    for (const DescriptorRow& r : CommonDescriptorRows())
        if (r.field != "RcpAccount") rows.push_back(r);
    const std::vector<DescriptorRow> own = {
        {"Box 1 Date", "Box1Date", "@D2", 4, 2, 1, ""},
        {"Box 2a", "Box2aNum", "@n_7", 4, 2, 1, ""},
        {"Box 2b Year", "Box2bNum", "@n4", 2, 2, 1, ""},
        {"Box 2c Make", "Box2cStr", "@s13", 13, 1, 1, ""},
        {"Box 2d Model", "Box2dStr", "@s23", 23, 1, 1, ""},
        {"Box 3 VIN or ID", "Box3Str", "@s25", 25, 1, 1, ""},
        {"Box 4a Checkbox", "Box4aChk", "@n3", 1, 2, 2, "Box 4a Chk"},
        {"Box 4b date of sale", "Box4bDate", "@D2", 4, 2, 1, ""},
        {"Box 4c Amount", "Box4cAmt", "@n16.2B", 12, 2, 1, ""},
        {"Box 5a Checkbox", "Box5aChk", "@n3", 1, 2, 2, "Box 5a Chk"},
        {"Box 5b Checkbox", "Box5bChk", "@n3", 1, 2, 2, "Box 5b Chk"},
        {"Box 5c description", "Box5cStr", "@s88", 88, 1, 1, ""},
        {"Box 6a Checkbox", "Box6aChk", "@n3", 1, 2, 2, "Box 6a Chk"},
        {"Box 6b Amount", "Box6bAmt", "@n16.2B", 12, 2, 1, ""},
        {"Box 6c Checkbox", "Box6cChk", "@n3", 1, 2, 2, "Box 6c Chk"},
        {"Box 6c description", "Box6cStr", "@s88", 88, 1, 1, ""},
        {"Box 7 Checkbox", "Box7Chk", "@n3", 1, 2, 2, "Box 7 Chk"},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// After the totals, before the detail band: the member's three texts, then the first lines.
class Form1098CHooks : public ControlTotalsHooks {
public:
    void AfterTotals(ControlTotalsRun& run) override {
        dict::Record& r = run.record();
        // A null number counts as 0, so an empty mileage or year does not stop the line from being
        // built.
        auto number = [&r](const char* field) -> std::int64_t { return r.isNull(field) ? 0 : r.getLong(field); };
        re::Report& report = run.report();
        // Both descriptions are copied before the record is changed. The first lines written back
        // below have at most 39 characters, so a second line taken from the record after that
        // would be empty.
        const std::string box5c = r.getText("Box5cStr"), box6c = r.getText("Box6cStr");
        report.setValue("?BOX5COVERFLOW", Form1098CSecondLine(box5c));
        report.setValue("?BOX6COVERFLOW", Form1098CSecondLine(box6c));
        r.setText("Box5cStr", Form1098CFirstLine(box5c));
        r.setText("Box6cStr", Form1098CFirstLine(box6c));
        report.setValue("?BOX2STR", Form1098CVehicleLine(number("Box2aNum"), number("Box2bNum"), r.getText("Box2cStr"),
                                                         r.getText("Box2dStr")));
    }
    std::vector<std::string> FieldsRead(const ControlTotalsRun&) const override {
        return {"Box5cStr", "Box6cStr", "Box2aNum", "Box2bNum", "Box2cStr", "Box2dStr"};
    }
};
}  // namespace

// Joins mileage, two blanks, year, make and model. With make and model at their descriptor widths,
// that is at most 7 + 2 + 4 + 1 + 13 + 1 + 23 = 51 characters, within the limit of 55.
std::string Form1098CVehicleLine(std::int64_t mileage, std::int64_t year, std::string_view make, std::string_view model) {
    const std::string miles = clipped(leftJustified(rt::formatPicture("@N7B", rt::Decimal(mileage))));
    const std::string rest =
        leftJustified(rt::formatPicture("@N4B", rt::Decimal(year)) + " " + std::string(make) + " " + std::string(model));
    // Justifying once more removes the two separating blanks when the mileage text is empty.
    std::string line = leftJustified(miles + "  " + rest);
    line = std::string(rt::utf8First(line, 55));
    return clipped(line);  // a fixed-length text: trailing blanks carry nothing
}

std::string Form1098CSecondLine(std::string_view description) {
    // Up to 39 characters fit on the first line, so nothing is left for a second.
    if (rt::utf8Length(description) < 40) return {};
    // The size in bytes of the first 39 characters gives the starting point, so a character of
    // several bytes is not split.
    const std::string_view from40th = description.substr(rt::utf8First(description, 39).size());
    // Takes characters 40 to 88, at most 49. A description of 60 characters leaves 21 here, less
    // any blanks at the break.
    std::string second = leftJustified(rt::utf8First(from40th, 88 - 39));
    second = std::string(rt::utf8First(second, 50));
    return second;
}

// The 39 has to match the split in Form1098CSecondLine, or characters at the break would be lost
// or printed twice.
std::string Form1098CFirstLine(std::string_view description) { return std::string(rt::utf8First(description, 39)); }

const ControlTotalsMember& Form1098CMember() {
    static const ControlTotalsMember member = [] {
        ControlTotalsMember m = CatalogMember("Form1098C_RptEx");
        m.totals = {
            {1, Adds::BoxAmount, "Box4cAmt"},   {2, Adds::BoxAmount, "Box6bAmt"},   {20, Adds::BlankField, "RcpTIN"},
            {16, Adds::CheckedBox, "Box4aChk"}, {17, Adds::CheckedBox, "Box5aChk"}, {18, Adds::CheckedBox, "Box5bChk"},
            {10, Adds::CheckedBox, "Box6aChk"}, {11, Adds::CheckedBox, "Box6cChk"}, {12, Adds::CheckedBox, "Box7Chk"},
        };
        // The prefix m.table comes from CatalogMember, so this has to follow that call.
        m.fieldDescriptor = DescriptorText(m.table, Rows());
        m.printLines = 7;
        m.makeHooks = [] { return std::make_unique<Form1098CHooks>(); };
        return m;
    }();
    return member;
}

void Form1098C_RptEx(TypeRptJobParms& job) { RunControlTotals(Form1098CMember(), job); }

KEL_REPORT_PROCEDURE(Form1098C_RptEx);

}  // namespace kel::reports
