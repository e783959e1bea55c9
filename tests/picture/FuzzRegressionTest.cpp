// Inputs the fuzzers once broke the decoders with, replayed down the same roads: each must now give a
// picture or a clean refusal, and nothing may crash or leak (the sanitizer build checks).
#include <gtest/gtest.h>

#include "canvas/SheetCanvas.h"
#include "tests/picture/DecodeTestSupport.h"

namespace marksheet::testing {
namespace {

// The target's regression inputs. The folder is part of the repository: a missing or empty one means
// the replay would pass without replaying anything, so it fails.
std::vector<std::filesystem::path> RegressionInputs(const char* target) {
    const std::filesystem::path folder = std::filesystem::path(MARKSHEET_FUZZ_REGRESSIONS_DIR) / target;
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            inputs.push_back(entry.path());
    if (error)
        ADD_FAILURE() << "cannot read the regression inputs in " << folder << ": " << error.message();
    else if (inputs.empty())
        ADD_FAILURE() << "no regression inputs in " << folder;
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(FuzzRegressions, PicturesShowOrAreRefusedOnTheCanvas) {
    const auto inputs = RegressionInputs("picture_fuzzer");
    for (const auto& path : inputs) {
        SheetCanvas canvas(TestBackground);
        const PictureLoad load = canvas.LoadPicture(ReadFixture(path));
        const auto placement = canvas.Placement();
        EXPECT_EQ(placement.has_value(), std::holds_alternative<PicturePlacement>(load)) << path;
        EXPECT_NE(canvas.ReadPixel(CanvasWidth / 2, CanvasHeight / 2), NoPixelColour) << path;
    }
}

TEST(FuzzRegressions, PcxInputsDecodeWholeOrNotAtAll) {
    const auto inputs = RegressionInputs("pcx_fuzzer");
    for (const auto& path : inputs) {
        const auto bytes = ReadFixture(path);
        const DecodeResult result = DecodePicture(bytes, TestBackground);
        if (const auto* picture = std::get_if<Picture>(&result)) {
            EXPECT_EQ(picture->pixels.size(), static_cast<std::size_t>(picture->width) * picture->height)
                << path;
        }
    }
}

}  // namespace
}  // namespace marksheet::testing
