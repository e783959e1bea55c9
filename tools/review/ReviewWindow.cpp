// The review window: list, picture and reading, corrected from the keyboard.
#include "tools/review/ReviewWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <filesystem>

#include "base/Canvas.h"
#include "tools/review/Roster.h"

namespace marksheet {
namespace {

// Pictures kept loaded: the shown sheet, the one Enter goes to next, and a few visited. A scan at
// 300 dpi holds 35 MB at its own resolution, so few are kept.
constexpr std::size_t CachedPictures = 4;
// From this many screen pixels per canvas pixel on, the scan itself shows more than the canvas.
constexpr double ScanZoom = 1.8;

const QColor FlagColour(255, 170, 0);
const QColor CorrectedColour(0, 140, 60);
const QColor DecisionColour(30, 90, 230);
const QColor FocusColour(200, 0, 160);

bool Located(const RegionGrid& grid) {
    return grid.columnWidth > 0 && grid.rowHeight > 0;
}

QRectF BoxRect(const RegionGrid& grid, int column, int row, int columns = 1, int rows = 1) {
    const CanvasPoint origin = CellOrigin(grid, column, row);
    return QRectF(origin.x, origin.y, grid.columnWidth * columns, grid.rowHeight * rows);
}

// A question's column of boxes: its number cell and the five options.
QRectF QuestionRect(const RegionGrid& answerGrid, int question) {
    return BoxRect(answerGrid, AnswerGridColumn(question), AnswerGridRow(question, 1), 1, AnswerOptionRows);
}
QRectF AnswerBox(const RegionGrid& answerGrid, int question, char letter) {
    return BoxRect(answerGrid, AnswerGridColumn(question), AnswerGridRow(question, 2 + (letter - 'A')));
}
QRectF NumberColumnRect(const RegionGrid& numberGrid, int column) {
    return BoxRect(numberGrid, column, 1, 1, NumberRows);
}

QString LetterText(char letter) {
    return letter ? QString(QChar(letter)) : QStringLiteral("·");
}

bool IsNumber(const std::string& number) {
    return number.size() == static_cast<std::size_t>(NumberColumns) &&
           number.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// --- start ------------------------------------------------------------------------------------

std::variant<ReviewStart, std::string> StartReview(const std::vector<std::string>& results,
                                                   const std::string& corrections, const std::string& roster,
                                                   std::vector<std::string>& notes) {
    if (corrections.empty() && !results.empty() && results.front() == "-")
        return std::string(
            "the results come from standard input: name the corrections file with --corrections");
    auto read = ReadAllResults(results, notes);
    if (const auto* error = std::get_if<RecordError>(&read)) return error->message;
    std::set<std::string> known;
    if (!roster.empty()) {
        auto numbers = ReadRosterNumbers(roster);
        if (const auto* error = std::get_if<std::string>(&numbers)) return *error;
        known = std::move(std::get<std::set<std::string>>(numbers));
    }
    ReviewStart start;
    std::error_code ignored;
    start.sheets = std::make_unique<ReviewSheets>(std::move(std::get<std::vector<ReadingRecord>>(read)),
                                                  std::move(known));
    if (results.front() != "-")
        start.sheets->scanFolder = std::filesystem::absolute(results.front()).parent_path().string();
    start.correctionsPath = corrections.empty() ? DefaultCorrectionsPath(results.front()) : corrections;
    for (const std::string& result : results)
        if (result != "-" &&
            std::filesystem::weakly_canonical(std::filesystem::absolute(result, ignored), ignored) ==
                std::filesystem::weakly_canonical(std::filesystem::absolute(start.correctionsPath, ignored),
                                                  ignored))
            return "'" + start.correctionsPath +
                   "' is one of the results: corrections would be appended to it";
    if (std::filesystem::exists(start.correctionsPath, ignored)) {
        auto made = ReadCorrections(start.correctionsPath);
        // A bad line is left for a person to mend: appending after it would only bury it.
        if (const auto* error = std::get_if<std::string>(&made)) return *error;
        const CorrectionsRead& file = std::get<CorrectionsRead>(made);
        notes.insert(notes.end(), file.notes.begin(), file.notes.end());
        for (std::size_t n : start.sheets->Replay(file.corrections))
            notes.push_back(start.correctionsPath + ":" + std::to_string(file.lines[n]) + ": no sheet " +
                            SheetName(KeyOf(file.corrections[n])) + " in the results: left as it is");
    }
    if (const std::string reason = start.sheets->OpenCorrections(start.correctionsPath); !reason.empty())
        return "cannot write the corrections to '" + start.correctionsPath + "': " + reason;
    return start;
}

// --- the list ---------------------------------------------------------------------------------

SheetListModel::SheetListModel(const ReviewSheets& reviewSheets, QObject* parent)
    : QAbstractListModel(parent), sheets(reviewSheets) {}

int SheetListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order.size());
}

QVariant SheetListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(order.size())) return {};
    const std::size_t sheet = order[static_cast<std::size_t>(index.row())];
    const ReadingRecord& record = sheets.Current(sheet);
    if (role == Qt::DisplayRole) {
        QString text = QString::fromStdString(record.file);
        if (sheets.NeedsLook(sheet))
            text = QStringLiteral("● ") + text + QStringLiteral("  — ") +
                   QString::fromStdString(sheets.Reasons(sheet));
        else if (sheets.Reviewed(sheet))
            text = QStringLiteral("✓ ") + text;
        else
            text = QStringLiteral("   ") + text;
        if (sheets.Corrected(sheet)) text += QStringLiteral("  (corrected)");
        return text;
    }
    if (role == Qt::ForegroundRole && sheets.NeedsLook(sheet)) return QColor(160, 70, 0);
    return {};
}

