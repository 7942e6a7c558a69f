/*
 * Writes the balancing report's figures as tab-separated text, one file for the federal pass and
 * one for the state pass. Create starts the file of a pass, and the heading, detail and total
 * methods build fields that all go through line(), which writes nothing when the pass has no file.
 * One table of category lines maps each printed category to its slots in the totals, so both
 * reports share the same line order. Close commits the files after printing, and OpenExportFiles
 * may be called only after that.
 */
#include "reports/balancing/balancing_export.h"

#include <array>
#include <climits>

#include "reports/base/library.h"
#include "platform/dict/globals.h"
#include "platform/runtime/picture.h"
#include "platform/ui/ui.h"
#include "platform/runtime/outcome.h"

namespace kel::reports::balancing {

// One category line kind: its 941 code, its 945 slots (1099-INT, 1099-MISC, 1099-R, W-2G, the
// row total of a level block, the row total of a group or the pass) and its labels.
struct CategoryLine {
    // Added to a column number from 1 to 8 to give the slot in a 941 table: code 24, column 3 is
    // slot 27.
    int code941;
    std::array<int, 6> slots945;
    const char* labelFiled;  // RJP:FILEDORIGINALS = 1
    const char* label;       // otherwise; nullptr: not written
};
namespace {
// The order here is the order of the lines in the file, so old value, new value and difference
// stand together although their codes run 24, 32, 16. The first entry must stay first, as it is
// the one written when the report is not comprehensive.
const CategoryLine kCategoryLines[] = {
    {0, {1, 3, 2, 4, 13, 21}, "Original", "Original"},
    {8, {5, 7, 6, 8, 14, 22}, "Late Original", "Late Original"},
    {24, {26, 27, 28, 29, 16, 24}, "Corr Old Val. filed Before", "Corr Old Val."},
    {32, {30, 31, 32, 33, 17, 25}, "Corr New Val. filed Before", "Corr New Val."},
    {16, {9, 11, 10, 12, 15, 23}, "Corr Difference filed Before", "Corr Difference "},
    {40, {35, 36, 37, 38, 47, 47}, "Corr Old Val. filed On or After", nullptr},
    {48, {39, 40, 41, 42, 48, 48}, "Corr New Val. filed On or After", nullptr},
    {56, {43, 44, 45, 46, 49, 49}, "Corr Difference filed On or After", nullptr},
};

// An amount wider than its picture ends the run with the totals message: never a field of '#'.
std::string amount(const rt::Decimal& v) {
    // A value too wide for the picture comes back filled with '#'. The exception thrown for it
    // reaches the report's DetailStep, which ends the run before the files are committed.
    std::string text = rt::formatPicture("N$(19.2)", v);
    if (text.find_first_not_of('#') == std::string::npos)
        throw rt::DecimalOverflow("the export amount " + v.toString() + " does not fit its picture N$(19.2)");
    return text;
}
std::string day(rt::LONG d) { return std::string(rt::clipText(rt::formatPicture("d2-", static_cast<int64_t>(d)))); }

std::string fileError(const std::string& name, const std::string& why) {
    return "The balancing export file could not be written: " + why + "||File: " + name;
}

}  // namespace

std::string ExportFileName(const std::string& folder, int progId, bool federalPass, rt::LONG cutoff, rt::LONG today,
                           rt::LONG now) {
    std::string name = folder;
    // The folder may be given with or without its closing slash. "/out" with program kind 4 in the
    // federal pass gives "/out/945 1099 Federal Balancing Report CD " followed by the cutoff date,
    // the run date and the time.
    if (!name.empty() && name.back() != '/') name += '/';
    name += progId == 5 ? "941" : progId == 4 ? "945 1099" : progId == 6 ? "945 1042-S" : "";
    name += federalPass ? " Federal Balancing Report CD " : " State Balancing Report CD ";
    // The picture separates the parts of the time with hyphens, so the time adds no slash to the
    // path. Leading blanks are removed to keep a single blank before it.
    std::string time(rt::clipText(rt::formatPicture("t4-", static_cast<int64_t>(now))));
    while (!time.empty() && time.front() == ' ') time.erase(0, 1);
    return name + day(cutoff) + " " + day(today) + " " + time + ".XLS";
}

BalancingExport::BalancingExport(ReportKind report, int progId, const BalRptJobParms& parms)
    : report_(report), progId_(progId), parms_(parms) {}

// A file that Close has not committed is released here without a commit.
BalancingExport::~BalancingExport() = default;

std::string BalancingExport::Create(bool federalPass, rt::LONG today, rt::LONG now) {
    // Set before the early returns, because the line methods also read the pass when choosing
    // their columns.
    federalPass_ = federalPass;
    if (parms_.GENEXPORTFILE == 0) return {};
    bool& created = federalPass ? federalCreated_ : stateCreated_;
    if (created) return {};
    // Marked before the attempt, so a file that could not be created is reported once and not
    // tried again.
    created = true;
    // The 941 report's files are named "941" whatever program kind the database has.
    const int nameKind = report_ == ReportKind::R941 ? 5 : progId_;
    const std::string name = ExportFileName(parms_.GENFILEPATH.str(), nameKind, federalPass, parms_.CUTOFFDATE, today, now);
    const std::size_t slash = name.rfind('/');
    // The limit on a single name applies to the part after the last slash: for "/out/a.XLS" the
    // slash is at 4 and the size is 10, which leaves 5. The whole path is tested with >= because
    // PATH_MAX counts the closing null.
    const std::size_t leaf = name.size() - (slash == std::string::npos ? 0 : slash + 1);
    if (leaf > NAME_MAX || name.size() >= PATH_MAX)
        return fileError(name, "the name is longer than the file system takes (" + std::to_string(leaf) + " characters)");
    try {
        // Index 0 is the federal file and 1 the state file; Close relies on the same numbering.
        // The name is stored after this succeeds, so a failed file has no name to open later.
        files_[federalPass ? 0 : 1] = std::make_unique<os::AtomicFile>(name);
    } catch (const kel::Error& e) {
        return fileError(name, e.what());
    }
    (federalPass ? federalName_ : stateName_) = name;
    line({"Cutoff Date = " + day(parms_.CUTOFFDATE)});
    return {};
}

std::string BalancingExport::Close() {
    std::string messages;
    for (int i : {0, 1}) {
        // Moving the pointer out ends the file's life with this loop step whether or not the
        // commit succeeds, and makes a second Close do nothing.
        std::unique_ptr<os::AtomicFile> f = std::move(files_[i]);
        if (!f) continue;
        std::string& name = i == 0 ? federalName_ : stateName_;
        try {
            f->commit();
            rt::noteProduced();
        } catch (const kel::Error& e) {
            // A failed file is reported and the loop goes on, so the other one is still committed.
            messages += (messages.empty() ? "" : "||") + fileError(name, e.what());
            name.clear();
        }
    }
    return messages;
}

void BalancingExport::line(std::vector<std::string> fields, std::size_t texts) {
    os::AtomicFile* f = file();
    if (!f) return;
    // Four text columns come first, followed by eight amounts for the 941 and five for the 945.
    static constexpr std::array<std::size_t, 12> k941{50, 25, 25, 35, 25, 25, 25, 25, 25, 25, 25, 25};
    static constexpr std::array<std::size_t, 9> k945{50, 35, 35, 35, 35, 35, 35, 35, 35};
    const std::size_t count = report_ == ReportKind::R941 ? k941.size() : k945.size();
    // Short lines are filled with empty fields and longer ones cut, so every line has the same
    // number of columns.
    fields.resize(count);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string& f = fields[i];
        const std::size_t width = report_ == ReportKind::R941 ? k941[i] : k945[i];
        // The cut falls between UTF-8 characters, since half a character would make the text
        // invalid.
        f.resize(rt::utf8CutLength(f, width));
        // Tabs and line ends inside a value would shift the columns or split the row, so they
        // become blanks.
        for (char& c : f)
            if (c == '\t' || c == '\r' || c == '\n') c = ' ';
        if (i) out += '\t';
        // A text a spreadsheet would take for a formula ("=2+3" shown as 5) is marked as text.
        if (i < texts && !f.empty() && (f[0] == '=' || f[0] == '+' || f[0] == '-' || f[0] == '@')) out += '\'';
        out += f;
    }
    out += "\r\n";
    f->stream() << out;
}

