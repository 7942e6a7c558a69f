#include <gtest/gtest.h>

#include <filesystem>

#include "platform/glo/glo.h"
#include "tests/pdfmake/pdf_fixture.h"

namespace {

using kel::glo::MergePDF;
using kel::glo::TypeMergeQ;
using namespace kel::testpdf;

int pageCount(const std::string& pdf) {
    Run r = run("qpdf --show-npages " + shq(pdf));
    return r.status == 0 ? std::stoi(r.output) : -1;
}

TEST(MergePDF, WritesThePagesOfEveryFileInListOrderEvenOverTheFirstFile) {
    ScratchDir dir;
    ASSERT_EQ(makePdf(dir, dir / "summary.pdf", {{"Summary sheet"}}), 0);
    ASSERT_EQ(makePdf(dir, dir / "a.pdf", {{"Report A page 1"}, {"Report A page 2"}}), 0);
    ASSERT_EQ(makePdf(dir, dir / "b.pdf", {{"Report B page 1"}}), 0);

    // The first listed file is the target itself, as the upload loop merges into its summary.
    const std::string target = dir / "summary.pdf";
    EXPECT_EQ(MergePDF({{target}, {dir / "a.pdf"}, {dir / "b.pdf"}}, target), target);
    ASSERT_EQ(pageCount(target), 4);
    EXPECT_NE(pageText(target, 1).find("Summary sheet"), std::string::npos);
    EXPECT_NE(pageText(target, 2).find("Report A page 1"), std::string::npos);
    EXPECT_NE(pageText(target, 3).find("Report A page 2"), std::string::npos);
    EXPECT_NE(pageText(target, 4).find("Report B page 1"), std::string::npos);
    EXPECT_EQ(run("qpdf --check " + shq(target)).status, 0);
}

TEST(MergePDF, AFailureLeavesTheTargetAsItWas) {
    ScratchDir dir;
    ASSERT_EQ(makePdf(dir, dir / "summary.pdf", {{"Summary sheet"}}), 0);
    const std::string target = dir / "summary.pdf";
    const auto before = std::filesystem::file_size(target);
    EXPECT_EQ(MergePDF({{target}, {dir / "missing.pdf"}}, target), "");
    EXPECT_EQ(MergePDF({}, target), "");
    EXPECT_EQ(std::filesystem::file_size(target), before);
    EXPECT_EQ(pageCount(target), 1);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"summary.pdf"});
}

}  // namespace