void SheetListModel::Refresh(SheetFilter filter) {
    beginResetModel();
    order = sheets.Order(filter);
    endResetModel();
}

std::optional<int> SheetListModel::RowOf(std::size_t sheet) const {
    const auto found = std::find(order.begin(), order.end(), sheet);
    if (found == order.end()) return std::nullopt;
    return static_cast<int>(found - order.begin());
}

// --- the picture ------------------------------------------------------------------------------

SheetPicture::SheetPicture(QWidget* parent) : QWidget(parent) {
    setMinimumSize(300, 360);
    setMouseTracking(false);
    setFocusPolicy(Qt::NoFocus);
}

void SheetPicture::Show(const LoadedSheet* sheet, const ScanPicture* picture, const ReadingRecord* read,
                        const ReadingRecord* now, const FlaggedPlaces& places, ReadingField focused) {
    const bool newSheet = sheet != loaded || read != asRead;
    loaded = sheet, scan = picture, asRead = read, current = now, flagged = places, focus = focused;
    if (newSheet && loaded && !loaded->canvas.isNull() && Located(loaded->answerGrid)) {
        // The first flagged place, else the focused field, is brought into view.
        QRectF target;
        if (!flagged.questions.empty())
            target = QuestionRect(loaded->answerGrid, *flagged.questions.begin());
        else if (!flagged.numberColumns.empty() && Located(loaded->numberGrid))
            target = NumberColumnRect(loaded->numberGrid, *flagged.numberColumns.begin());
        if (!target.isNull()) BringIntoView(target);
    }
    update();
}

double SheetPicture::FitScale() const {
    return std::min(width() / double(CanvasWidth), height() / double(CanvasHeight));
}

QTransform SheetPicture::CanvasToWidget() const {
    const double s = scale > 0 ? scale : FitScale();
    QPointF at = offset;
    if (scale <= 0) at = QPointF((width() - CanvasWidth * s) / 2, (height() - CanvasHeight * s) / 2);
    return QTransform(s, 0, 0, s, at.x(), at.y());
}

