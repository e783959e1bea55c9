// Whole sheets through the batch reader's sheet reading: disturbed sheets read exactly with
// --prepare auto, clean ones exactly as --prepare never reads them, and sheets beyond the ranges or
// without marks flagged, never read wrong in silence.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <functional>
#include <random>

#include "batch/ReadSheet.h"
#include "batch/ResultFormat.h"
#include "tests/accuracy/SheetScoring.h"
#include "tests/prepare/DamagedSheets.h"
#include "tools/form/FormPainter.h"

namespace marksheet {
namespace {

constexpr double Dpi = 150;

struct SheetCase {
    const char* name;
    Damage damage;
    QColor ink{0, 0, 0};
    int quality = 85;
    bool penAndPencil = false;
    bool exact = true;  // false: beyond the ranges, must be flagged instead
};
void PrintTo(const SheetCase& c, std::ostream* os) {
    *os << c.name;
}

FormFill Fill(unsigned seed) {
    std::mt19937 random(seed);
    FormFill fill;
    for (int i = 0; i < NumberColumns; ++i) fill.number += static_cast<char>('0' + random() % 10);
    for (int q = 0; q < 40; ++q) fill.answers += random() % 6 == 0 ? '.' : "ABCDE"[random() % 5];
    fill.answers.resize(QuestionCount, '.');
    return fill;
}

QByteArray Sheet(const SheetCase& c, const FormFill& fill) {
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(Dpi)));
    std::vector<FilledBox> boxes = BoxesOf(fill, c.ink);
    if (c.penAndPencil)
        for (std::size_t i = 0; i < boxes.size(); i += 2) boxes[i].ink = QColor(150, 150, 150);
    return EncodeJpeg(DamageSheet(DrawFilledForm(layout, boxes), c.damage, Dpi), c.quality);
}

std::span<const std::uint8_t> Bytes(const QByteArray& b) {
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())};
}

// What a sheet holds, as the accuracy table scores readings against it.
SheetTruth TruthOf(const FormFill& fill) {
    return {.number = fill.number, .answers = fill.answers};
}

// A result as marksheet-read writes it in JSON Lines, read back as the accuracy table reads it: the
// same rule then says whether each mistake is pointed at.
ReadOutcome OutcomeOfRecord(const SheetResult& result) {
    return OutcomeOf(
        QJsonDocument::fromJson(QByteArray::fromStdString(FormatResult(OutputFormat::Json, result)))
            .object());
}

class PreparedReadingCases : public testing::TestWithParam<SheetCase> {};

