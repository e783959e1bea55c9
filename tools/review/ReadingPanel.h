// The reading of a sheet under review: the number and the answers, flagged and corrected fields marked,
// set from the keyboard.
#pragma once

#include <QWidget>
#include <string>

#include "batch/ResultRecords.h"
#include "tools/review/ReviewSheets.h"

namespace marksheet {

/// The reading beside the picture: the nine digits and the 100 answers, flagged fields marked,
/// corrected ones in green. Keys: a digit or a letter A-E sets the focused field, Delete or Space
/// blanks it, Tab and the arrows move, Enter marks the sheet reviewed.
class ReadingPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ReadingPanel(QWidget* parent = nullptr);
    void Show(const SheetResult* asRead, const SheetResult* current, const FlaggedPlaces& flagged);
    ReadingField Focus() const { return focus; }
    void SetFocusField(ReadingField field);
    /// Writes the number typed so far, when all nine digits are there and differ from the reading.
    void CommitNumber();
    QSize sizeHint() const override;

signals:
    void answerTyped(int question, char letter);  ///< 0 for blank
    void numberTyped(const QString& number);      ///< all nine digits
    void focusChanged();
    void reviewed();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab moves between fields

private:
    QRect FieldRect(ReadingField field) const;
    void Move(int steps);

    const SheetResult* asRead = nullptr;
    const SheetResult* current = nullptr;
    FlaggedPlaces flagged;
    ReadingField focus{.kind = ReadingField::Kind::Question, .index = 1};
    std::string numberDraft;  ///< the digits typed so far; '_' where none yet
    std::string numberShown;  ///< the sheet's number when the draft was taken from it
};

}  // namespace marksheet