void SheetPicture::BringIntoView(const QRectF& canvasRect) {
    if (scale <= 0) return;  // the whole page is in view
    const QRectF onWidget = CanvasToWidget().mapRect(canvasRect);
    if (rect().contains(onWidget.toAlignedRect())) return;
    offset += QPointF(width() / 2.0, height() / 2.0) - onWidget.center();
}

void SheetPicture::Zoom(double factor) {
    if (factor <= 0) {
        scale = 0;
    } else {
        const QTransform before = CanvasToWidget();
        const QPointF centre(width() / 2.0, height() / 2.0);
        const QPointF canvasCentre = before.inverted().map(centre);
        scale = std::clamp(before.m11() * factor, 0.5, 12.0);
        offset = centre - canvasCentre * scale;
    }
    update();
}

bool SheetPicture::ShowsScan() const {
    return loaded && !loaded->canvas.isNull() && scan && !scan->picture.isNull() &&
           CanvasToWidget().m11() >= ScanZoom;
}

std::optional<QPoint> SheetPicture::AnswerBoxPoint(int question, char letter) const {
    if (!loaded || loaded->canvas.isNull() || !Located(loaded->answerGrid)) return std::nullopt;
    return CanvasToWidget().map(AnswerBox(loaded->answerGrid, question, letter).center()).toPoint();
}

void SheetPicture::resizeEvent(QResizeEvent*) {
    update();
}

void SheetPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(90, 90, 90));
    painter.setTransform(CanvasToWidget());
    const QRectF page(0, 0, CanvasWidth, CanvasHeight);
    if (!loaded || loaded->canvas.isNull()) {
        painter.fillRect(page, Qt::white);
        painter.resetTransform();
        painter.setPen(Qt::black);
        painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                         loaded ? tr("No picture: the scan cannot be read now.") : tr("Reading the scan…"));
        return;
    }
    painter.drawImage(page, loaded->canvas);
    const RegionGrid& answers = loaded->answerGrid;
    const RegionGrid& numbers = loaded->numberGrid;
    const double pen = 1.5 / std::max(0.5, painter.transform().m11());
    if (ShowsScan()) {
        // Close up, the scan at its own resolution, the grids the readers located drawn over it.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(scan->place, scan->picture);
        painter.setPen(QPen(QColor(0, 170, 0, 160), pen / 1.5));
        const auto lines = [&](const RegionGrid& grid, int columns, int rows) {
            if (!Located(grid)) return;
            for (int c = 0; c <= columns; ++c) {
                const double x = grid.left + c * grid.columnWidth;
                painter.drawLine(QLineF(x, grid.top, x, grid.top + rows * grid.rowHeight));
            }
            for (int r = 0; r <= rows; ++r) {
                const double y = grid.top + r * grid.rowHeight;
                painter.drawLine(QLineF(grid.left, y, grid.left + columns * grid.columnWidth, y));
            }
        };
        lines(numbers, NumberColumns, NumberRows);
        lines(answers, AnswerColumns, AnswerRows);
    }
    if (!current || !asRead) return;
    painter.setRenderHint(QPainter::Antialiasing);
    // Flagged places, under everything else.
    QColor flagFill = FlagColour;
    flagFill.setAlpha(70);
    if (Located(answers))
        for (int q : flagged.questions) {
            painter.fillRect(QuestionRect(answers, q), flagFill);
            painter.setPen(QPen(FlagColour, pen * 1.5));
            painter.drawRect(QuestionRect(answers, q));
        }
    if (Located(numbers))
        for (int c : flagged.numberColumns) {
            painter.fillRect(NumberColumnRect(numbers, c), flagFill);
            painter.setPen(QPen(FlagColour, pen * 1.5));
            painter.drawRect(NumberColumnRect(numbers, c));
        }
    painter.setBrush(Qt::NoBrush);
    // Each question's decision: the box taken, blue as read, green where a person corrected it; the
    // box the reader took before the correction dashed red.
    if (Located(answers))
        for (int q = 1; q <= QuestionCount; ++q) {
            const char now = current->questions[static_cast<std::size_t>(q - 1)];
            const char read = asRead->questions[static_cast<std::size_t>(q - 1)];
            if (now) {
                painter.setPen(QPen(now == read ? DecisionColour : CorrectedColour, pen));
                painter.drawRect(AnswerBox(answers, q, now));
            }
            if (read && read != now) {
                painter.setPen(QPen(Qt::red, pen, Qt::DashLine));
                painter.drawRect(AnswerBox(answers, q, read));
            }
        }
    if (Located(numbers) && IsNumber(current->number))
        for (int c = 1; c <= NumberColumns; ++c) {
            const int digit = current->number[static_cast<std::size_t>(c - 1)] - '0';
            const bool same = asRead->number == current->number;
            painter.setPen(QPen(same ? DecisionColour : CorrectedColour, pen));
            painter.drawRect(BoxRect(numbers, c, digit + 1));
        }
    // The field the keyboard is on.
    painter.setPen(QPen(FocusColour, pen, Qt::DotLine));
    if (focus.kind == ReadingField::Kind::Question && Located(answers))
        painter.drawRect(QuestionRect(answers, focus.index).adjusted(-1, -1, 1, 1));
    else if (focus.kind == ReadingField::Kind::NumberDigit && Located(numbers))
        painter.drawRect(NumberColumnRect(numbers, focus.index).adjusted(-1, -1, 1, 1));
}