TEST_P(PreparedReadingCases, ReadsExactlyOrFlags) {
    const SheetCase& c = GetParam();
    const FormFill fill = Fill(7);
    const QByteArray jpeg = Sheet(c, fill);
    const ExpectedReading expected = ExpectReading(fill);
    const SheetResult result = ReadSheet(SheetBytes{c.name, Bytes(jpeg)}, {.prepare = PrepareMode::Auto});
    ASSERT_EQ(result.status, SheetStatus::Ok);
    const bool exact = result.number == expected.number && result.answers == expected.answers;
    if (c.exact) {
        EXPECT_TRUE(exact) << result.number << " " << result.answers << "\nwanted " << expected.number << " "
                           << expected.answers << "\n"
                           << WarningList(result);
        EXPECT_TRUE(result.prepared);
    } else {
        EXPECT_EQ(UnflaggedMistakes(TruthOf(fill), OutcomeOfRecord(result)), std::vector<std::string>{})
            << "mistakes no warning points at; the warnings: " << WarningList(result);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DisturbedSheets, PreparedReadingCases,
    testing::Values(
        SheetCase{"pencil_turned_2", {.rotation = 2}, QColor(150, 150, 150)},
        SheetCase{"blue_upside_down_shifted",
                  {.rotation = 179, .shiftXMm = -7, .shiftYMm = 5},
                  QColor(30, 50, 150)},
        SheetCase{"grey_scaled_93_jpeg_60", {.scale = 0.93, .blurMm = 0.17}, QColor(90, 90, 90), 60},
        SheetCase{"pen_and_pencil_scaled_103", {.rotation = -3, .scale = 1.03}, QColor(0, 0, 0), 85, true},
        SheetCase{"turned_8_is_flagged", {.rotation = 8}, QColor(0, 0, 0), 85, false, false},
        SheetCase{"printed_at_85_percent_is_flagged", {.scale = 0.85}, QColor(0, 0, 0), 85, false, false}),
    [](const testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// A clean sheet costs auto nothing: read as the window reads it, byte for byte, nothing prepared.
TEST(PreparedReading, ACleanSheetReadsAsNeverReadsIt) {
    const FormFill fill = Fill(11);
    const QByteArray jpeg = Sheet(SheetCase{"clean", {}}, fill);
    std::vector<CanvasColour> plainCanvas, autoCanvas;
    const SheetResult never = ReadSheet(SheetBytes{"clean", Bytes(jpeg)},
                                        {.prepare = PrepareMode::Never, .annotated = &plainCanvas});
    const SheetResult automatic =
        ReadSheet(SheetBytes{"clean", Bytes(jpeg)}, {.prepare = PrepareMode::Auto, .annotated = &autoCanvas});
    EXPECT_FALSE(automatic.prepared);
    for (OutputFormat format : {OutputFormat::Text, OutputFormat::Csv, OutputFormat::Json})
        EXPECT_EQ(FormatResult(format, never), FormatResult(format, automatic));
    EXPECT_EQ(plainCanvas, autoCanvas);
    EXPECT_EQ(never.answers, ExpectReading(fill).answers);

    // Always prepares it, and reads the same.
    std::vector<CanvasColour> preparedCanvas;
    const SheetResult always = ReadSheet(SheetBytes{"clean", Bytes(jpeg)},
                                         {.prepare = PrepareMode::Always, .annotated = &preparedCanvas});
    ASSERT_TRUE(always.prepared);
    EXPECT_EQ(always.number, never.number);
    EXPECT_EQ(always.answers, never.answers);
    EXPECT_NEAR(PreparedFactsOf(always)->scaleX, 1, 0.01);
    EXPECT_NEAR(PreparedFactsOf(always)->rotationDegrees, 0, 0.2);
    // The annotated canvas is the one read: the prepared canvas has only ink, paper, background
    // and what the readers drew.
    for (CanvasColour c : preparedCanvas)
        ASSERT_TRUE(c == 0 || c == 0xFFFFFF || c == HeadlessBackgroundColour || c == 0x00FF00 || c == 50)
            << std::hex << c;
    EXPECT_NE(preparedCanvas, plainCanvas);
}

// Pictures made otherwise than a scan of the page at the page's size: turned within a larger
// picture (its corners left black), scaled as a whole to a resolution no form is printed at, or
// lying on a scanner bed larger than the page. The page's frame is then not the one the picture's
// size suggests; the marks tell which it is.
struct PictureCase {
    const char* name;
    double dpi;
    std::function<QImage(const QImage&)> make;
};
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}
class OtherPictureCases : public testing::TestWithParam<PictureCase> {};

TEST_P(OtherPictureCases, ReadExactly) {
    const PictureCase& c = GetParam();
    const FormFill fill = Fill(3);
    const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(c.dpi)));
    const QImage page = DrawFilledForm(layout, BoxesOf(fill, QColor(150, 150, 150)));
    const QByteArray jpeg = EncodeJpeg(c.make(page).convertToFormat(QImage::Format_RGB32), 85);
    const ExpectedReading expected = ExpectReading(fill);
    const SheetResult r = ReadSheet(SheetBytes{c.name, Bytes(jpeg)}, {.prepare = PrepareMode::Auto});
    ASSERT_EQ(r.status, SheetStatus::Ok);
    EXPECT_TRUE(r.prepared);
    EXPECT_EQ(r.number, expected.number) << WarningList(r);
    EXPECT_EQ(r.answers, expected.answers) << WarningList(r);
    EXPECT_EQ(WarningList(r), "");
    // Every one of these pages is scaled alike both ways: a frame laid out otherwise shows as unequal
    // scales and marks that fit it less well.
    ASSERT_TRUE(r.prepared);
    const std::optional<PreparationFacts> facts = PreparedFactsOf(r);
    ASSERT_TRUE(facts);
    EXPECT_NEAR(facts->scaleX, facts->scaleY, 0.004);
    EXPECT_LT(facts->residualPixels, 0.1 * c.dpi / 25.4);
}

