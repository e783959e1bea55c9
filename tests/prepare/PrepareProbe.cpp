// Figures, not a test: reads a table of filled and disturbed A4 forms with --prepare never, auto and
// always through the batch reader's own sheet reading, and prints what each gave against the fill.
//   prepare_probe [DPI]
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "batch/ReadSheet.h"
#include "batch/ResultFormat.h"
#include "canvas/SheetCanvas.h"
#include "prepare/PlainReadingCheck.h"
#include "recognition/ReadingChecks.h"
#include "tests/prepare/DamagedSheets.h"
#include "tools/form/FormPainter.h"

using namespace marksheet;

namespace {

struct Case {
    std::string name;
    Damage damage{};
    QColor ink{0, 0, 0};
    double covered = 1;
    int quality = 85;
    int dpi = 200;
    // A faint answer in a second box, and sometimes that box is in a question left blank, is what
    // the erased cases draw (see the loop in main).
    bool pencilHalf = false;  // every other answer in pencil grey 150
    bool erased = false;      // a faint rubbed-out answer in another row of some questions
};

// The same seed always gives the same fill: NumberColumns random digits and a random letter for
// each of the first 60 questions, with the answers then padded with '.' up to QuestionCount.
FormFill Fill(unsigned seed) {
    std::mt19937 random(seed);
    FormFill fill;
    for (int i = 0; i < NumberColumns; ++i) fill.number += static_cast<char>('0' + random() % 10);
    for (int q = 0; q < 60; ++q) fill.answers += "ABCDE"[random() % 5];
    fill.answers.resize(QuestionCount, '.');
    return fill;
}

// Discards whatever text the reader writes, so Verdict depends only on the readings it returns.
class NoText final : public TextSink {
public:
    void Append(ResultBox, std::string_view) override {}
};

// What the plain reading's judge says of a sheet.
std::string_view Verdict(std::span<const std::uint8_t> bytes) {
    // The picture is set and repainted before the grids are read. The number grid is read before
    // the answer grid, matching the order the readings are then passed to the judge.
    SheetCanvas canvas(HeadlessBackgroundColour);
    canvas.SetPicture(bytes);
    canvas.Repaint();
    NoText text;
    SheetReader reader(canvas, text);
    const NumberReading number = reader.ReadNumberGrid();
    const AnswerReading answers = reader.ReadAnswerGrid();
    const auto size = canvas.DecodedPictureSize();
    if (!size) return "no picture";
    // The judge is told the sheet is warned of if any of these hold: a tied column or question, an
    // answer block left unread, or a missing top-left or bottom-right mark on either grid.
    const bool warned = !FindTiedColumns(number).empty() || !FindTiedQuestions(answers).empty() ||
                        !FindBlocksLeftUnread(canvas, answers).empty() || !number.topLeftFound ||
                        !number.bottomRightFound || !answers.topLeftFound || !answers.bottomRightFound;
    return PlainVerdictName(
        JudgePlainReading(canvas.Snapshot(), number, answers, warned, size->first, size->second));
}

}  // namespace