void SheetPicture::wheelEvent(QWheelEvent* event) {
    const QTransform before = CanvasToWidget();
    const QPointF at = event->position();
    const QPointF canvasAt = before.inverted().map(at);
    const double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    scale = std::clamp(before.m11() * factor, 0.5, 12.0);
    offset = at - canvasAt * scale;  // the point under the cursor stays under it
    update();
}

void SheetPicture::mousePressEvent(QMouseEvent* event) {
    pressAt = event->pos();
    offsetAtPress = scale > 0 ? offset : CanvasToWidget().map(QPointF(0, 0));
    dragging = false;
}

void SheetPicture::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) return;
    if (!dragging && (event->pos() - pressAt).manhattanLength() < QApplication::startDragDistance()) return;
    if (scale <= 0) scale = FitScale();
    dragging = true;
    offset = offsetAtPress + QPointF(event->pos() - pressAt);
    update();
}

void SheetPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging || event->button() != Qt::LeftButton || !loaded || loaded->canvas.isNull() ||
        !Located(loaded->answerGrid))
        return;
    const QPointF at = CanvasToWidget().inverted().map(QPointF(event->pos()));
    for (int q = 1; q <= QuestionCount; ++q)
        for (char letter = 'A'; letter <= 'E'; ++letter)
            if (AnswerBox(loaded->answerGrid, q, letter).contains(at)) {
                emit answerClicked(q, letter);
                return;
            }
}

// --- the reading ------------------------------------------------------------------------------

namespace {
constexpr int CellWidth = 24, CellHeight = 21, LabelWidth = 58, Margin = 8;
constexpr int AnswerTop = Margin + CellHeight * 2 + 6;
}  // namespace

ReadingPanel::ReadingPanel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(sizeHint());
}

QSize ReadingPanel::sizeHint() const {
    return QSize(LabelWidth + CellWidth * NumberColumns + 2 * Margin,
                 AnswerTop + CellHeight * AnswerBlockCount + Margin + 40);
}

void ReadingPanel::Show(const ReadingRecord* read, const ReadingRecord* now, const FlaggedPlaces& places) {
    const bool newSheet = read != asRead;
    asRead = read, current = now, flagged = places;
    if (!current) return update();
    // The digits being typed stay until the number itself changes (written, or another sheet).
    if (newSheet || current->number != numberShown)
        numberDraft = IsNumber(current->number) ? current->number : std::string(NumberColumns, '_');
    numberShown = current->number;
    if (newSheet) {
        // The keyboard starts on the first flagged field.
        if (!flagged.numberColumns.empty())
            focus = {.kind = ReadingField::Kind::NumberDigit, .index = *flagged.numberColumns.begin()};
        else if (!flagged.questions.empty())
            focus = {.kind = ReadingField::Kind::Question, .index = *flagged.questions.begin()};
        else
            focus = {.kind = ReadingField::Kind::Question, .index = 1};
    }
    update();
}

