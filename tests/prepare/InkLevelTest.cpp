// The ink level chosen per sheet from its own pixels: sheets of known inks, the drop-out red print
// and red ink left light, rubbed-out answers and specks left out, filled boxes made dark.
#include <gtest/gtest.h>

#include <QPainter>

#include "prepare/SheetPreparation.h"
#include "tests/prepare/DamagedSheets.h"

namespace marksheet {
namespace {

constexpr double Dpi = 100;
constexpr CanvasColour Black = 0x000000, White = 0xFFFFFF;

const FormLayout& Layout() {
    static const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(Dpi)));
    return layout;
}

// Share of a box's canvas pixels (centres inside) that are black on a prepared canvas.
double BlackShare(const std::vector<CanvasColour>& canvas, const CanvasArea& box) {
    int black = 0, all = 0;
    for (int y = static_cast<int>(std::ceil(box.top - 0.5)); y < std::ceil(box.bottom - 0.5); ++y)
        for (int x = static_cast<int>(std::ceil(box.left - 0.5)); x < std::ceil(box.right - 0.5); ++x) {
            ++all;
            black += canvas[static_cast<std::size_t>(y) * CanvasWidth + x] == Black;
        }
    return all ? static_cast<double>(black) / all : 0;
}

// A drawn page prepared, and the frame it was prepared in.
struct PreparedPage {
    PreparedSheet sheet;
    FormFrame frame;
};
std::optional<PreparedPage> Prepare(const QImage& page, CanvasColour background = White) {
    const Picture picture = ToPicture(page);
    PreparationResult result = PrepareSheet(picture, background);
    const std::optional<FormFrame> frame = FrameForPage(picture.width, picture.height);
    auto* sheet = std::get_if<PreparedSheet>(&result);
    if (!sheet || !frame) return std::nullopt;
    return PreparedPage{std::move(*sheet), *frame};
}

struct InkCase {
    const char* name;
    QColor ink;
    bool visible = true;
};
void PrintTo(const InkCase& c, std::ostream* os) {
    *os << c.name;
}

class InkLevelCases : public testing::TestWithParam<InkCase> {};

// Answers 1 to 20 and the number filled in the case's ink; answer 21..25 rubbed out faintly (grey 215)
// and a few specks in empty boxes; everything else empty.
TEST_P(InkLevelCases, FilledBoxesComeOutBlackAndTheRestWhite) {
    const InkCase& c = GetParam();
    const FormLayout& l = Layout();
    const FormFill fill{"918273645", "ABCDEEDCBAACEBDBDACE"};
    std::vector<FilledBox> boxes = BoxesOf(fill, c.ink);
    for (int q = 21; q <= 25; ++q)
        boxes.push_back({false, AnswerGridColumn(q), AnswerGridRow(q, 3), QColor(215, 215, 215)});
    QImage page = DrawFilledForm(l, boxes);
    QPainter painter(&page);
    for (int q = 30; q <= 40; q += 2) {
        // A speck of a third of a canvas pixel's width, on an empty box.
        const CanvasArea box = l.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, 4));
        painter.fillRect(QRectF(l.ToPictureX(box.left + 2), l.ToPictureY(box.top + 1.5), 1, 1), Qt::black);
    }
    painter.end();
    const std::optional<PreparedPage> done = Prepare(page, 0x00EFEFEF);
    ASSERT_TRUE(done);
    const PreparedSheet& prepared = done->sheet;
    const FormFrame* const frame = &done->frame;

    if (c.visible) {
        EXPECT_GE(prepared.facts.inkLevel, c.ink.red()) << "the ink itself must count";
        EXPECT_LT(prepared.facts.inkLevel, 215) << "a rubbed-out answer must stay paper";
    }
    const FormFill expanded = [&] {
        FormFill f = fill;
        f.answers.resize(QuestionCount, '.');
        return f;
    }();
    for (int column = 1; column <= NumberColumns; ++column)
        for (int row = 1; row <= NumberRows; ++row) {
            const bool filled =
                c.visible && fill.number[static_cast<std::size_t>(column - 1)] - '0' == row - 1;
            const double share = BlackShare(prepared.canvas, frame->layout.number.Box(column, row));
            if (filled)
                EXPECT_GT(share, 0.8) << "digit box " << column << "," << row;
            else
                EXPECT_EQ(share, 0) << "digit box " << column << "," << row;
        }
    for (int q = 1; q <= QuestionCount; ++q)
        for (int option = 2; option <= AnswerOptionRows; ++option) {
            const bool filled =
                c.visible && expanded.answers[static_cast<std::size_t>(q - 1)] - 'A' + 2 == option;
            const double share = BlackShare(
                prepared.canvas, frame->layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, option)));
            if (filled)
                EXPECT_GT(share, 0.8) << "question " << q << " option " << option;
            else
                EXPECT_EQ(share, 0) << "question " << q << " option " << option;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Inks, InkLevelCases,
    testing::Values(InkCase{"black", QColor(0, 0, 0)}, InkCase{"grey_60", QColor(60, 60, 60)},
                    InkCase{"grey_100", QColor(100, 100, 100)}, InkCase{"grey_130", QColor(130, 130, 130)},
                    InkCase{"grey_160", QColor(160, 160, 160)},
                    InkCase{"blue_ballpoint", QColor(30, 50, 150)}, InkCase{"pencil", QColor(135, 135, 142)},
                    InkCase{"red_ink_is_invisible", QColor(225, 35, 35), false}),
    [](const testing::TestParamInfo<InkCase>& info) { return std::string(info.param.name); });

