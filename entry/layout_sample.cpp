/*
 * Prints a report layout without real data and turns its pages into PNG images. SampleValues first
 * walks all controls of the layout and fixes one value for each bound name. The report then asks
 * it for those values through the resolver while RenderLayoutSample prints the bands. Once the
 * report has ended, its page queue is numbered and drawn, and the paths of the files go to the
 * caller's stream.
 */
#include "entry/layout_sample.h"

#include <filesystem>
#include <map>
#include <optional>

#include "platform/os/env.h"
#include "platform/preview/preview.h"
#include "platform/reportengine/page_player.h"
#include "platform/reportengine/report.h"
#include "platform/reportengine/resources.h"
#include "platform/runtime/picture.h"

namespace kel::entry {
namespace {

// A value for every bound name, chosen by the control's picture, so that each control shows
// something of its own kind: texts show their bound name, numbers 1234.56, dates and times a
// fixed day and clock (the output does not change from run to run).
class SampleValues : public kel::rt::NameResolver {
public:
    explicit SampleValues(const kel::re::ReportLayout& layout) {
        auto scan = [&](const kel::re::Band& band) {
            for (const auto& c : band.controls) {
                if (c.use.empty()) continue;
                // The bound name itself is the starting value, and stays so for a control without
                // a picture or with a string picture. The control's kind goes before its picture,
                // so a check box gets 1 whatever its picture says.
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
                // emplace keeps the first value: a name bound in both the header and a band shows
                // the header's choice in both places.
                values_.emplace(c.use, v);
            }
        };
        scan(layout.header);
        scan(layout.footer);
        for (const auto& b : layout.bands) scan(b);
    }
    // A name that no control binds is answered with nullopt rather than an invented value.
    std::optional<kel::rt::ExprValue> resolve(std::string_view name) const override {
        auto it = values_.find(std::string(name));
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

private:
    std::map<std::string, kel::rt::ExprValue> values_;
};

}  // namespace

void RenderLayoutSample(const std::string& module, const std::string& label, const std::string& out,
                        const std::string& bandLog, int rows, double dpi, std::ostream& paths) {
    const kel::re::ReportLayout& layout = kel::re::findLayout(module, label);
    SampleValues sample(layout);
    kel::re::Report report(layout);
    // The report gets only a pointer, so sample is declared before it and is destroyed after it.
    report.setResolver(&sample);
    report.setPageFolder(out);
    report.setBandLog(bandLog);
    (void)kel::os::env().remove(bandLog);
    // The first detail band stands for the rows; every other band prints once, in layout order.
    bool rowsDone = false;
    for (const auto& band : layout.bands) {
        if (band.kind == kel::re::BandKind::PageBreak) continue;
        // With rows 3 and two detail bands, the first prints three times and the second once; with
        // rows 0 the first is left out.
        int times = (!rowsDone && band.kind == kel::re::BandKind::Detail) ? rows : 1;
        if (band.kind == kel::re::BandKind::Detail) rowsDone = true;
        for (int i = 0; i < times; ++i) report.printBand(band.label);
    }
    // This refers to the report's own queue, so close() waits until the loop is done. AssgnPgOfPg
    // gets the whole queue before the first page is drawn, so its changes can appear in the PNGs.
    kel::re::PageQueue& pages = report.pages();
    report.endReport();
    kel::preview::AssgnPgOfPg(pages);
    for (const auto& page : pages.files) {
        // Only the extension changes, so each PNG lands beside its page file. Two pages give five
        // lines on paths, with the band log last.
        std::string png = std::filesystem::path(page).replace_extension(".png").string();
        kel::re::renderPng(page, png, dpi);
        paths << page << "\n" << png << "\n";
    }
    report.close();
    paths << bandLog << "\n";
}


}  // namespace kel::entry