void ReadingPanel::SetFocusField(ReadingField field) {
    focus = field;
    emit focusChanged();
    update();
}

QRect ReadingPanel::FieldRect(ReadingField field) const {
    if (field.kind == ReadingField::Kind::NumberDigit)
        return QRect(Margin + LabelWidth + (field.index - 1) * CellWidth, Margin + CellHeight, CellWidth,
                     CellHeight);
    const int row = (field.index - 1) / QuestionsPerBlock, column = (field.index - 1) % QuestionsPerBlock;
    return QRect(Margin + LabelWidth + column * CellWidth, AnswerTop + row * CellHeight, CellWidth,
                 CellHeight);
}

void ReadingPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    if (!current || !asRead) return;
    const auto cell = [&](ReadingField field, const QString& text, bool isFlagged, bool isCorrected) {
        const QRect box = FieldRect(field);
        if (isFlagged) painter.fillRect(box.adjusted(1, 1, -1, -1), QColor(255, 215, 140));
        painter.setPen(QColor(200, 200, 200));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        QFont font = painter.font();
        font.setBold(isCorrected);
        painter.setFont(font);
        painter.setPen(isCorrected ? CorrectedColour : palette().text().color());
        painter.drawText(box, Qt::AlignCenter, text);
        if (field == focus && hasFocus()) {
            painter.setPen(QPen(FocusColour, 2));
            painter.drawRect(box.adjusted(1, 1, -2, -2));
        }
    };
    painter.setPen(palette().text().color());
    painter.drawText(QRect(Margin, Margin, 300, CellHeight), Qt::AlignVCenter, tr("Candidate number"));
    for (int c = 1; c <= NumberColumns; ++c) {
        const char digit = numberDraft[static_cast<std::size_t>(c - 1)];
        const bool corrected = IsNumber(current->number) && asRead->number != current->number &&
                               asRead->number.size() >= static_cast<std::size_t>(c) &&
                               asRead->number[static_cast<std::size_t>(c - 1)] != digit;
        cell({.kind = ReadingField::Kind::NumberDigit, .index = c},
             digit == '_' ? QStringLiteral("_") : QString(QChar(digit)), flagged.numberColumns.contains(c),
             corrected || (asRead->number.empty() && digit != '_'));
    }
    for (int block = 1; block <= AnswerBlockCount; ++block) {
        const int first = (block - 1) * QuestionsPerBlock + 1;
        painter.setPen(palette().text().color());
        painter.setFont(QFont(painter.font().family(), painter.font().pointSize()));
        painter.drawText(QRect(Margin, AnswerTop + (block - 1) * CellHeight, LabelWidth - 4, CellHeight),
                         Qt::AlignVCenter | Qt::AlignRight,
                         QStringLiteral("%1–%2").arg(first).arg(first + QuestionsPerBlock - 1));
        for (int q = first; q < first + QuestionsPerBlock; ++q) {
            const char now = current->questions[static_cast<std::size_t>(q - 1)];
            const char read = asRead->questions[static_cast<std::size_t>(q - 1)];
            cell({.kind = ReadingField::Kind::Question, .index = q}, LetterText(now),
                 flagged.questions.contains(q), now != read);
        }
    }
    painter.setPen(palette().placeholderText().color());
    painter.drawText(QRect(Margin, AnswerTop + AnswerBlockCount * CellHeight + 4, width() - 2 * Margin, 36),
                     Qt::TextWordWrap, tr("A–E or a digit sets, Del blanks, Enter: reviewed, next"));
}

