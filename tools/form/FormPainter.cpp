// Drawing the form from its layout: marks and filled boxes in black, the grids in drop-out red.
#include "tools/form/FormPainter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

#include "picture/Picture.h"

namespace marksheet {

namespace {

// Draws in canvas units on a painter that works in the paper's picture pixels.
class FormCanvas {
public:
    // Holds references to the painter and the layout, so both must outlive the canvas; PaintForm
    // builds one on its stack for a single drawing pass.
    FormCanvas(QPainter& painter, const FormLayout& layout) : painter(painter), layout(layout) {}

    // Each corner is mapped through the layout's own X and Y conversions, so the rectangle comes
    // out in picture pixels.
    QRectF Rect(const CanvasArea& a) const {
        return QRectF(QPointF(layout.ToPictureX(a.left), layout.ToPictureY(a.top)),
                      QPointF(layout.ToPictureX(a.right), layout.ToPictureY(a.bottom)));
    }
    // Canvas widths and text sizes become pixels through the vertical factor alone; a 0.35 wide
    // line at 4 pixels per canvas unit is 1.4 pixels wide.
    double Scale() const { return layout.pixelsPerCanvasY; }

    void Fill(const CanvasArea& a, const QColor& colour) { painter.fillRect(Rect(a), colour); }

    // An outline lying wholly inside the area, so a filled box covers it.
    void Outline(const CanvasArea& a, const QColor& colour, double widthCanvas) {
        // The width is held at one pixel or more so thin strokes still show at low resolutions;
        // 0.3 canvas units at 2 pixels each would be 0.6 and become 1.
        const double w = std::max(1.0, widthCanvas * Scale());
        QPen pen(colour, w);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so shrinking the rectangle by half the pen width on every
        // side keeps the whole stroke inside the area; a 1.4 pixel pen moves each edge 0.7 pixels
        // in, and miter joins keep the corners square.
        painter.drawRect(Rect(a).adjusted(w / 2, w / 2, -w / 2, -w / 2));
    }

    void Line(double x1, double y1, double x2, double y2, const QColor& colour, double widthCanvas) {
        QPen pen(colour, std::max(1.0, widthCanvas * Scale()));
        // Flat caps end the stroke exactly at its end points instead of running half a width past
        // them.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(QPointF(layout.ToPictureX(x1), layout.ToPictureY(y1)),
                         QPointF(layout.ToPictureX(x2), layout.ToPictureY(y2)));
    }

