// Inputs the fuzzers once broke the decoders with, replayed down the same roads: each must now give
// the outcome written beside it here (a picture of its size, or a named refusal), and nothing may crash
// or leak (the sanitizer build checks).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "canvas/SheetCanvas.h"
#include "picture/Decoders.h"
#include "tests/picture/DecodeTestSupport.h"

namespace marksheet::testing {
namespace {

// What one regression input must give: the refusal, or a picture of width x height.
struct RegressionOutcome {
    std::string_view file;  // inside the fuzz target's folder
    std::optional<DecodeProblem> error;
    int width = 0;
    int height = 0;
};

// One row per input of fuzz/regressions/<target>: a new input comes with the outcome it must have.
constexpr RegressionOutcome PictureFuzzerOutcomes[] = {
    // A 1 x 1 frame on a screen of 8192 x 9760: the frame cannot fill the picture.
    {.file = "gif-screen-beyond-its-frame.gif", .error = DecodeProblem::Corrupt},
};
constexpr RegressionOutcome PcxFuzzerOutcomes[] = {
    // 1 x 2 pixels whose lines claim 65535 bytes each, far more than the file holds.
    {.file = "pcx-lines-beyond-the-width.pcx", .error = DecodeProblem::Corrupt},
};

constexpr RegressionOutcome PhotoFuzzerOutcomes[] = {
    // An AVIF whose AV1 item has no data: the AV1 decoder behind libheif leaked on it. AVIF is not
    // read at all now.
    {.file = "av1-item-without-data.avif", .error = DecodeProblem::UnknownFormat},
};

std::string OutcomeText(const std::optional<DecodeProblem>& error, int width, int height) {
    return error ? std::string(DecodeProblemName(*error))
                 : "a picture of " + std::to_string(width) + " x " + std::to_string(height);
}

// The target's regression inputs, each with its expected outcome. The folder is part of the
// repository: a missing or empty one means the replay would pass without replaying anything, and an
// input without an expected outcome would be replayed without a check, so both fail.
template <std::size_t N>
std::vector<std::pair<std::filesystem::path, RegressionOutcome>> RegressionInputs(
    const char* target, const RegressionOutcome (&outcomes)[N]) {
    const std::filesystem::path folder = std::filesystem::path(MARKSHEET_FUZZ_REGRESSIONS_DIR) / target;
    std::vector<std::pair<std::filesystem::path, RegressionOutcome>> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name[0] == '.') continue;
        const auto* outcome = std::find_if(std::begin(outcomes), std::end(outcomes),
                                           [&](const RegressionOutcome& o) { return o.file == name; });
        if (outcome == std::end(outcomes))
            ADD_FAILURE() << entry.path() << " has no expected outcome in " << __FILE__;
        else
            inputs.emplace_back(entry.path(), *outcome);
    }
    if (error)
        ADD_FAILURE() << "cannot read the regression inputs in " << folder << ": " << error.message();
    else if (inputs.empty())
        ADD_FAILURE() << "no regression inputs in " << folder;
    for (const RegressionOutcome& outcome : outcomes)
        if (!std::filesystem::exists(folder / outcome.file))
            ADD_FAILURE() << "the expected outcome of " << outcome.file << " has no input in " << folder;
    std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return inputs;
}

// Each input on a canvas that showed a good sheet just before, as in the window, which shows picture
// after picture on one canvas: a refused picture leaves the background alone, nothing of the sheet
// before; a shown one is placed, at its own size.
TEST(FuzzRegressions, PicturesShowOrAreRefusedOnTheCanvas) {
    const auto sheet = ReadFixture(SamplesDir() / "sheet-formats" / "sheet.png");
    const std::vector<CanvasColour> backgroundOnly(CanvasWidth * CanvasHeight, TestBackground);
    for (const auto& [path, expected] : RegressionInputs("picture_fuzzer", PictureFuzzerOutcomes)) {
        SCOPED_TRACE(path.string());
        SheetCanvas canvas(TestBackground);
        ASSERT_TRUE(std::holds_alternative<PicturePlacement>(canvas.LoadPicture(sheet)));
        ASSERT_NE(canvas.Snapshot(), backgroundOnly) << "the sheet before must show";
        const PictureLoad load = canvas.LoadPicture(ReadFixture(path));
        const auto* error = std::get_if<DecodeProblem>(&load);
        const auto size = canvas.DecodedPictureSize();
        EXPECT_EQ(OutcomeText(error ? std::optional(*error) : std::nullopt, size ? size->first : 0,
                              size ? size->second : 0),
                  OutcomeText(expected.error, expected.width, expected.height));
        if (expected.error) {
            EXPECT_FALSE(canvas.Placement().has_value());
            EXPECT_TRUE(canvas.Snapshot() == backgroundOnly) << "the canvas shows its background alone";
        } else {
            EXPECT_TRUE(canvas.Placement().has_value());
        }
    }
}

// The PCX decoder alone, as its fuzzer drives it: a picture is every one of its rows, in order; a
// refusal is the expected one, and the whole decode then gives no picture at all.
class CountedRows final : public PictureRows {
public:
    void Begin(int w, int h) override {
        ++begun;
        width = w;
        height = h;
        row.assign(static_cast<std::size_t>(std::max(w, 0)), 0);
    }
    CanvasColour* RowBuffer(int) override { return row.data(); }
    void RowDone(int y) override { inOrder = inOrder && y == done++; }
    int begun = 0, width = 0, height = 0, done = 0;
    bool inOrder = true;
    std::vector<CanvasColour> row;
};

TEST(FuzzRegressions, PcxInputsDecodeWholeOrNotAtAll) {
    for (const auto& [path, expected] : RegressionInputs("pcx_fuzzer", PcxFuzzerOutcomes)) {
        SCOPED_TRACE(path.string());
        const auto bytes = ReadFixture(path);
        CountedRows rows;
        const std::optional<DecodeProblem> error = DecodePcxRows(bytes, rows);
        EXPECT_EQ(OutcomeText(error, rows.width, rows.height),
                  OutcomeText(expected.error, expected.width, expected.height));
        const DecodeResult whole = DecodePicture(bytes, TestBackground);
        if (expected.error) {
            EXPECT_TRUE(std::holds_alternative<DecodeProblem>(whole) &&
                        std::get<DecodeProblem>(whole) == *expected.error)
                << "the front door gives the same refusal";
        } else {
            EXPECT_EQ(rows.begun, 1);
            EXPECT_EQ(rows.done, rows.height) << "every row, once";
            EXPECT_TRUE(rows.inOrder);
            const auto* picture = std::get_if<Picture>(&whole);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->pixels.size(), static_cast<std::size_t>(picture->width) * picture->height);
        }
    }
}

TEST(FuzzRegressions, PhotoInputsDecodeWholeOrAreRefused) {
    for (const auto& [path, expected] : RegressionInputs("photo_fuzzer", PhotoFuzzerOutcomes)) {
        SCOPED_TRACE(path.string());
        const DecodeResult result = DecodePicture(ReadFixture(path), TestBackground);
        const auto* error = std::get_if<DecodeProblem>(&result);
        const auto* picture = std::get_if<Picture>(&result);
        EXPECT_EQ(OutcomeText(error ? std::optional(*error) : std::nullopt, picture ? picture->width : 0,
                              picture ? picture->height : 0),
                  OutcomeText(expected.error, expected.width, expected.height));
    }
}

}  // namespace
}  // namespace marksheet::testing