void ReadingPanel::CommitNumber() {
    if (!current || numberDraft.find('_') != std::string::npos || numberDraft == current->number) return;
    emit numberTyped(QString::fromStdString(numberDraft));
}

void ReadingPanel::Move(int steps) {
    // Leaving the number writes it: one correction for the number, not one per digit typed.
    const bool leavesNumber = focus.kind == ReadingField::Kind::NumberDigit &&
                              (steps > 0 ? focus.index + steps > NumberColumns : focus.index + steps < 1);
    if (leavesNumber) CommitNumber();
    // One run of fields: the nine digits, then questions 1 to 100.
    int at =
        focus.kind == ReadingField::Kind::NumberDigit ? focus.index - 1 : NumberColumns + focus.index - 1;
    at = std::clamp(at + steps, 0, NumberColumns + QuestionCount - 1);
    SetFocusField(at < NumberColumns
                      ? ReadingField{.kind = ReadingField::Kind::NumberDigit, .index = at + 1}
                      : ReadingField{.kind = ReadingField::Kind::Question, .index = at - NumberColumns + 1});
}

void ReadingPanel::keyPressEvent(QKeyEvent* event) {
    if (!current) return QWidget::keyPressEvent(event);
    const int key = event->key();
    const bool onQuestion = focus.kind == ReadingField::Kind::Question;
    switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Right:
            return Move(1);
        case Qt::Key_Backtab:
        case Qt::Key_Left:
            return Move(-1);
        // The answers stand five to a row, a block each.
        case Qt::Key_Down:
            return Move(onQuestion ? QuestionsPerBlock : 1);
        case Qt::Key_Up:
            return Move(onQuestion && focus.index > QuestionsPerBlock ? -QuestionsPerBlock : -1);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CommitNumber();
            emit reviewed();
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
        case Qt::Key_Space:
            if (onQuestion) {
                emit answerTyped(focus.index, 0);
                Move(1);
            } else {
                numberDraft[static_cast<std::size_t>(focus.index - 1)] = '_';
                update();
            }
            return;
        default:
            break;
    }
    const QString text = event->text().toUpper();
    if (text.size() == 1) {
        const QChar c = text[0];
        if (onQuestion && c >= u'A' && c <= u'E') {
            emit answerTyped(focus.index, static_cast<char>(c.unicode()));
            Move(1);
            return;
        }
        if (!onQuestion && c >= u'0' && c <= u'9') {
            numberDraft[static_cast<std::size_t>(focus.index - 1)] = static_cast<char>(c.unicode());
            // The number is written once whole, on its last digit or when the keyboard leaves it.
            if (focus.index < NumberColumns)
                Move(1);
            else
                CommitNumber();
            update();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void ReadingPanel::mousePressEvent(QMouseEvent* event) {
    setFocus();
    for (int c = 1; c <= NumberColumns; ++c)
        if (FieldRect({.kind = ReadingField::Kind::NumberDigit, .index = c}).contains(event->pos()))
            return SetFocusField({.kind = ReadingField::Kind::NumberDigit, .index = c});
    for (int q = 1; q <= QuestionCount; ++q)
        if (FieldRect({.kind = ReadingField::Kind::Question, .index = q}).contains(event->pos()))
            return SetFocusField({.kind = ReadingField::Kind::Question, .index = q});
}

// --- the window -------------------------------------------------------------------------------

ReviewWindow::ReviewWindow(ReviewSheets& reviewSheets, QWidget* parent)
    : QMainWindow(parent), sheets(reviewSheets) {
    setWindowTitle(tr("Marksheet review"));
    loaders.setMaxThreadCount(2);

    auto* listSide = new QWidget;
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(4, 4, 4, 4);
    filter = new QComboBox;
    filter->addItems({tr("All sheets"), tr("Needing a look"), tr("Corrected or reviewed")});
    remaining = new QLabel;
    model = new SheetListModel(sheets, this);
    list = new QListView;
    list->setModel(model);
    list->setUniformItemSizes(true);  // 10,000 rows lay out without measuring each
    list->setFocusPolicy(Qt::ClickFocus);
    listLayout->addWidget(filter);
    listLayout->addWidget(remaining);
    listLayout->addWidget(list);

    auto* middle = new QWidget;
    auto* middleLayout = new QVBoxLayout(middle);
    middleLayout->setContentsMargins(4, 4, 4, 4);
    heading = new QLabel;
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    note = new QLabel;
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("background: #fff3cd; color: #6b4a00; padding: 4px;"));
    note->hide();
    picture = new SheetPicture;
    middleLayout->addWidget(heading);
    middleLayout->addWidget(note);
    middleLayout->addWidget(picture, 1);

    reading = new ReadingPanel;

    auto* splitter = new QSplitter;
    splitter->addWidget(listSide);
    splitter->addWidget(middle);
    splitter->addWidget(reading);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setStretchFactor(2, 0);
    setCentralWidget(splitter);
    resize(1200, 760);

    connect(filter, &QComboBox::currentIndexChanged, this, [this] { RefreshList(); });
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid()) ShowSheet(model->SheetAt(index.row()));
            });
    connect(list, &QListView::clicked, this, [this] { reading->setFocus(); });
    connect(reading, &ReadingPanel::answerTyped, this, [this](int question, char letter) {
        if (shown) Report(sheets.SetAnswer(*shown, question, letter));
        Redraw();
    });
    connect(reading, &ReadingPanel::numberTyped, this, [this](const QString& number) {
        if (shown) Report(sheets.SetNumber(*shown, number.toStdString()));
        Redraw();
    });
    connect(reading, &ReadingPanel::focusChanged, this, [this] { Redraw(); });
    connect(reading, &ReadingPanel::reviewed, this, [this] { OnReviewed(); });
    connect(picture, &SheetPicture::answerClicked, this, [this](int question, char letter) {
        if (!shown) return;
        Report(sheets.SetAnswer(*shown, question, letter));
        reading->SetFocusField({.kind = ReadingField::Kind::Question, .index = question});
        reading->setFocus();
        Redraw();
    });
    new QShortcut(QKeySequence::ZoomIn, this, [this] { picture->Zoom(1.25); });
    new QShortcut(QKeySequence::ZoomOut, this, [this] { picture->Zoom(0.8); });
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this, [this] { picture->Zoom(0); });

    RefreshList();
    const std::vector<std::size_t> first = sheets.Order(SheetFilter::All);
    if (!first.empty()) ShowSheet(first.front());
    reading->setFocus();
}