// An optional DPI argument limits the run to cases drawn at that resolution. A missing argument,
// or one atoi reads as 0, runs every case.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int onlyDpi = argc > 1 ? std::atoi(argv[1]) : 0;
    std::vector<Case> cases;
    // Cases are written positionally in Case's member order: name, damage, ink, covered, quality,
    // dpi, pencilHalf, erased. Members left out keep their defaults.
    auto add = [&](Case c) { cases.push_back(c); };
    add({"clean"});
    for (int g : {60, 100, 130, 160}) add({"grey" + std::to_string(g), {}, QColor(g, g, g)});
    add({"blue", {}, QColor(30, 50, 150)});
    add({"half-covered", {}, QColor(0, 0, 0), 0.5});
    add({"pen+pencil", {}, QColor(0, 0, 0), 1, 85, 200, true});
    add({"erased", {}, QColor(0, 0, 0), 1, 85, 200, false, true});
    add({"grey120-erased", {}, QColor(120, 120, 120), 1, 85, 200, false, true});
    // std::to_string prints a double with six decimals, so names read like "turn-3.000000".
    for (double t : {-3.0, -1.5, 1.0, 3.0}) add({"turn" + std::to_string(t), {.rotation = t}});
    for (double t : {-0.7, -0.4, 0.3, 0.5, 0.8}) add({"small-turn" + std::to_string(t), {.rotation = t}});
    for (double sc : {0.985, 0.99, 1.01}) add({"small-scale" + std::to_string(sc), {.scale = sc}});
    add({"small-shift", {.shiftXMm = 1.5, .shiftYMm = -2}});
    add({"upside-down", {.rotation = 180}});
    add({"upside-down+2", {.rotation = 182}});
    for (double s : {0.93, 0.97, 1.03}) add({"scale" + std::to_string(s), {.scale = s}});
    add({"shift10", {.shiftXMm = 10, .shiftYMm = -10}});
    add({"blur2", {.blurMm = 0.25}});
    add({"q60", {}, QColor(0, 0, 0), 1, 60});
    add({"combo",
         {.rotation = 2, .scale = 0.95, .shiftXMm = 5, .shiftYMm = 7, .blurMm = 0.13},
         QColor(130, 130, 130),
         0.7,
         60});
    add({"combo-blue-ud",
         {.rotation = 178.5, .scale = 1.02, .shiftXMm = -6, .shiftYMm = 4},
         QColor(30, 50, 150),
         1,
         60});
    add({"150dpi", {.rotation = 1}, QColor(0, 0, 0), 1, 85, 150});
    add({"300dpi", {.rotation = -1, .scale = 0.95}, QColor(100, 100, 100), 1, 85, 300});
    add({"100dpi", {.rotation = -2, .scale = 0.97}, QColor(120, 120, 120), 1, 85, 100});
    add({"600dpi", {.rotation = 2.5, .shiftXMm = 4}, QColor(30, 50, 150), 1, 85, 600});
    // Both of these lie beyond the turn and scale the preparation is built for, so their rows show
    // how such a sheet ends up.
    add({"beyond-turn8", {.rotation = 8}});
    add({"beyond-scale85", {.scale = 0.85}});

    // The seed only advances for cases that are drawn. With a DPI filter, a case can therefore get
    // a different fill than it gets in a full run.
    unsigned seed = 1;
    for (const Case& c : cases) {
        if (onlyDpi && c.dpi != onlyDpi) continue;
        const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(A4Paper(c.dpi)));
        const FormFill fill = Fill(seed++);
        std::vector<FilledBox> boxes = BoxesOf(fill, c.ink, c.covered);
        // Every box at an even index in BoxesOf's order is recoloured grey 150.
        if (c.pencilHalf)
            for (std::size_t i = 0; i < boxes.size(); i += 2) boxes[i].ink = QColor(150, 150, 150);
        // Questions 1, 8, 15 and so on up to 57 get a faint second box. answered is the grid row
        // of the given letter, A to E in rows 2 to 6. other is the next row, wrapping E (6) back
        // to A (2); for example, C gives row 4 and then row 5. grey lies a quarter of the way from
        // white to the ink: black 0 gives 192, and grey 120 gives 255 - 135/4 = 222.
        if (c.erased)
            for (int q = 1; q <= 60; q += 7) {
                const int answered = fill.answers[static_cast<std::size_t>(q - 1)] - 'A' + 2;
                const int other = answered == 6 ? 2 : answered + 1;
                const int grey = 255 - (255 - c.ink.red()) / 4;
                boxes.push_back(
                    {false, AnswerGridColumn(q), AnswerGridRow(q, other), QColor(grey, grey, grey), 1});
            }
        // The damage is applied to the clean drawn form before it is encoded as JPEG at the case's
        // quality.
        const QImage picture = DamageSheet(DrawFilledForm(layout, boxes), c.damage, c.dpi);
        const QByteArray jpeg = EncodeJpeg(picture, c.quality);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(jpeg.constData()),
                                                  static_cast<std::size_t>(jpeg.size()));
        const ExpectedReading expected = ExpectReading(fill);
        std::printf("%-16s %-14s", c.name.c_str(), std::string(Verdict(bytes)).c_str());
        // Each mode's row shows: the mode, (P) if the sheet was prepared, EXACT when number and
        // answers both match the fill, +W if there are any warnings, and the time spent in
        // ReadSheet.
        for (PrepareMode mode : {PrepareMode::Never, PrepareMode::Auto, PrepareMode::Always}) {
            const auto start = std::chrono::steady_clock::now();
            const SheetResult r = ReadSheet(SheetBytes{c.name, bytes}, {.prepare = mode});
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            const bool exact = r.number == expected.number && r.answers == expected.answers;
            std::printf(" | %s%s %s%s %4.0fms",
                        mode == PrepareMode::Never  ? "never"
                        : mode == PrepareMode::Auto ? "auto"
                                                    : "always",
                        r.prepared ? "(P)" : "", exact ? "EXACT" : "wrong", r.warnings.empty() ? "" : "+W",
                        ms);
            // The Always column also shows the CSV record's second-to-last field, found between
            // its last two commas, followed by the first 60 characters of its warning list.
            if (mode == PrepareMode::Always) {
                const std::string facts = FormatResult(OutputFormat::Csv, r);
                const auto end = facts.rfind(',');
                const auto begin = facts.rfind(',', end - 1);
                std::printf(" [%s] [%s]", facts.substr(begin + 1, end - begin - 1).c_str(),
                            WarningList(r).substr(0, 60).c_str());
            }
        }
        std::printf("\n");
        // Each row is flushed as it completes, so a long run shows its progress.
        std::fflush(stdout);
    }
}
