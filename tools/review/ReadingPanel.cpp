// The reading of a sheet under review beside its picture, corrected from the keyboard.
#include "tools/review/ReadingPanel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "tools/review/ReviewMarks.h"

namespace marksheet {

using namespace review;

namespace {
constexpr int CellWidth = 24, CellHeight = 21, LabelWidth = 58, Margin = 8;
// AnswerTop = 8 + 2 × 21 + 6 = 56: the label row starts at y 8, the digit row runs from 29 to 50,
// and a 6-pixel gap follows.
constexpr int AnswerTop = Margin + CellHeight * 2 + 6;
}  // namespace

// StrongFocus lets both Tab and a click give the panel the keyboard. The minimum is the size hint
// because every cell is placed at fixed pixel offsets and would be clipped in a smaller widget.
ReadingPanel::ReadingPanel(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(sizeHint());
}

// The extra 40 at the bottom holds the key hint, drawn 4 pixels below the last block in a box 36
// high.
QSize ReadingPanel::sizeHint() const {
    return QSize(LabelWidth + CellWidth * NumberColumns + 2 * Margin,
                 AnswerTop + CellHeight * AnswerBlockCount + Margin + 40);
}

// Only the pointers are kept, so the caller's records must outlive their display. A new sheet is
// detected by the identity of the as-read record: a new current record for the same sheet keeps
// the focus and the draft.
void ReadingPanel::Show(const SheetResult* read, const SheetResult* now, const FlaggedPlaces& places) {
    const bool newSheet = read != asRead;
    asRead = read, current = now, flagged = places;
    // With no current record the panel paints blank and keeps its old draft and focus.
    if (!current) return update();
    // The digits being typed stay until the number itself changes (written, or another sheet).
    if (newSheet || current->number != numberShown)
        numberDraft = IsCandidateNumber(current->number) ? current->number : std::string(NumberColumns, '_');
    // Remembering the number the draft came from lets a later Show with an unchanged number, such
    // as after an answer is corrected, keep half-typed digits.
    numberShown = current->number;
    // The focus is set directly here, not through SetFocusField, so opening a sheet emits no
    // focusChanged.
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

// Indices are 1-based. Digits sit on the second row. Questions fill one row per block,
// QuestionsPerBlock to a row. With five per block, question 12 falls on row 11 / 5 = 2 and column
// 11 % 5 = 1, giving x = 8 + 58 + 24 = 90 and y = 56 + 42 = 98.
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
    // Flagged cells are filled 1 pixel inside the grey border. Corrected text is bold and green.
    // The focus frame shows only while the panel itself has the keyboard.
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
    // Digits come from the draft, not the record, so typed but unwritten digits are visible.
    for (int c = 1; c <= NumberColumns; ++c) {
        const char digit = numberDraft[static_cast<std::size_t>(c - 1)];
        // A digit counts as corrected only once the whole corrected number is written, and then
        // only where it differs from the reading. A reading of 123456789 corrected to 123456780
        // makes only the last cell bold. A sheet read with no number marks every entered digit.
        const bool corrected = IsCandidateNumber(current->number) && asRead->number != current->number &&
                               asRead->number.size() >= static_cast<std::size_t>(c) &&
                               asRead->number[static_cast<std::size_t>(c - 1)] != digit;
        cell({.kind = ReadingField::Kind::NumberDigit, .index = c},
             digit == '_' ? QStringLiteral("_") : QString(QChar(digit)), flagged.numberColumns.contains(c),
             corrected || (asRead->number.empty() && digit != '_'));
    }
    for (int block = 1; block <= AnswerBlockCount; ++block) {
        const int first = (block - 1) * QuestionsPerBlock + 1;
        painter.setPen(palette().text().color());
        // Resetting the font undoes the bold that the last corrected cell may have left on the
        // painter.
        painter.setFont(QFont(painter.font().family(), painter.font().pointSize()));
        painter.drawText(QRect(Margin, AnswerTop + (block - 1) * CellHeight, LabelWidth - 4, CellHeight),
                         Qt::AlignVCenter | Qt::AlignRight,
                         QStringLiteral("%1–%2").arg(first).arg(first + QuestionsPerBlock - 1));
        for (int q = first; q < first + QuestionsPerBlock; ++q) {
            // A blank is 0, which LetterText shows as a dot. Any difference from the reading marks
            // the cell corrected.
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
    // An incomplete or unchanged draft writes nothing. The draft itself stays, so leaving the
    // number half typed neither records it nor clears it.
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
            // On the digits, Down is a plain step, so Down from the last digit leaves the number
            // for question 1.
            return Move(onQuestion ? QuestionsPerBlock : 1);
        case Qt::Key_Up:
            // In the first row of answers, Up steps back a single field, so only question 1
            // reaches the number this way.
            return Move(onQuestion && focus.index > QuestionsPerBlock ? -QuestionsPerBlock : -1);
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Committing first puts a complete typed number ahead of the reviewed mark.
            CommitNumber();
            emit reviewed();
            return;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
        case Qt::Key_Space:
            // Blanking an answer writes it at once and moves on. Blanking a digit only changes the
            // draft and stays in place.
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
    // Upper-casing accepts lower-case letters as well.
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
            // The last digit does not move the focus, and CommitNumber does not repaint, so this
            // repaint shows the digit.
            update();
            return;
        }
    }
    // Other keys go on to QWidget, for example to shortcuts of the parent.
    QWidget::keyPressEvent(event);
}

// Unlike moving with the keys, a click that leaves the number does not commit the draft. A click
// outside every field only takes the keyboard.
void ReadingPanel::mousePressEvent(QMouseEvent* event) {
    setFocus();
    for (int c = 1; c <= NumberColumns; ++c)
        if (FieldRect({.kind = ReadingField::Kind::NumberDigit, .index = c}).contains(event->pos()))
            return SetFocusField({.kind = ReadingField::Kind::NumberDigit, .index = c});
    for (int q = 1; q <= QuestionCount; ++q)
        if (FieldRect({.kind = ReadingField::Kind::Question, .index = q}).contains(event->pos()))
            return SetFocusField({.kind = ReadingField::Kind::Question, .index = q});
}

}  // namespace marksheet