// A box is decided whole: half covered, or filled with a gap where the pencil skipped, it comes out
// black all over, so the readers' one or two samples in it cannot land on the bare part; an empty
// box with a dark fleck in it comes out white all over.
TEST(InkLevel, BoxesComeOutWhole) {
    const FormLayout& l = Layout();
    std::vector<FilledBox> boxes;
    for (int q = 1; q <= 10; ++q)  // options A..E twice over, the left half in pencil
        boxes.push_back(
            {false, AnswerGridColumn(q), AnswerGridRow(q, 2 + (q - 1) % 5), QColor(150, 150, 150), 0.5});
    for (int q = 11; q <= 20; ++q)
        boxes.push_back(
            {false, AnswerGridColumn(q), AnswerGridRow(q, 2 + (q - 1) % 5), QColor(150, 150, 150)});
    QImage page = DrawFilledForm(l, boxes);
    QPainter painter(&page);
    auto middle = [&](const CanvasArea& box, double share) {
        const double w = (box.right - box.left) * share, h = (box.bottom - box.top) * share;
        const double cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
        return QRectF(QPointF(l.ToPictureX(cx - w / 2), l.ToPictureY(cy - h / 2)),
                      QPointF(l.ToPictureX(cx + w / 2), l.ToPictureY(cy + h / 2)));
    };
    for (int q = 11; q <= 20; ++q)  // a gap in the middle of each full box
        painter.fillRect(middle(l.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, 2 + (q - 1) % 5)), 0.45),
                         Qt::white);
    for (int q = 21; q <= 25; ++q)  // a fleck in an empty box
        painter.fillRect(middle(l.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, 4)), 0.3), Qt::black);
    painter.end();
    const std::optional<PreparedPage> done = Prepare(page);
    ASSERT_TRUE(done);
    const PreparedSheet& prepared = done->sheet;
    const FormFrame* const frame = &done->frame;
    for (int q = 1; q <= 20; ++q)
        EXPECT_EQ(BlackShare(prepared.canvas, frame->layout.answer.Box(AnswerGridColumn(q),
                                                                       AnswerGridRow(q, 2 + (q - 1) % 5))),
                  1)
            << "question " << q;
    for (int q = 21; q <= 25; ++q)
        EXPECT_EQ(
            BlackShare(prepared.canvas, frame->layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, 4))),
            0)
            << "question " << q;
    EXPECT_FALSE(prepared.offPicture.Any());
}

// Half a box filled otherwise than from a side: a band across its middle, a round blob in its
// centre, in black and in pencil. At 300 dpi a box is three canvas pixels high, and the band fills a
// single row of them; it is a mark all the same.
TEST(InkLevel, HalfFilledShapesComeOutBlack) {
    static const FormLayout fine = std::get<FormLayout>(ComputeFormLayout(A4Paper(300)));
    std::vector<FilledBox> none;
    QImage page = DrawFilledForm(fine, none);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    auto option = [](int q) { return 2 + (q - 1) % 5; };
    for (int q = 1; q <= 16; ++q) {
        const CanvasArea box = fine.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, option(q)));
        const QRectF whole(QPointF(fine.ToPictureX(box.left), fine.ToPictureY(box.top)),
                           QPointF(fine.ToPictureX(box.right), fine.ToPictureY(box.bottom)));
        painter.setBrush(q % 2 ? QColor(0, 0, 0) : QColor(150, 150, 150));
        if (q <= 8)
            painter.drawRect(
                QRectF(whole.left(), whole.top() + whole.height() / 4, whole.width(), whole.height() / 2));
        else
            painter.drawEllipse(whole.center(), whole.width() * 0.4, whole.height() * 0.4);
    }
    painter.end();
    const std::optional<PreparedPage> done = Prepare(page);
    ASSERT_TRUE(done);
    const PreparedSheet& prepared = done->sheet;
    const FormFrame* const frame = &done->frame;
    for (int q = 1; q <= 16; ++q)
        EXPECT_EQ(BlackShare(prepared.canvas,
                             frame->layout.answer.Box(AnswerGridColumn(q), AnswerGridRow(q, option(q)))),
                  1)
            << "question " << q << (q <= 8 ? " (band)" : " (blob)");
}