void BalancingExport::Heading(const std::string& header1) { line({header1}); }
void BalancingExport::StateLine(const std::string& state) { line({state}); }
// Not an empty line: it still has its separators, 11 tabs for the 941 and 8 for the 945.
void BalancingExport::BlankLine() { line({}); }

void BalancingExport::ColumnHeader() {
    // The state column keeps its place in the federal file with an empty title, so both files have
    // the same leading columns.
    std::vector<std::string> f{"FEIN", federalPass_ ? "" : "STATE", "Department", "Type"};
    if (report_ == ReportKind::R941) {
        if (federalPass_)
            for (int c = 1; c <= 8; ++c) f.push_back("Amt " + std::to_string(c));
        else f.push_back("W2");
    } else if (progId_ == 4) {
        for (const char* h : {"1099 Int", "1099 Misc", "1099 R", "W-2G", "Totals"}) f.push_back(h);
    } else {
        // The three 1099 columns stay empty for these program kinds, as they do in the amount
        // lines.
        for (const char* h : {"", "", "", progId_ == 6 ? "1042-S" : progId_ == 5 ? "W2" : "", "Totals"}) f.push_back(h);
    }
    line(std::move(f));
}

std::vector<std::string> BalancingExport::leading(const ExportGroup& g, Group kind) const {
    std::string third;
    // The department is the second level in the federal pass and the third in the state pass.
    if (kind == Group::Detail) third = federalPass_ ? g.level2Save : g.level3Save;
    else if (kind == Group::Totals) third = federalPass_ ? "EIN Totals " : "State Total ";
    else third = "Grand Totals ";
    return {g.fein, federalPass_ ? "" : g.level2Save, third};
}

