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

#include "tools/review/ReadingPanel.h"
#include "tools/review/ReviewSheets.h"
#include "tools/review/SheetLoading.h"
#include "tools/review/SheetPicture.h"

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
    /// The roster's near matches for a number on no roster line, with their keys; hidden otherwise.
    QLabel* NearMatches() const { return nearMatches; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Load(std::size_t sheet);
    void Loaded(std::size_t sheet, std::shared_ptr<const LoadedSheet> result);
    void ScanLoaded(std::size_t sheet, std::shared_ptr<const ScanPicture> result);
    void Redraw();
    void RefreshList();
    void Report(const std::optional<CorrectionsError>& failure);
    void OnReviewed();
    void OnNumberChosen(const std::string& number);
    void OnNearMatch(std::size_t choice);
    void OnNotAStudent();
    void ShowHeading();

    ReviewSheets& sheets;
    SheetListModel* model;
    QListView* list;
    QComboBox* filter;
    QLabel* remaining;
    QLabel* heading;
    QLabel* note;
    QLabel* nearMatches;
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
