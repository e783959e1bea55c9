// The feedback page shows the candidate's own page for a prepared sheet: a scan turned on the scanner,
// with the name written in pencil, comes out on the page straight, its name field as written (not the
// blank paper of the readers' canvas).
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "form/FormLayout.h"
#include "tests/support/PencilledScan.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

namespace marksheet {
namespace {

namespace fs = std::filesystem;
using namespace marksheet::testing;

constexpr double Dpi = 150;

std::string Program(const char* name) {
    return fs::absolute(TestArgument(name)).string();
}

// Share of pixels darker than paper in a rectangle given in millimetres of an A4 page's picture.
double MarkedShare(const QImage& image, double leftMm, double topMm, double rightMm, double bottomMm) {
    const double perMm = image.width() / 210.0;
    long long marked = 0, all = 0;
    for (int y = static_cast<int>(topMm * perMm); y < static_cast<int>(bottomMm * perMm); ++y)
        for (int x = static_cast<int>(leftMm * perMm); x < static_cast<int>(rightMm * perMm); ++x) {
            ++all;
            marked += qGray(image.pixel(x, y)) < 200;
        }
    return all ? static_cast<double>(marked) / static_cast<double>(all) : 0;
}

TEST(FeedbackView, PreparedSheetShowsTheCandidatesOwnNameField) {
    ScratchFolder folder;
    const fs::path& path = folder.path;
    const ProgramRun form = RunProgram(Program("form"),
                                       {"--paper", "a4", "--dpi", "150", "--number", "100000001", "--answers",
                                        "ABCDEABCDE", "-o", "form.png"},
                                       {.folder = path});
    ASSERT_EQ(form.status, 0) << form.err;

    // The name written in grey pencil into the name field, the sheet turned 2 degrees on the scanner.
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(Dpi)));
    const std::string written = WritePencilledScan(path / "form.png", path / "scan.jpg", Dpi, "Anna Berg", 2);
    ASSERT_TRUE(written.empty()) << written;

    const ProgramRun read = RunProgram(
        "/bin/sh",
        {"-c", "'" + Program("reader") + "' --prepare always --format json scan.jpg > results.jsonl"},
        {.folder = path});
    ASSERT_EQ(read.status, 0) << read.err;
    const ProgramRun score =
        RunProgram(Program("scorer"), {"--key", "ABCDEABCDE", "--feedback", "feedback.pdf", "results.jsonl"},
                   {.folder = path});
    ASSERT_EQ(score.status, 0) << score.err;
    const ProgramRun picture = RunProgram(
        "pdftoppm", {"-r", "150", "-f", "1", "-l", "1", "-png", "feedback.pdf", "page"}, {.folder = path});
    ASSERT_EQ(picture.status, 0) << picture.err;
    const QImage page(QString::fromStdString((path / "page-1.png").string()));
    ASSERT_FALSE(page.isNull());

    // The sheet's picture sits top right: 70 mm tall from 16 mm down, its right edge at 192 mm; an A4
    // page there is 70 * 210 / 297 mm wide. A place of the sheet lands at its share of that box.
    const double heightMm = 70, widthMm = heightMm * 210 / 297, leftMm = 192 - 56, topMm = 16;
    auto onPage = [&](double canvasX, double canvasY, bool across) {
        const double share = across ? layout.ToPictureX(canvasX) / layout.paper.width
                                    : layout.ToPictureY(canvasY) / layout.paper.height;
        return across ? leftMm + share * widthMm : topMm + share * heightMm;
    };
    const double left = onPage(layout.details.left, 0, true), right = onPage(layout.details.right, 0, true);
    const double top = onPage(0, layout.details.top, false), bottom = onPage(0, layout.details.bottom, false);
    // The readers' canvas leaves the name field blank paper; the candidate's own page shows its print
    // and the pencilled name.
    EXPECT_GT(MarkedShare(page, left, top, right, bottom), 0.02)
        << "the name field on the feedback page is blank: " << left << " " << top << " " << right << " "
        << bottom;
}

}  // namespace
}  // namespace marksheet
