// Every picture of the shared corpus against its expected outcome: good ones decode, bad ones give no
// picture (with the specific reason where the kind is clear), optional ones either; none may crash.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/picture/DecodeTestSupport.h"
#include "tests/support/CorpusPolicy.h"

namespace marksheet::testing {
namespace {

struct ManifestRow {
    std::string path;
    bool good = false;
    bool optional = false;
    std::string note;
};

std::vector<ManifestRow> ManifestRows() {
    std::vector<ManifestRow> rows;
    const auto corpus = CorpusDir();
    if (!corpus) return {ManifestRow{}};  // one placeholder case, which skips
    std::ifstream in(*corpus / "MANIFEST.tsv");
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        if (fields.size() < 7) continue;
        rows.push_back(
            {fields[0], fields[5] == "good", fields[6].find("OPTIONAL") != std::string::npos, fields[6]});
    }
    return rows;
}

// Bad files whose reason is plain, and the error that must name it.
const std::map<std::string, DecodeProblem>& ExpectedErrors() {
    static const std::map<std::string, DecodeProblem> errors{
        {"jpeg/derived/testorig_first2900.jpg", DecodeProblem::Truncated},
        {"jpeg/derived/testorig_first300.jpg", DecodeProblem::Truncated},
        {"jpeg/derived/testorig_first7.jpg", DecodeProblem::TooShort},
        {"jpeg/pillow/truncated_jpeg.jpg", DecodeProblem::Truncated},
        {"jpeg/pillow/ultrahdr.jpg", DecodeProblem::Truncated},
        {"jpeg/pillow/pil_sample_cmyk.jpg", DecodeProblem::UnsupportedColourSpace},
        {"jpeg/libjpeg-turbo/monkey12.jpg", DecodeProblem::UnsupportedVariant},
        {"bmp/bmpsuite/b/reallybig.bmp", DecodeProblem::TooLarge},
        {"cur/pillow/no_cursors.cur", DecodeProblem::TooShort},
        {"pcx/derived/1plane1bpp_first100.pcx", DecodeProblem::Truncated},
        {"pcx/derived/planet_nopalette.pcx", DecodeProblem::Corrupt},
        {"pcx/pillow/01r_00.pcx", DecodeProblem::Corrupt},
        {"pcx/allegro5/rgb.pcx", DecodeProblem::UnsupportedVariant},
        {"pcx/kimageformats/dice_rgba.pcx", DecodeProblem::UnsupportedVariant},
        {"pcx/twelvemonkeys/animals.pcx", DecodeProblem::UnsupportedVariant},
        {"pcx/kimageformats/mono.pcx", DecodeProblem::UnknownFormat},
        {"pcx/commons-imaging/1plane8bppUncompressed.pcx", DecodeProblem::UnknownFormat},
        {"png/pngsuite/xs1n0g01.png", DecodeProblem::UnknownFormat},
        {"gif/derived/hopper_first5000.gif", DecodeProblem::Truncated},
        {"bmp/bmpsuite/b/shortfile.bmp", DecodeProblem::Truncated},
    };
    return errors;
}

void PrintTo(const ManifestRow& row, std::ostream* out) {
    *out << (row.path.empty() ? "(no corpus)" : row.path);
}

class CorpusPicture : public ::testing::TestWithParam<ManifestRow> {};

TEST_P(CorpusPicture, DecodesAsTheManifestExpects) {
    const ManifestRow& row = GetParam();
    const auto corpus = CorpusDir();
    if (!corpus || row.path.empty())
        MARKSHEET_NO_CORPUS(
            "picture corpus not found: pass --corpus=DIR (CMake cache variable MARKSHEET_CORPUS_DIR)");
    const std::vector<std::uint8_t> bytes = ReadFixture(*corpus / row.path);
    ASSERT_FALSE(bytes.empty()) << "cannot read " << row.path;

    const DecodeResult result = DecodePicture(bytes, TestBackground);
    if (const auto* picture = std::get_if<Picture>(&result)) {
        // Whatever decodes is a whole, well-formed picture within the limits.
        EXPECT_TRUE(PictureSizeAllowed(picture->width, picture->height));
        ASSERT_EQ(picture->pixels.size(), static_cast<std::size_t>(picture->width) * picture->height);
        for (CanvasColour c : picture->pixels) ASSERT_EQ(static_cast<std::uint32_t>(c) >> 24, 0u);
        if (!row.good && !row.optional) {
            ADD_FAILURE() << row.path << " should give no picture: " << row.note;
        }
    } else {
        const DecodeProblem error = std::get<DecodeProblem>(result);
        if (row.good && !row.optional) {
            ADD_FAILURE() << row.path << " gives no picture (" << DecodeProblemName(error) << "): " << row.note;
        }
        if (auto expected = ExpectedErrors().find(row.path); expected != ExpectedErrors().end()) {
            EXPECT_EQ(DecodeProblemName(error), DecodeProblemName(expected->second)) << row.path;
        }
    }
    // No file of the corpus needs much memory; a tiny file must not make a decoder take a lot of it
    // (libpng, for one, takes as much as a chunk claims before reading it).
    EXPECT_LT(PeakMegabytes(), 600) << row.path;
    if (ExpectedErrors().contains(row.path)) {
        EXPECT_TRUE(std::holds_alternative<DecodeProblem>(result)) << row.path << " must give no picture";
    }
}

std::string RowName(const ::testing::TestParamInfo<ManifestRow>& info) {
    if (info.param.path.empty()) return "CorpusMissing";
    std::string name;
    for (char c : info.param.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Manifest, CorpusPicture, ::testing::ValuesIn(ManifestRows()), RowName);

}  // namespace
}  // namespace marksheet::testing