ReviewWindow::~ReviewWindow() {
    // Loads under way finish first: their results are posted to this window.
    loaders.clear();
    loaders.waitForDone();
}

void ReviewWindow::RefreshList() {
    const QSignalBlocker quiet(list->selectionModel());
    model->Refresh(static_cast<SheetFilter>(filter->currentIndex()));
    if (shown)
        if (const auto row = model->RowOf(*shown)) list->setCurrentIndex(model->index(*row));
    remaining->setText(tr("%1 of %2 sheets need a look").arg(sheets.RemainingCount()).arg(sheets.Count()));
}

void ReviewWindow::ShowSheet(std::size_t sheet) {
    if (shown && *shown != sheet) reading->CommitNumber();  // a whole number typed is not dropped
    shown = sheet;
    const ReadingRecord& record = sheets.AsRead(sheet);
    QString title = QString::fromStdString(record.file);
    if (!record.Ok())
        title += tr("  — failed: %1").arg(QString::fromStdString(record.error));
    else if (sheets.NeedsLook(sheet))
        title += tr("  — %1").arg(QString::fromStdString(sheets.Reasons(sheet)));
    heading->setText(title);
    Load(sheet);
    // The sheet Enter will most likely go to next is read ahead.
    if (const auto next = sheets.NextNeedingLook(sheet)) Load(*next);
    {
        const QSignalBlocker quiet(list->selectionModel());
        if (const auto row = model->RowOf(sheet)) list->setCurrentIndex(model->index(*row));
    }
    Redraw();
}

