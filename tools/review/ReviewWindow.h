// The review window: the list of sheets (those needing a look first), the sheet's picture as the
// readers saw it with the grids and decisions drawn, and its reading, corrected from the keyboard.
#pragma once

#include <QAbstractListModel>
#include <QMainWindow>
#include <QThreadPool>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/review/ReviewSheets.h"
#include "tools/review/SheetLoading.h"

class QComboBox;
class QLabel;
class QListView;

namespace marksheet {

/// Everything the program starts from, read and checked: the records with the corrections already
/// made applied, and the corrections file open for appending.
struct ReviewStart {
    std::unique_ptr<ReviewSheets> sheets;
    std::string correctionsPath;
};

/// Reads the results, the roster (when given) and the corrections made so far, and opens the
/// corrections file. What the user should know goes to `notes`; an error that stops the program comes
/// back as its message.
std::variant<ReviewStart, std::string> StartReview(const std::vector<std::string>& results,
                                                   const std::string& corrections, const std::string& roster,
                                                   std::vector<std::string>& notes);

/// The list of sheets: one row per sheet the filter lets through.
class SheetListModel final : public QAbstractListModel {
public:
    explicit SheetListModel(const ReviewSheets& sheets, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Refresh(SheetFilter filter);
    std::size_t SheetAt(int row) const { return order[static_cast<std::size_t>(row)]; }
    std::optional<int> RowOf(std::size_t sheet) const;

private:
    const ReviewSheets& sheets;
    std::vector<std::size_t> order;
};

/// The readers' canvas of one sheet, zoomable (wheel) and pannable (drag), with the located grids'
/// current decisions outlined and the flagged places highlighted. A click on an answer box sets it.
class SheetPicture final : public QWidget {
    Q_OBJECT
public:
    explicit SheetPicture(QWidget* parent = nullptr);
    /// `scan`, when given, is drawn in place of the canvas once the zoom shows more than the canvas holds.
    void Show(const LoadedSheet* loaded, const ScanPicture* scan, const ReadingRecord* asRead,
              const ReadingRecord* current, const FlaggedPlaces& flagged, ReadingField focus);
    /// Zooms by `factor` about the widget's centre; 0 fits the page.
    void Zoom(double factor);
    /// Whether the scan at its own resolution is drawn rather than the canvas (zoomed in close).
    bool ShowsScan() const;
    /// The widget point at the middle of a question's box for `letter` (for tests and the benchmark).
    std::optional<QPoint> AnswerBoxPoint(int question, char letter) const;

signals:
    void answerClicked(int question, char letter);

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QTransform CanvasToWidget() const;
    void BringIntoView(const QRectF& canvasRect);
    double FitScale() const;

    const LoadedSheet* loaded = nullptr;
    const ScanPicture* scan = nullptr;
    const ReadingRecord* asRead = nullptr;
    const ReadingRecord* current = nullptr;
    FlaggedPlaces flagged;
    ReadingField focus;
    double scale = 0;  ///< 0: fit the page
    QPointF offset;    ///< the canvas's top-left in widget pixels
    QPoint pressAt;
    QPointF offsetAtPress;
    bool dragging = false;
};

/// The reading beside the picture: the nine digits and the 100 answers, flagged fields marked,
/// corrected ones in green. Keys: a digit or a letter A-E sets the focused field, Delete or Space
/// blanks it, Tab and the arrows move, Enter marks the sheet reviewed.
class ReadingPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ReadingPanel(QWidget* parent = nullptr);
    void Show(const ReadingRecord* asRead, const ReadingRecord* current, const FlaggedPlaces& flagged);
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

    const ReadingRecord* asRead = nullptr;
    const ReadingRecord* current = nullptr;
    FlaggedPlaces flagged;
    ReadingField focus{.kind = ReadingField::Kind::Question, .index = 1};
    std::string numberDraft;  ///< the digits typed so far; '_' where none yet
    std::string numberShown;  ///< the sheet's number when the draft was taken from it
};

class ReviewWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit ReviewWindow(ReviewSheets& sheets, QWidget* parent = nullptr);
    ~ReviewWindow() override;

    /// The sheet shown, if any.
    std::optional<std::size_t> Shown() const { return shown; }
    void ShowSheet(std::size_t sheet);
    /// Whether the shown sheet's picture has arrived (tests and the benchmark wait for it).
    bool PictureReady() const;
    SheetPicture* Picture() const { return picture; }
    ReadingPanel* Reading() const { return reading; }
    QListView* List() const { return list; }
    QComboBox* Filter() const { return filter; }
    QLabel* Remaining() const { return remaining; }
    QLabel* Note() const { return note; }

private:
    void Load(std::size_t sheet);
    void Loaded(std::size_t sheet, std::shared_ptr<const LoadedSheet> result);
    void ScanLoaded(std::size_t sheet, std::shared_ptr<const ScanPicture> result);
    void Redraw();
    void RefreshList();
    void Report(const std::string& failure);
    void OnReviewed();

    ReviewSheets& sheets;
    SheetListModel* model;
    QListView* list;
    QComboBox* filter;
    QLabel* remaining;
    QLabel* heading;
    QLabel* note;
    SheetPicture* picture;
    ReadingPanel* reading;
    std::optional<std::size_t> shown;
    /// Pictures loaded, the shown one and those around it; loads under way.
    std::map<std::size_t, std::shared_ptr<const LoadedSheet>> cache;
    std::map<std::size_t, std::shared_ptr<const ScanPicture>> scans;  ///< of the sheets in `cache`
    std::set<std::size_t> loading;
    QThreadPool loaders;
};

}  // namespace marksheet