// Pen and pencil on one sheet: the level follows the lighter ink, so the pencil answers count too.
TEST(InkLevel, PenAndPencilOnOneSheetBothCount) {
    const FormFill fill{"123123123", "ABCDEABCDE"};
    std::vector<FilledBox> boxes = BoxesOf(fill, QColor(0, 0, 0));
    for (std::size_t i = 0; i < boxes.size(); i += 2) boxes[i].ink = QColor(150, 150, 150);
    const Picture picture = ToPicture(DrawFilledForm(Layout(), boxes));
    const PreparationResult result = PrepareSheet(picture, White);
    ASSERT_TRUE(std::holds_alternative<PreparedSheet>(result));
    EXPECT_GE(std::get<PreparedSheet>(result).facts.inkLevel, 150);
}

// Light pencil beside black pen falls short of the contrast the pen sets; its boxes are many, so
// they are a second ink and count. A few rubbed-out answers about as light, on a sheet in pen alone,
// stay paper.
TEST(InkLevel, ASecondLightInkCountsAFewLightTracesDoNot) {
    const FormLayout& l = Layout();
    const FormFill fill{"123123123", "ABCDEABCDEABCDEABCDE"};
    const QColor pencil(175, 175, 175);
    for (const bool pencilAnswers : {true, false}) {
        SCOPED_TRACE(pencilAnswers ? "pen and pencil" : "pen and three traces");
        std::vector<FilledBox> boxes = BoxesOf(fill, QColor(0, 0, 0));
        const std::size_t marks = boxes.size();  // the boxes after these are traces
        if (pencilAnswers) {
            for (std::size_t i = 0; i < boxes.size(); i += 2) boxes[i].ink = pencil;
        } else {
            for (int q = 21; q <= 23; ++q)
                boxes.push_back({false, AnswerGridColumn(q), AnswerGridRow(q, 3), pencil});
        }
        const std::optional<PreparedPage> done = Prepare(DrawFilledForm(l, boxes));
        ASSERT_TRUE(done);
        const PreparedSheet& prepared = done->sheet;
        const FormFrame* const frame = &done->frame;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const FilledBox& b = boxes[i];
            const GridForm& grid = b.numberGrid ? frame->layout.number : frame->layout.answer;
            EXPECT_EQ(BlackShare(prepared.canvas, grid.Box(b.column, b.row)), i < marks ? 1 : 0)
                << (b.numberGrid ? "number" : "answer") << " box " << b.column << "," << b.row;
        }
    }
}

// Within one question, a box at half the darkness of the answer beside it is a changed answer
// rubbed out (white), even where its level alone would count as ink; two boxes marked alike both
// stay (the readers flag the pair). In black and in pencil.
TEST(InkLevel, ARubbedOutAnswerBesideTheAnswerIsPaperTwoMarksStay) {
    for (const int grey : {0, 140}) {
        SCOPED_TRACE("ink " + std::to_string(grey));
        const QColor ink(grey, grey, grey),
            half(255 - (255 - grey) / 2, 255 - (255 - grey) / 2, 255 - (255 - grey) / 2);
        const FormFill fill{"555555555", "ABCDEABCDEABCDEABCDE"};
        std::vector<FilledBox> boxes = BoxesOf(fill, ink);
        const auto row = [&](int q) {
            return AnswerGridRow(q, fill.answers[static_cast<std::size_t>(q - 1)] - 'A' + 2);
        };
        const auto other = [&](int q) {
            return row(q) == AnswerGridRow(q, 2) ? AnswerGridRow(q, 3) : AnswerGridRow(q, 2);
        };
        for (int q = 1; q <= 5; ++q) boxes.push_back({false, AnswerGridColumn(q), other(q), half});
        for (int q = 6; q <= 8; ++q) boxes.push_back({false, AnswerGridColumn(q), other(q), ink});
        const std::optional<PreparedPage> done = Prepare(DrawFilledForm(Layout(), boxes));
        ASSERT_TRUE(done);
        for (int q = 1; q <= 8; ++q) {
            EXPECT_EQ(
                BlackShare(done->sheet.canvas, done->frame.layout.answer.Box(AnswerGridColumn(q), row(q))), 1)
                << "question " << q << ": the answer";
            EXPECT_EQ(
                BlackShare(done->sheet.canvas, done->frame.layout.answer.Box(AnswerGridColumn(q), other(q))),
                q <= 5 ? 0 : 1)
                << "question " << q << (q <= 5 ? ": the rubbed-out trace" : ": the second mark");
        }
    }
}

TEST(InkLevel, ABlankPageHasNoMarksToPrepareBy) {
    QImage page(827, 1169, QImage::Format_RGB32);
    page.fill(Qt::white);
    const PreparationResult result = PrepareSheet(ToPicture(page), White);
    ASSERT_TRUE(std::holds_alternative<PreparationProblem>(result));
    EXPECT_EQ(std::get<PreparationProblem>(result), PreparationProblem::MarksNotFound);
    EXPECT_EQ(PreparationProblemName(PreparationProblem::MarksNotFound), "marks_not_found");
}

}  // namespace
}  // namespace marksheet
