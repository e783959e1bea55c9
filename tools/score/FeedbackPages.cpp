// A page for each student to take home, written with Qt's PDF writer.
#include "tools/score/FeedbackPages.h"

#include <QFont>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <fstream>
#include <string_view>
#include <unordered_map>

#include "base/Canvas.h"
#include "batch/CanvasImage.h"
#include "batch/PageSources.h"
#include "batch/ReadSheet.h"
#include "prepare/StraightView.h"

namespace marksheet {
namespace {

// Hands what the PDF writer writes on to the caller, piece by piece, so that the pages go straight
// into their file.
class DeliveringDevice : public QIODevice {
public:
    // The device keeps only a reference to `deliver`, so that function must outlive it;
    // FeedbackPdf passes its own parameter, which lives for the whole call.
    explicit DeliveringDevice(const std::function<bool(std::string_view)>& deliver) : deliver(deliver) {}
    bool Failed() const { return failed; }

protected:
    // The device is opened write-only, so any read is refused with -1.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        // Once one delivery has failed, every later write fails at once without calling `deliver`
        // again, so the caller never receives bytes after a gap; the -1 tells the PDF writer that
        // the write failed.
        if (failed || !deliver(std::string_view(data, static_cast<std::size_t>(size)))) {
            failed = true;
            return -1;
        }
        return size;
    }

private:
    const std::function<bool(std::string_view)>& deliver;
    bool failed = false;
};

// Page coordinates are dots at this resolution, and Mm converts millimetres into them.
constexpr int Resolution = 300;  // dots per inch of the page's coordinates
constexpr int QuestionsPerColumn = 25;

// Rounds to the nearest dot: Mm(18) = 18 * 300 / 25.4 = 212.6, plus 0.5 truncates to 213.
int Mm(double millimetres) {
    return static_cast<int>(millimetres * Resolution / 25.4 + 0.5);
}

// Built from pointer and length, so a view that is not null-terminated is read only within its
// size.
QString Text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QFont Font(double points, bool bold = false) {
    QFont font(QStringLiteral("sans-serif"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Draws one student's page top to bottom with `y` as a running cursor: each heading line moves it
// down, and the question table starts below whichever is lower, the heading or the picture.
void DrawPage(QPainter& painter, const FeedbackContent& c, const SheetResult& record,
              const SheetScore& score) {
    const int left = Mm(18), width = Mm(174);
    int y = Mm(16);
    // The heading's lines, left of the picture: a long title or name wraps rather than being cut.
    auto line = [&](const QString& text, const QFont& font, int height) {
        painter.setFont(font);
        const QRect box(left, y, Mm(112), Mm(40));
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        const QRect used = painter.boundingRect(box, flags, text);
        painter.drawText(
            QRect(left, y + std::max(0, (height - used.height()) / 2), box.width(), used.height()), flags,
            text);
        y += std::max(height, used.height());
    };
    line(c.title.empty() ? QStringLiteral("Test results") : Text(c.title), Font(17, true), Mm(10));
    y += Mm(3);
    // With no roster, or a number the roster lacks, the name line shows a placeholder.
    const RosterEntry* student = c.roster ? c.roster->Find(record.number) : nullptr;
    line(student ? Text(student->name) : QStringLiteral("(no name on the roster)"), Font(14, true), Mm(8));
    line(QStringLiteral("Number ") + Text(record.number), Font(11), Mm(6.5));
    y += Mm(3);
    line(QStringLiteral("Score ") + Text(FormatPoints(score.score)) + '/' +
             Text(FormatPoints(score.maxScore)) + QStringLiteral("  (") +
             Text(FormatFixed(score.percent, 1)) + QStringLiteral("%)"),
         Font(15, true), Mm(9));
    // The mean is shown only with more than one scored sheet, and the maxScore test also keeps the
    // percentage from dividing by zero.
    if (c.statistics && c.statistics->sheets > 1 && c.statistics->maxScore > 0)
        line(QStringLiteral("Class mean ") + Text(FormatFixed(c.statistics->mean, 2)) + '/' +
                 Text(FormatPoints(c.statistics->maxScore)) + QStringLiteral("  (") +
                 Text(FormatFixed(100 * c.statistics->mean / c.statistics->maxScore, 1)) +
                 QStringLiteral("%, ") + QString::number(c.statistics->sheets) + QStringLiteral(" sheets)"),
             Font(10), Mm(6));

    // The sheet as it was read, top right.
    const QRect pictureBox(left + width - Mm(56), Mm(16), Mm(56), Mm(70));
    // An empty `sheetPicture` function is not called; a null image leaves the page without picture
    // or frame.
    if (const QImage picture = c.sheetPicture ? c.sheetPicture(record) : QImage(); !picture.isNull()) {
        // The picture keeps its proportions, fills the box as far as they allow, and is anchored
        // at the box's top-left corner.
        const QSize fitted = picture.size().scaled(pictureBox.size(), Qt::KeepAspectRatio);
        const QRect target(pictureBox.topLeft(), fitted);
        painter.drawImage(target, picture);
        painter.setPen(QPen(Qt::gray, Mm(0.2)));
        painter.drawRect(target);
        painter.setPen(Qt::black);
    }

    // Every scored question: the answer given, the key, right or wrong; in columns of 25.
    std::vector<std::size_t> questions;
    for (std::size_t q = 0; q < c.key.items.size(); ++q)
        if (c.key.items[q].kind != KeyItem::Kind::NotScored) questions.push_back(q);
    const int top = std::max(y + Mm(8), pictureBox.bottom() + Mm(8)), rowHeight = Mm(6.2);
    const int columnWidth = width / 4;
    const int cells[] = {0, Mm(9), Mm(19), Mm(28)};  // question, answer, key, right or wrong
    for (std::size_t n = 0; n < questions.size(); ++n) {
        // For example, the 31st scored question (n = 30) goes to column 1, row 5.
        const std::size_t column = n / QuestionsPerColumn, row = n % QuestionsPerColumn;
        const int x = left + static_cast<int>(column) * columnWidth;
        // Row 0 sits one row below `top`, because the column headings take the row at `top`.
        const int rowTop = top + rowHeight * static_cast<int>(row + 1);
        if (row == 0) {
            painter.setFont(Font(8, true));
            // When the key is hidden, its heading is blank like its cells.
            const char* heads[] = {"Q", "Yours", c.showKey ? "Key" : "", ""};
            for (int k = 0; k < 4; ++k)
                painter.drawText(QRect(x + cells[k], top, Mm(10), rowHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(heads[k]));
        }
        const std::size_t q = questions[n];
        // Any mark other than Right is labelled "wrong", but only Wrong rows get the pink band and
        // the bold label.
        const QuestionMark mark = QuestionMarkOf(c.key, record, q);
        // A zero in the record means no answer, shown as "-".
        const char given = record.questions[q];
        if (mark == QuestionMark::Wrong)
            painter.fillRect(QRect(x - Mm(1), rowTop, columnWidth - Mm(3), rowHeight),
                             QColor(0xFB, 0xE3, 0xE3));
        const QString texts[] = {
            QString::number(q + 1), given ? QString(QChar::fromLatin1(given)) : QStringLiteral("-"),
            c.showKey ? Text(KeyItemText(c.key.items[q])) : QString(),
            mark == QuestionMark::Right ? QStringLiteral("right") : QStringLiteral("wrong")};
        for (int k = 0; k < 4; ++k) {
            painter.setFont(Font(9.5, k == 3 && mark == QuestionMark::Wrong));
            painter.drawText(QRect(x + cells[k], rowTop, Mm(13), rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             texts[k]);
        }
    }
    painter.setFont(Font(7));
    painter.setPen(Qt::darkGray);
    // The footnote sits 14 mm above the bottom of the 297 mm A4 page.
    painter.drawText(QRect(left, Mm(297 - 14), width, Mm(5)), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Yours '-': no answer given."));
    painter.setPen(Qt::black);
}

// The roster's students who have no page: their names, a line each, to follow up.
void DrawWithoutSheet(QPainter& painter, const FeedbackContent& c,
                      const std::vector<const RosterEntry*>& students) {
    // Everything is drawn on a single page: the list stops near the bottom with a pointer to the
    // report.
    const int left = Mm(18);
    int y = Mm(16);
    painter.setFont(Font(17, true));
    painter.drawText(QRect(left, y, Mm(174), Mm(10)), Qt::AlignLeft | Qt::AlignVCenter,
                     c.title.empty() ? QStringLiteral("Test results") : Text(c.title));
    y += Mm(13);
    painter.setFont(Font(13, true));
    painter.drawText(QRect(left, y, Mm(174), Mm(8)), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("On the roster, without a scored sheet"));
    y += Mm(11);
    painter.setFont(Font(10));
    for (const RosterEntry* student : students) {
        // The first student whose line would fall below 277 mm is replaced by the "and more" line,
        // and the loop ends.
        if (y > Mm(297 - 20)) {
            painter.drawText(QRect(left, y, Mm(174), Mm(6)), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("... and more: see the report"));
            break;
        }
        painter.drawText(QRect(left, y, Mm(174), Mm(6)), Qt::AlignLeft | Qt::AlignVCenter,
                         Text(student->name) + QStringLiteral(" (") + Text(student->number) + ')');
        y += Mm(6);
    }
}

}  // namespace

// Walks the roster in its order, taking the scored records with each number, then adds the scored
// records left over; unscored records never get a page.
FeedbackOrder OrderFeedback(const FeedbackContent& c) {
    FeedbackOrder order;
    std::vector<bool> placed(c.records.size(), false);
    if (c.roster) {
        // Keys view the records' own number strings, which stay alive for this call; each number's
        // indexes are kept in record order.
        std::unordered_map<std::string_view, std::vector<std::size_t>> byNumber;
        for (std::size_t i = 0; i < c.records.size(); ++i)
            if (c.scores[i].scored) byNumber[c.records[i].number].push_back(i);
        for (const RosterEntry& student : c.roster->entries) {
            const auto found = byNumber.find(student.number);
            // An empty list also occurs for a number's second roster line, after the first line
            // took and cleared its sheets, so that line is listed as without a sheet.
            if (found == byNumber.end() || found->second.empty()) {
                order.withoutSheet.push_back(&student);
                continue;
            }
            // Several sheets with one number all follow that student, in record order.
            for (std::size_t i : found->second) {
                order.pages.push_back(i);
                placed[i] = true;
            }
            found->second.clear();  // a number twice on the roster gives its sheets one page each
        }
    }
    // Scored records that no roster line took, or every scored record when there is no roster,
    // follow in record order.
    for (std::size_t i = 0; i < c.records.size(); ++i)
        if (c.scores[i].scored && !placed[i]) order.pages.push_back(i);
    return order;
}

// The inner block ends the writer's life before the device is closed and its failure is read.
bool FeedbackPdf(const FeedbackContent& c, const std::function<bool(std::string_view)>& deliver) {
    DeliveringDevice device(deliver);
    if (!device.open(QIODevice::WriteOnly)) return false;
    {
        QPdfWriter writer(&device);
        writer.setResolution(Resolution);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        writer.setTitle(c.title.empty() ? QStringLiteral("Test results") : Text(c.title));
        writer.setCreator(QStringLiteral("marksheet-score"));
        QPainter painter;
        bool first = true;
        // The painter's begin opens the first page and newPage opens each later one; both report
        // failure as false.
        const auto nextPage = [&] {
            if (!first) return writer.newPage();
            first = false;
            return painter.begin(&writer);
        };
        const FeedbackOrder order = OrderFeedback(c);
        for (std::size_t i : order.pages) {
            if (!nextPage()) return false;
            DrawPage(painter, c, c.records[i], c.scores[i]);
            // Checked after each page, so a failed delivery stops the drawing of further pages.
            if (device.Failed()) return false;
        }
        // The page of roster students without a sheet always comes last.
        if (!order.withoutSheet.empty()) {
            if (!nextPage()) return false;
            DrawWithoutSheet(painter, c, order.withoutSheet);
        }
        // No page scored: the PDF still has one page, saying so, so that it is a document.
        if (first) {
            if (!painter.begin(&writer)) return false;
            painter.setFont(Font(14));
            painter.drawText(QRect(Mm(18), Mm(20), Mm(170), Mm(10)), Qt::AlignLeft,
                             QStringLiteral("No sheet was scored."));
        }
        // Ending the painter finishes the document; a failure there is returned as false.
        if (!painter.end()) return false;
    }
    device.close();
    // A delivery that fails during the painter's end or the device's close still makes the result
    // false.
    return !device.Failed();
}

QImage ReadSheetAgain(const SheetResult& record) {
    std::vector<CanvasColour> canvas;
    StraightView view;
    // The sheet is read again with the preparation the record shows: Always when it holds a
    // prepared result, else Never.
    const PrepareMode mode = record.prepared.has_value() ? PrepareMode::Always : PrepareMode::Never;
    SheetResult result;
    if (record.page) {
        // "scan.pdf#page=3": the page of a PDF or TIFF.
        const std::string suffix = "#page=" + std::to_string(static_cast<long long>(*record.page));
        if (!record.file.ends_with(suffix)) return {};
        const std::string path = record.file.substr(0, record.file.size() - suffix.size());
        std::uint8_t first[8] = {};
        std::ifstream in(path, std::ios::binary);
        // Only the first 8 bytes are needed to tell the format; a shorter or unreadable file
        // passes only the bytes actually read (gcount).
        in.read(reinterpret_cast<char*>(first), sizeof first);
        const PagedFormat format =
            DetectPagedFormat(std::span<const std::uint8_t>(first, static_cast<std::size_t>(in.gcount())));
        if (format == PagedFormat::None) return {};
        const SheetPage page{
            .name = record.file, .path = path, .format = format, .page = static_cast<int>(*record.page)};
        result = ReadSheet(page, {.prepare = mode, .annotated = &canvas, .straightView = &view});
    } else {
        result =
            ReadSheet(SheetFile{record.file}, {.prepare = mode, .annotated = &canvas, .straightView = &view});
    }
    // A failed reading, or a canvas of the wrong size, gives a null image rather than a partial
    // picture.
    if (result.status != SheetStatus::Ok ||
        canvas.size() != static_cast<std::size_t>(CanvasWidth) * CanvasHeight)
        return {};
    // The candidate's own page with the reading's marks over it.
    return SheetAsRead(canvas, &view);
}

}  // namespace marksheet