QImage Turned(const QImage& page, double degrees, double scale = 1) {
    return page.convertToFormat(QImage::Format_RGB32)
        .transformed(QTransform().rotate(degrees).scale(scale, scale), Qt::SmoothTransformation);
}

INSTANTIATE_TEST_SUITE_P(
    PicturesOfOtherSizes, OtherPictureCases,
    testing::Values(
        PictureCase{"turned_3_in_a_larger_picture_200_dpi", 200,
                    [](const QImage& p) { return Turned(p, 3); }},
        PictureCase{"turned_minus_3_in_a_larger_picture_100_dpi", 100,
                    [](const QImage& p) { return Turned(p, -3); }},
        // The page's own frame fits this one's marks to a fifth of a millimetre, yet misplaces boxes.
        PictureCase{"turned_and_scaled_in_a_larger_picture_300_dpi", 300,
                    [](const QImage& p) { return Turned(p, -2.9, 0.985); }},
        PictureCase{"scaled_as_a_whole_to_93_percent_300_dpi", 300,
                    [](const QImage& p) {
                        return p.scaled(p.size() * 0.93, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                    }},
        PictureCase{"on_a_larger_scanner_bed_200_dpi", 200,
                    [](const QImage& p) {
                        QImage bed(static_cast<int>(p.width() * 1.08), static_cast<int>(p.height() * 1.05),
                                   QImage::Format_RGB32);
                        bed.fill(Qt::white);
                        QPainter painter(&bed);
                        painter.drawImage(QPointF(p.width() * 0.04, p.height() * 0.025), p);
                        return bed;
                    }}),
    [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

// A sheet pushed so far down the scanner that the scan cuts its last rows of boxes off: the marks
// still place it, and every question whose boxes are gone is flagged off_picture, never passed off
// as left blank.
TEST(PreparedReading, BoxesCutOffTheScanAreFlagged) {
    FormFill fill = Fill(5);
    for (int q = 41; q <= QuestionCount; ++q) fill.answers[static_cast<std::size_t>(q - 1)] = "ABCDE"[q % 5];
    const QByteArray jpeg = Sheet(SheetCase{"cut", {.shiftYMm = 8}}, fill);
    const ExpectedReading expected = ExpectReading(fill);
    const SheetResult r = ReadSheet(SheetBytes{"cut", Bytes(jpeg)}, {.prepare = PrepareMode::Auto});
    ASSERT_EQ(r.status, SheetStatus::Ok);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.number, expected.number);
    std::vector<int> flagged;
    for (const SheetWarning& w : r.warnings)
        if (w.kind == SheetWarning::Kind::OffPicture) flagged.push_back(w.question);
    EXPECT_FALSE(flagged.empty()) << WarningList(r);
    for (int q = 1; q <= QuestionCount; ++q) {
        const char wanted = fill.answers[static_cast<std::size_t>(q - 1)];
        const char got = r.questions[static_cast<std::size_t>(q - 1)];
        const bool off = std::find(flagged.begin(), flagged.end(), q) != flagged.end();
        if (off) {
            EXPECT_GT(q, 80) << "only the last block row lies off the scan";
        } else {
            EXPECT_EQ(got, wanted == '.' ? 0 : wanted) << "question " << q << ": " << WarningList(r);
        }
    }
    EXPECT_NE(WarningList(r).find("off_picture:question=100"), std::string::npos) << WarningList(r);
}

// Not the form, or a blank page: the plain reading stands, flagged marks_not_found.
TEST(PreparedReading, NoMarksFallsBackToThePlainReadingFlagged) {
    QImage blank(1240, 1754, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QByteArray jpeg = EncodeJpeg(blank, 85);
    for (PrepareMode mode : {PrepareMode::Auto, PrepareMode::Always}) {
        const SheetResult r = ReadSheet(SheetBytes{"blank", Bytes(jpeg)}, {.prepare = mode});
        EXPECT_FALSE(r.prepared);
        EXPECT_NE(WarningList(r).find("marks_not_found"), std::string::npos) << WarningList(r);
        const SheetResult never =
            ReadSheet(SheetBytes{"blank", Bytes(jpeg)}, {.prepare = PrepareMode::Never});
        EXPECT_EQ(r.number, never.number);
        EXPECT_EQ(r.answers, never.answers);
        EXPECT_EQ(WarningList(never).find("marks_not_found"), std::string::npos);
    }
}

// A box holding ink of the sheet's darkness over too little of it to count is left white, and said.
// The sheet: light pencil, every box filled over only 54% of it, fed upside down, with a roller stripe
// down the page, two low-ink streaks through the printed form and three highlighter strokes. The box
// of question 78 holds a blob of pencil in its middle that the preparation measures just short of a
// filled box's fill; before the weak mark it read blank without a word.
TEST(PreparedReading, ABoxWithTooLittleInkToCountIsAWeakMark) {
    const marksheet::SheetCase halfFilled{
        .kind = "weak mark",
        .level = "half-filled light pencil",
        .seed = 4100141,
        .damage = {.ink = InkKind::Pencil,
                   .inkLevel = 145,
                   .coverage = 0.5425,
                   .erased = 1,
                   .rotation = 0.2315,
                   .upsideDown = true,
                   .scale = 1.0175,
                   .shiftXMm = 2.7675,
                   .shiftYMm = 1.5157,
                   .blurMm = 0.1677,
                   .jpegQuality = 90,
                   .dpi = 200,
                   .faults = {.lowInkStreaks = 2, .highlighter = 3, .rollerStripes = 1}}};
    const DamagedSheet sheet = MakeDamagedSheet(halfFilled);
    const SheetResult r = ReadSheet(SheetBytes{"doubt", Bytes(sheet.bytes)}, {.prepare = PrepareMode::Auto});
    ASSERT_EQ(r.status, SheetStatus::Ok);
    ASSERT_TRUE(r.prepared);
    EXPECT_EQ(r.number, sheet.fill.number);
    EXPECT_EQ(UnflaggedMistakes(TruthOf(sheet.fill), OutcomeOfRecord(r)), std::vector<std::string>{})
        << "mistakes no warning points at; the warnings: " << WarningList(r);
    // The half-filled box: question 78, in the grid row of the letter the fill gave it (row 1 of a
    // question holds its number, rows 2 to 6 the boxes A to E).
    constexpr int question = 78;
    const char letter = sheet.fill.answers[question - 1];
    ASSERT_NE(letter, '.') << "the fill left question 78 blank: this is not the sheet the test is about";
    const SheetWarning weak{
        .kind = SheetWarning::Kind::WeakMark, .question = question, .rows = {letter - 'A' + 2}};
    EXPECT_NE(std::find(r.warnings.begin(), r.warnings.end(), weak), r.warnings.end()) << WarningList(r);
}

// The straightened view of a prepared sheet is drawn from the same picture whether it was gathered in
// the decode that prepared the sheet (always) or decoded once more after the plain reading (auto).
TEST(PreparedReading, TheStraightViewIsTheSameGatheredWithThePreparationOrDecodedAgain) {
    const QByteArray jpeg =
        Sheet(SheetCase{"pencil_turned_2", {.rotation = 2}, QColor(150, 150, 150)}, Fill(7));
    StraightView gathered, decodedAgain;
    const SheetResult always =
        ReadSheet(SheetBytes{"s", Bytes(jpeg)}, {.prepare = PrepareMode::Always, .straightView = &gathered});
    const SheetResult automatic = ReadSheet(SheetBytes{"s", Bytes(jpeg)},
                                            {.prepare = PrepareMode::Auto, .straightView = &decodedAgain});
    ASSERT_TRUE(always.prepared);
    ASSERT_TRUE(automatic.prepared) << "the plain reading held: this is not the sheet the test is about";
    ASSERT_FALSE(gathered.Empty());
    EXPECT_EQ(gathered.width, decodedAgain.width);
    EXPECT_EQ(gathered.height, decodedAgain.height);
    EXPECT_TRUE(gathered.pixels == decodedAgain.pixels);
}

}  // namespace
}  // namespace marksheet