bool ReviewWindow::PictureReady() const {
    return shown && cache.contains(*shown);
}

void ReviewWindow::Load(std::size_t sheet) {
    if (cache.contains(sheet) || loading.contains(sheet)) return;
    loading.insert(sheet);
    ReadingRecord record = sheets.AsRead(sheet);
    loaders.start([this, sheet, record = std::move(record), folder = sheets.scanFolder] {
        auto result = std::make_shared<const LoadedSheet>(LoadSheet(record, folder));
        // Carried out on the window's thread; the destructor waits for this task, so `this` stands.
        QMetaObject::invokeMethod(
            this, [this, sheet, result] { Loaded(sheet, result); }, Qt::QueuedConnection);
        // The scan at its own resolution comes after the canvas: the sheet shows without waiting.
        if (result->scanFile.empty()) return;
        auto scan = std::make_shared<const ScanPicture>(LoadScanPicture(result->scanFile));
        if (scan->picture.isNull()) return;
        QMetaObject::invokeMethod(
            this, [this, sheet, scan] { ScanLoaded(sheet, scan); }, Qt::QueuedConnection);
    });
}

void ReviewWindow::Loaded(std::size_t sheet, std::shared_ptr<const LoadedSheet> result) {
    loading.erase(sheet);
    cache[sheet] = std::move(result);
    // Keep the shown sheet, its likely successor and the most recent others.
    while (cache.size() > CachedPictures) {
        auto victim = cache.begin();
        if (shown && victim->first == *shown) ++victim;
        if (victim == cache.end()) break;
        scans.erase(victim->first);
        cache.erase(victim);
    }
    if (shown && sheet == *shown) Redraw();
}

void ReviewWindow::ScanLoaded(std::size_t sheet, std::shared_ptr<const ScanPicture> result) {
    if (!cache.contains(sheet)) return;  // let go of meanwhile
    scans[sheet] = std::move(result);
    if (shown && sheet == *shown) Redraw();
}

void ReviewWindow::Redraw() {
    if (!shown) return;
    const std::size_t sheet = *shown;
    const auto found = cache.find(sheet);
    const LoadedSheet* loaded = found == cache.end() ? nullptr : found->second.get();
    const FlaggedPlaces places = sheets.Flagged(sheet);
    reading->Show(&sheets.AsRead(sheet), &sheets.Current(sheet), places);
    const auto scan = scans.find(sheet);
    picture->Show(loaded, scan == scans.end() ? nullptr : scan->second.get(), &sheets.AsRead(sheet),
                  &sheets.Current(sheet), places, reading->Focus());
    if (loaded && !loaded->note.empty()) {
        note->setText(QString::fromStdString(loaded->note) + tr(" Corrections can still be made."));
        note->show();
    } else {
        note->hide();
    }
    remaining->setText(tr("%1 of %2 sheets need a look").arg(sheets.RemainingCount()).arg(sheets.Count()));
}

void ReviewWindow::Report(const std::string& failure) {
    if (failure.empty()) return;
    statusBar()->showMessage(tr("The correction was NOT saved: %1").arg(QString::fromStdString(failure)));
    QMessageBox::critical(this, tr("Correction not saved"),
                          tr("The correction could not be written to the corrections file, so it was not "
                             "made:\n%1")
                              .arg(QString::fromStdString(failure)));
}

void ReviewWindow::OnReviewed() {
    if (!shown) return;
    const std::string failure = sheets.MarkReviewed(*shown);
    Report(failure);
    if (!failure.empty()) return;
    const std::optional<std::size_t> next = sheets.NextNeedingLook(*shown);
    RefreshList();
    if (next) {
        ShowSheet(*next);
    } else {
        statusBar()->showMessage(tr("No sheet needs a look any more."));
        Redraw();
    }
}

}  // namespace marksheet
