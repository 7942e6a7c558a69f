// kelrpt layout: prints a report layout with sample values, for the eye and for tests: its page
// images, a PNG of each and the band log.
#include <filesystem>
#include <map>
#include <ostream>

#include "host/command.h"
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
    if (args.size() < 2) throw kel::host::UsageError(kUsage);
    std::string module = args[0], label = args[1], out, bandlog;
    int rows = 3;
    double dpi = 96;
    for (size_t i = 2; i < args.size(); ++i) {
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) throw kel::host::UsageError(args[i] + " needs a value; " + kUsage);
            return args[++i];
        };
        if (args[i] == "--out") out = value();
        else if (args[i] == "--bandlog") bandlog = value();
        else if (args[i] == "--rows") {
            std::string v = value();
            try {
                rows = std::stoi(v);
            } catch (const std::exception&) {
                throw kel::host::UsageError("--rows " + v + ": not a number");
            }
            if (rows < 0 || rows > 10000) throw kel::host::UsageError("--rows " + v + ": 0 to 10000");
        } else if (args[i] == "--dpi") {
            std::string v = value();
            try {
                dpi = std::stod(v);
            } catch (const std::exception&) {
                throw kel::host::UsageError("--dpi " + v + ": not a number");
            }
            if (dpi < 10 || dpi > 600) throw kel::host::UsageError("--dpi " + v + ": 10 to 600");
        } else {
            throw kel::host::UsageError("unknown argument " + args[i] + "; " + kUsage);
        }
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
        if (args.size() != 1) throw kel::host::UsageError("usage: kelrpt layout list");
        for (const auto& name : kel::re::resourceNames()) {
            *ctx.out << name << "\n";
        }
        return 0;
    }
    throw kel::host::UsageError(kUsage);
}

}  // namespace

KEL_HOST_COMMAND("layout",
                 "layout render MODULE LABEL --out DIR [--rows N] [--bandlog FILE] [--dpi N]\n"
                 "                              print a report layout with sample values: page images,\n"
                 "                              their PNGs and the band log (default DIR/bandlog.jsonl)\n"
                 "layout list                   the layout modules built into the program",
                 runLayout);