std::vector<std::pair<const CategoryLine*, std::string>> BalancingExport::written() const {
    std::vector<std::pair<const CategoryLine*, std::string>> out;
    const bool filed = parms_.FILEDORIGINALS == 1;
    for (const CategoryLine& c : kCategoryLines) {
        // A report that is not comprehensive stops after its first line, the originals. A
        // comprehensive one gives eight lines for filed forms only and five otherwise.
        if (!out.empty() && parms_.ISCOMPREHENSIVE == 0) break;
        if (!filed && c.label == nullptr) continue;
        out.emplace_back(&c, filed ? c.labelFiled : c.label);
    }
    return out;
}

template <class T>
void BalancingExport::categories941(const ExportGroup& g, Group kind, const T& table) {
    for (const auto& [c, label] : written()) {
        std::vector<std::string> f = leading(g, kind);
        f.push_back(label);
        // The state pass has just the first column, as in the printed report.
        for (int col = 1; col <= (federalPass_ ? 8 : 1); ++col)
            f.push_back(amount(table[static_cast<std::size_t>(c->code941 + col)]));
        line(std::move(f), 4);
    }
}

template <class T>
void BalancingExport::categories945(const ExportGroup& g, Group kind, const T& table) {
    // Taken by value because the label is changed below.
    for (auto [c, label] : written()) {
        std::vector<std::string> f = leading(g, kind);
        if (kind != Group::Detail && label == "Corr Difference ") label = "Corr Difference";
        f.push_back(label);
        auto slot = [&](int i) { return amount(table[static_cast<std::size_t>(c->slots945[static_cast<std::size_t>(i)])]); };
        // The row total has its own slot for a level block and another for a group or the whole
        // pass: for the originals 13 and 21.
        const std::string total = amount(table[static_cast<std::size_t>(c->slots945[kind == Group::Detail ? 4 : 5])]);
        if (progId_ == 4) f.insert(f.end(), {slot(0), slot(1), slot(2), slot(3), total});
        else f.insert(f.end(), {"", "", "", slot(3), total});
        line(std::move(f), 4);
    }
}

// Detail, group and grand lines read the same three tables that the report prints from, so they
// must be called before the report clears those tables.
void BalancingExport::DetailLines(const ExportGroup& g, const Totals941& t) { categories941(g, Group::Detail, t.BoxTotal1); }
void BalancingExport::GroupTotals(const ExportGroup& g, const Totals941& t) { categories941(g, Group::Totals, t.BoxTotalT); }
void BalancingExport::GrandTotals(const ExportGroup& g, const Totals941& t) { categories941(g, Group::Grand, t.BoxTotalG); }
void BalancingExport::DetailLines(const ExportGroup& g, const Totals945& t) { categories945(g, Group::Detail, t.BoxTotal1); }
void BalancingExport::GroupTotals(const ExportGroup& g, const Totals945& t) { categories945(g, Group::Totals, t.BoxTotalT); }
void BalancingExport::GrandTotals(const ExportGroup& g, const Totals945& t) { categories945(g, Group::Grand, t.BoxTotalG); }

void BalancingExport::NetTotals(const ExportGroup& g, const Totals941& t) {
    std::vector<std::string> f{g.fein, federalPass_ ? "" : g.level2Save, "Totals", ""};
    // Net totals are indexed by column alone, without a category code.
    for (std::size_t c = 1; c <= (federalPass_ ? 8u : 1u); ++c) f.push_back(amount(t.BoxTotal2[c]));
    line(std::move(f), 4);
}

void BalancingExport::NetTotals(const ExportGroup& g, const Totals945& t) {
    std::vector<std::string> f{g.fein, "", "Totals ", ""};
    // Slots 1 to 4 are the forms and 5 the row total. The other program kinds use the fourth form
    // and the total.
    if (progId_ == 4)
        for (std::size_t s = 1; s <= 5; ++s) f.push_back(amount(t.BoxTotal2[s]));
    else f.insert(f.end(), {"", "", "", amount(t.BoxTotal2[4]), amount(t.BoxTotal2[5])});
    line(std::move(f), 4);
}

void OpenExportFiles(const BalancingExport& exportFiles) {
    std::string last;
    os::OpenResult result;
    for (const std::string* name : {&exportFiles.stateName(), &exportFiles.federalName()}) {
        // A name is empty when the file was not asked for, could not be created or failed to
        // commit.
        if (name->empty()) continue;
        last = std::string(rt::clipText(*name));
        result = os::openWithDefaultProgram(last);
    }
    if (last.empty() || result.done()) return;
    base::Trace("balancing export: " + last + " was not opened: " + result.message);
    ui::Message m;
    m.id = "balancing.export.open";
    m.caption = dict::SYSTEMID::RECORD.Caption;
    m.text = dict::SYSTEMID::RECORD.Product1 + " was unable to automatically open the" +
             "|file in Excel file - please open it manually." + "||File: " + last;
    m.icon = ui::Icon::Exclamation;
    m.buttons = ui::OK;
    ui::current().message(m);
}

}  // namespace kel::reports::balancing