    // Text fitted into the area: at most sizeCanvas high, narrowed to the area's width.
    void Text(const CanvasArea& a, const QString& text, const QColor& colour, double sizeCanvas,
              Qt::Alignment align = Qt::AlignCenter, bool bold = false) {
        const QRectF r = Rect(a);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(bold);
        // The size is rounded to whole pixels and kept at 1 or more; 5 canvas units at 3 pixels
        // each give 15 pixels.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizeCanvas * Scale()))));
        // Measuring against the painter's device uses that device's resolution, so the width
        // matches what a picture or a PDF page will show.
        QFontMetricsF metrics(font, painter.device());
        const double width = metrics.horizontalAdvance(text);
        // Only text wider than the area shrinks, in proportion: 15 pixel text 300 pixels wide in a
        // 200 pixel area becomes floor(15 * 200 / 300) = 10 pixels. The zero check keeps empty
        // text from dividing by zero.
        if (width > r.width() && width > 0)
            font.setPixelSize(
                std::max(1, static_cast<int>(std::floor(font.pixelSize() * r.width() / width))));
        painter.setFont(font);
        painter.setPen(colour);
        // TextDontClip draws glyphs that still overrun the area, such as text already held at 1
        // pixel, in full rather than cutting them.
        painter.drawText(r, static_cast<int>(align) | Qt::TextDontClip, text);
    }

private:
    QPainter& painter;
    const FormLayout& layout;
};

// Moves each edge inward by dx across and dy down; negative values grow the area, as the number
// grid's frame uses it.
CanvasArea Inset(const CanvasArea& a, double dx, double dy) {
    return {a.left + dx, a.top + dy, a.right - dx, a.bottom - dy};
}

// Each grid carries its own pair of solid corner marks, top left and bottom right, in the same ink
// as filled boxes.
void PaintMarks(FormCanvas& canvas, const GridForm& grid) {
    canvas.Fill(grid.topLeftMark, MarkInk);
    canvas.Fill(grid.bottomRightMark, MarkInk);
}

// One option box: its red outline and label, or solid black when filled.
void PaintBox(FormCanvas& canvas, const CanvasArea& box, const QString& label, bool filled) {
    // A filled box is only the solid rectangle, with no outline or letter, so no red shows inside
    // it.
    if (filled) {
        canvas.Fill(box, MarkInk);
        return;
    }
    canvas.Outline(box, DropOutRed, 0.35);
    // The label sits 0.2 canvas units inside the box at 80% of the box's height, and Text narrows
    // it further when it is too wide.
    canvas.Text(Inset(box, 0.2, 0.2), label, DropOutRed, box.Height() * 0.8);
}

void PaintNumberGrid(FormCanvas& canvas, const FormLayout& layout, const FormFill& fill) {
    const GridForm& grid = layout.number;
    const CanvasArea printed = grid.PrintedArea();
    // The frame lies 1.2 canvas units outside the printed area on every side, clear of the boxes.
    canvas.Outline(Inset(printed, -1.2, -1.2), DropOutRed, 0.3);
    for (int column = 1; column <= grid.columns; ++column) {
        // A non-empty number is read one digit per column, so it must hold at least grid.columns
        // digit characters; without a number the value is -1, which matches no row, since rows
        // carry the digits 0 to rows - 1.
        const int filledDigit =
            fill.number.empty() ? -1 : fill.number[static_cast<std::size_t>(column - 1)] - '0';
        for (int row = 1; row <= grid.rows; ++row)
            PaintBox(canvas, grid.Box(column, row), QString::number(row - 1), filledDigit == row - 1);
    }
    canvas.Text(layout.numberHeading, QStringLiteral("Candidate number"), DropOutRed,
                layout.numberHeading.Height() * 0.8, Qt::AlignLeft | Qt::AlignVCenter, true);
}

void PaintAnswerGrid(FormCanvas& canvas, const FormLayout& layout, const FormFill& fill) {
    const GridForm& grid = layout.answer;
    const RegionGrid& r = grid.located;
    for (int block = 1; block <= AnswerBlockCount; ++block) {
        const int firstColumn = AnswerBlockFirstColumn(block);
        const int firstRow = AnswerBlockFirstRow(block);
        // A light frame around the block, on the cell edges.
        const CanvasArea first = grid.Cell(firstColumn, firstRow);
        const CanvasArea last =
            grid.Cell(firstColumn + QuestionsPerBlock - 1, firstRow + AnswerOptionRows - 1);
        canvas.Outline({first.left + 0.5, first.top + 0.5, last.right - 0.5, last.bottom - 0.5}, DropOutRed,
                       0.25);
        for (int q = 1; q <= QuestionsPerBlock; ++q) {
            const int question = BlockQuestion(block, q);
            const int column = AnswerGridColumn(question);
            // Questions past the end of the answer text count as '.', which equals no letter, so
            // their boxes stay empty.
            const char answer = fill.answers.size() >= static_cast<std::size_t>(question)
                                    ? fill.answers[static_cast<std::size_t>(question - 1)]
                                    : '.';
            // Row 1 of each question's column holds its number rather than a box; the option boxes
            // start at row 2.
            const CanvasArea numberCell = grid.Cell(column, AnswerGridRow(question, 1));
            // The number is at most 72% of a row high and limited by the column width too: rows of
            // 10 and columns of 12 give min(7.2, 6.3) = 6.3.
            const double size = std::min(r.rowHeight * 0.72, r.columnWidth / 1.9);
            canvas.Text(Inset(numberCell, 0.6, 0.6), QString::number(question), DropOutRed, size);
            for (int option = 2; option <= AnswerOptionRows; ++option) {
                // Option row 2 is A, row 3 is B and so on; a box is filled when the question's
                // answer character is that letter.
                const char letter = static_cast<char>('A' + option - 2);
                PaintBox(canvas, grid.Box(column, AnswerGridRow(question, option)), QString(QChar(letter)),
                         answer == letter);
            }
        }
    }
}

// Title, the candidate's fields, how to fill a box, and how to print.
void PaintDetails(FormCanvas& canvas, const FormLayout& layout, const std::string& title) {
    const CanvasArea& t = layout.title;
    // The title takes 55% of the area's height but never more than 14 canvas units.
    const double titleSize = std::min(t.Height() * 0.55, 14.0);
    // A long title is made smaller to fit the line, never cut.
    canvas.Text({t.left, t.top, t.right, t.top + t.Height() * 0.62},
                title.empty() ? QStringLiteral("ANSWER SHEET") : QString::fromStdString(title), MarkInk,
                titleSize, Qt::AlignCenter, true);
    // The instruction fills the lower 38% of the title area, under the 62% given to the title.
    canvas.Text(
        {t.left, t.top + t.Height() * 0.62, t.right, t.bottom},
        QStringLiteral("Fill one box per question completely, in dark pen or pencil. Print at actual size "
                       "(100%)."),
        MarkInk, std::min(t.Height() * 0.28, 6.0));

    const CanvasArea& d = layout.details;
    // The details area is cut into six equal lines: 0 and 1 for the fields, 2 left empty, 3 and 4
    // for the examples, 5 for the closing notice.
    const double line = d.Height() / 6;
    const double textSize = std::min(line * 0.55, 7.0);
    const QColor ink = MarkInk;
    auto row = [&](int i) { return CanvasArea{d.left, d.top + line * i, d.right, d.top + line * (i + 1)}; };
    // A field is its label in the left 30% of its line, set on the bottom, and a rule from there
    // to the right edge 0.5 canvas units above the line's bottom.
    auto field = [&](int i, const QString& label) {
        const CanvasArea r = row(i);
        const double labelWidth = (d.right - d.left) * 0.3;
        canvas.Text({r.left, r.top, r.left + labelWidth, r.bottom}, label, ink, textSize,
                    Qt::AlignLeft | Qt::AlignBottom);
        canvas.Line(r.left + labelWidth, r.bottom - 0.5, r.right, r.bottom - 0.5, ink, 0.3);
    };
    field(0, QStringLiteral("Name"));
    field(1, QStringLiteral("Subject"));

    // Filling examples at the size of the answer boxes.
    const GridForm& a = layout.answer;
    const double bw = a.boxWidth, bh = a.boxHeight;
    // An example box has the answer boxes' size, starts at x and is centred vertically in its
    // line.
    auto exampleBox = [&](double x, const CanvasArea& r) {
        const double top = r.top + (r.Height() - bh) / 2;
        return CanvasArea{x, top, x + bw, top + bh};
    };
    // The examples start after a label column of 42% of the area, wider than the fields' 30%.
    const double labelWidth = (d.right - d.left) * 0.42;
    // Wrong examples stand 1.6 box widths apart, but at least 4 canvas units, so small boxes do
    // not crowd.
    const double gap = std::max(bw * 1.6, 4.0);
    {
        const CanvasArea r = row(3);
        canvas.Text({r.left, r.top, r.left + labelWidth, r.bottom}, QStringLiteral("Right:"), ink, textSize,
                    Qt::AlignLeft | Qt::AlignVCenter);
        const CanvasArea box = exampleBox(r.left + labelWidth, r);
        canvas.Fill(box, MarkInk);
    }
    {
        const CanvasArea r = row(4);
        canvas.Text({r.left, r.top, r.left + labelWidth, r.bottom}, QStringLiteral("Wrong:"), ink, textSize,
                    Qt::AlignLeft | Qt::AlignVCenter);
        double x = r.left + labelWidth;
        // A tick, a cross, a dot and a half-filled box.
        for (int kind = 0; kind < 4; ++kind, x += gap) {
            const CanvasArea box = exampleBox(x, r);
            canvas.Outline(box, DropOutRed, 0.35);
            const double w = 0.5;
            switch (kind) {
                case 0:
                    // The tick's long stroke ends 30% of a box width right of the box and 20% of
                    // its height above it, so it overruns the box.
                    canvas.Line(box.left, box.top + bh * 0.55, box.left + bw * 0.4, box.bottom, ink, w);
                    canvas.Line(box.left + bw * 0.4, box.bottom, box.right + bw * 0.3, box.top - bh * 0.2,
                                ink, w);
                    break;
                case 1:
                    canvas.Line(box.left, box.top, box.right, box.bottom, ink, w);
                    canvas.Line(box.right, box.top, box.left, box.bottom, ink, w);
                    break;
                case 2:
                    // The dot is the box less 30% of its width and 35% of its height on each side.
                    canvas.Fill(Inset(box, bw * 0.3, bh * 0.35), ink);
                    break;
                default:
                    // Only the lower half of the box is inked.
                    canvas.Fill({box.left, box.top + bh * 0.5, box.right, box.bottom}, ink);
                    break;
            }
        }
    }
    canvas.Text(row(5), QStringLiteral("Do not fold. Keep the black corner marks clean."), ink,
                textSize * 0.8, Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace

// The marks are drawn last, so nothing else is painted over them; save and restore give the caller
// back its own pen, font and hints.
void PaintForm(QPainter& painter, const FormLayout& layout, const FormFill& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    FormCanvas canvas(painter, layout);
    PaintDetails(canvas, layout, fill.title);
    PaintNumberGrid(canvas, layout, fill);
    PaintAnswerGrid(canvas, layout, fill);
    PaintMarks(canvas, layout.number);
    PaintMarks(canvas, layout.answer);
    painter.restore();
}

QImage RenderForm(const FormLayout& layout, const FormFill& fill) {
    QImage image(layout.paper.width, layout.paper.height, QImage::Format_RGB32);
    // The painting draws no background of its own, so the white page comes from this fill.
    image.fill(Qt::white);
    // Qt keeps resolution per metre: 300 dpi is 300 / 0.0254 = 11811.02, rounded to 11811.
    const int dotsPerMetre = static_cast<int>(std::lround(layout.paper.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    PaintForm(painter, layout, fill);
    // Ending the painter finishes every drawing before the picture is returned.
    painter.end();
    return image;
}

QByteArray EncodeJpeg(const QImage& image, int quality) {
    // The writer fills this array through the buffer; an empty array is returned when writing
    // fails.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return bytes;
}

std::optional<FormError> WriteForm(const FormLayout& layout, const FormFill& fill, const QString& path,
                                   int jpegQuality) {
    // The suffix is lowercased, so FORM.PDF and Sheet.JPG are accepted as well.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        QPdfWriter pdf(path);
        // The writer takes a whole number, so a fractional paper resolution is rounded here.
        pdf.setResolution(static_cast<int>(std::lround(layout.paper.dpi)));
        pdf.setCreator(QStringLiteral("marksheet-form"));
        pdf.setTitle(QStringLiteral("Answer sheet"));
        // The page is the picture's size at the paper's resolution: 2480 x 3508 pixels at 300 dpi
        // is about 8.27 x 11.69 inches; ExactMatch keeps that size instead of a nearby standard
        // one.
        const QSizeF pageInches(layout.paper.width / layout.paper.dpi,
                                layout.paper.height / layout.paper.dpi);
        pdf.setPageSize(QPageSize(pageInches, QPageSize::Inch, QString::fromStdString(layout.paper.name),
                                  QPageSize::ExactMatch));
        // Zero margins put the painter's origin at the page corner, with the whole paper drawable.
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        // A failed start becomes CannotWrite with the path and no detail.
        if (!painter.begin(&pdf))
            return FormError{
                .problem = FormProblem::CannotWrite, .subject = path.toStdString(), .detail = {}};
        // The device's units are dots at the writer's resolution; scale them to the paper's pixels
        // in case the resolution had to be rounded.
        const double sx = pdf.width() / static_cast<double>(layout.paper.width);
        // Both ratios are 1 when the resolution was already whole, so the drawing then lands
        // unscaled.
        const double sy = pdf.height() / static_cast<double>(layout.paper.height);
        painter.scale(sx, sy);
        PaintForm(painter, layout, fill);
        // A failed end means the file could not be completed, and that is reported as a write
        // failure.
        if (!painter.end())
            return FormError{.problem = FormProblem::CannotWrite,
                             .subject = path.toStdString(),
                             .detail = "the PDF could not be finished"};
        return std::nullopt;
    }
    // Only these three picture suffixes are written; any other suffix is UnknownFileFormat.
    const bool picture =
        suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");
    if (!picture)
        return FormError{
            .problem = FormProblem::UnknownFileFormat, .subject = path.toStdString(), .detail = {}};
    // The reader refuses larger pictures; they would also take gigabytes to draw.
    if (!PictureSizeAllowed(layout.paper.width, layout.paper.height))
        return FormError{
            .problem = FormProblem::PictureTooLarge,
            .subject = std::to_string(layout.paper.width) + " x " + std::to_string(layout.paper.height),
            .detail = "(16384 pixels a side, 100 million in all)"};
    // The picture is drawn only after the size check has passed.
    const QImage image = RenderForm(layout, fill);
    const bool png = suffix == QLatin1String("png");
    QImageWriter writer(path, png ? "png" : "jpeg");
    // Quality applies to JPEG alone; PNG output is written without it.
    if (!png) writer.setQuality(jpegQuality);
    if (!writer.write(image))
        return FormError{.problem = FormProblem::CannotWrite,
                         .subject = path.toStdString(),
                         .detail = writer.errorString().toStdString()};
    return std::nullopt;
}

}  // namespace marksheet
