// kelrpt layout: prints a report layout with sample values, for the eye and for tests: its page
// images, a PNG of each and the band log.
#include <filesystem>
#include <map>
#include <ostream>

#include "host/command.h"
#include "host/command_args.h"
#include "platform/preview/preview.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/report.h"
#include "platform/reportengine/resources.h"
#include "platform/runtime/picture.h"

namespace {

const std::string kUsage = "usage: kelrpt layout render MODULE LABEL --out DIR [--rows N] [--bandlog FILE] [--dpi N]";

// A value for every bound name, chosen by the control's picture, so that each control shows
// something of its own kind: texts show their bound name, numbers 1234.56, dates and times a
// fixed day and clock (the output does not change from run to run).
class SampleValues : public kel::rt::NameResolver {
public:
    explicit SampleValues(const kel::re::ReportLayout& layout) {
        auto scan = [&](const kel::re::Band& band) {
            for (const auto& c : band.controls) {
                if (c.use.empty()) continue;
                kel::rt::ExprValue v(c.use);
                if (c.kind == kel::re::ControlKind::Check) v = kel::rt::ExprValue(1);
                else if (c.kind == kel::re::ControlKind::Barcode) v = kel::rt::ExprValue("KEL0001");
                else if (c.kind == kel::re::ControlKind::Image) v = kel::rt::ExprValue("");
                else if (!c.picture.empty()) {
                    switch (kel::rt::Picture::parse(c.picture).kind()) {
                        case kel::rt::PictureKind::Number: v = kel::rt::Decimal::parse("1234.56"); break;
                        case kel::rt::PictureKind::Date: v = kel::rt::ExprValue(80000); break;
                        case kel::rt::PictureKind::Time: v = kel::rt::ExprValue(4500001); break;
                        case kel::rt::PictureKind::Pattern: v = kel::rt::ExprValue(123456789); break;
                        case kel::rt::PictureKind::String: break;
                    }
                }
                values_.emplace(c.use, v);
            }
        };
        scan(layout.header);
        scan(layout.footer);
        for (const auto& b : layout.bands) scan(b);
    }
    std::optional<kel::rt::ExprValue> resolve(std::string_view name) const override {
        auto it = values_.find(std::string(name));
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, kel::rt::ExprValue> values_;
};

int render(kel::host::Context& ctx, const std::vector<std::string>& args) {
    const kel::host::CommandArgs cmd(kUsage, args, {{"--out", 1}, {"--bandlog", 1}, {"--rows", 1}, {"--dpi", 1}});
    if (cmd.words().size() != 2) cmd.refuse();
    std::string module = cmd.words()[0], label = cmd.words()[1];
    std::string out = cmd.value("--out"), bandlog = cmd.value("--bandlog");
    int rows = 3;
    double dpi = 96;
    if (cmd.has("--rows")) rows = static_cast<int>(kel::host::wholeNumber("--rows", "a number", cmd.value("--rows"), 0, 10000));
    if (cmd.has("--dpi")) {
        std::string v = cmd.value("--dpi");
        std::size_t used = 0;
        try {
            dpi = std::stod(v, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != v.size() || !(dpi >= 10 && dpi <= 600))
            throw kel::host::UsageError("--dpi needs a number from 10 to 600, not \"" + v + "\"");
    }
    if (out.empty()) throw kel::host::UsageError("--out DIR is needed; " + kUsage);
    if (bandlog.empty()) bandlog = out + "/bandlog.jsonl";

    const kel::re::ReportLayout& layout = kel::re::findLayout(module, label);
    SampleValues sample(layout);
    kel::re::Report report(layout);
    report.setResolver(&sample);
    report.setPageFolder(out);
    report.setBandLog(bandlog);
    std::filesystem::remove(bandlog);
    // The first detail band stands for the rows; every other band prints once, in layout order.
    bool rowsDone = false;
    for (const auto& band : layout.bands) {
        if (band.kind == kel::re::BandKind::PageBreak) continue;
        int times = (!rowsDone && band.kind == kel::re::BandKind::Detail) ? rows : 1;
        if (band.kind == kel::re::BandKind::Detail) rowsDone = true;
        for (int i = 0; i < times; ++i) report.printBand(band.label);
    }
    kel::re::PageQueue& pages = report.pages();
    report.endReport();
    kel::preview::AssgnPgOfPg(pages);
    for (const auto& page : pages.files) {
        std::string png = std::filesystem::path(page).replace_extension(".png").string();
        kel::re::renderPng(page, png, dpi);
        *ctx.out << page << "\n" << png << "\n";
    }
    report.close();
    *ctx.out << bandlog << "\n";
    return 0;
}

int runLayout(kel::host::Context& ctx, const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "render") return render(ctx, {args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "list") {
        const kel::host::CommandArgs cmd("usage: kelrpt layout list", args, {});
        if (cmd.words().size() != 1) cmd.refuse();
        for (const auto& name : kel::re::resourceNames()) {
            *ctx.out << name << "\n";
        }
        return 0;
    }
    kel::host::CommandArgs(kUsage, args, {}).refuse();  // an unknown option is named first
}

}  // namespace

KEL_HOST_COMMAND("layout",
                 "layout render MODULE LABEL --out DIR [--rows N] [--bandlog FILE] [--dpi N]\n"
                 "                              print a report layout with sample values: page images,\n"
                 "                              their PNGs and the band log (default DIR/bandlog.jsonl)\n"
                 "layout list                   the layout modules built into the program",
                 runLayout);
