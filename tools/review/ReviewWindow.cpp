// The review window: list, picture and reading, corrected from the keyboard.
#include "tools/review/ReviewWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <filesystem>

#include "tools/review/Roster.h"

namespace marksheet {
namespace {

// Pictures kept loaded: the shown sheet, the one Enter goes to next, and a few visited. A scan at
// 300 dpi holds 35 MB at its own resolution, so few are kept.
constexpr std::size_t CachedPictures = 4;

// Where the window's size is kept between runs.
QSettings WindowSettings() {
    // Each call builds a new settings object over the same organization and application names, so
    // the size saved in closeEvent is the one the constructor reads back on the next run.
    return QSettings(QStringLiteral("Marksheet"), QStringLiteral("marksheet-review"));
}
const QString WindowSizeKey = QStringLiteral("window/size");

// Name first, then number, one space between: the form each near-match offer shows after its Alt
// key.
QString StudentText(const RosterEntry& student) {
    return QString::fromStdString(student.name) + QStringLiteral(" ") +
           QString::fromStdString(student.number);
}

}  // namespace

// --- start ------------------------------------------------------------------------------------

std::variant<ReviewStart, std::string> StartReview(const std::vector<std::string>& results,
                                                   const std::string& corrections, const std::string& roster,
                                                   std::vector<std::string>& notes) {
    // With standard input as the first results there is no file to put the default corrections
    // file beside, so the start stops unless a corrections path was given.
    if (corrections.empty() && !results.empty() && results.front() == "-")
        return std::string(
            "the results come from standard input: name the corrections file with --corrections");
    // A results file that cannot be read stops the start with that record error's detail.
    auto read = ReadAllResults(results, notes);
    if (const auto* error = std::get_if<RecordError>(&read)) return error->detail;
    Roster known;
    // With no roster path, `known` stays empty: no names are shown and no number counts as
    // unknown.
    if (!roster.empty()) {
        auto loaded = ReadReviewRoster(roster);
        if (const auto* error = std::get_if<std::string>(&loaded)) return *error;
        known = std::move(std::get<Roster>(loaded));
    }
    ReviewStart start;
    // The filesystem calls below take this error code so that they report failures there instead
    // of throwing.
    std::error_code ignored;
    start.sheets =
        std::make_unique<ReviewSheets>(std::move(std::get<std::vector<SheetResult>>(read)), std::move(known));
    // Only a named results file gives the scan folder; with standard input, relative scan names
    // get no extra folder.
    if (results.front() != "-")
        start.sheets->scanFolder = std::filesystem::absolute(results.front()).parent_path().string();
    start.correctionsPath = corrections.empty() ? DefaultCorrectionsPath(results.front()) : corrections;
    // Paths are compared in canonical form, so "./results.jsonl" given as the corrections file
    // next to results "results.jsonl" resolves to the same file and the start is refused before
    // anything is appended to it.
    for (const std::string& result : results)
        if (result != "-" &&
            std::filesystem::weakly_canonical(std::filesystem::absolute(result, ignored), ignored) ==
                std::filesystem::weakly_canonical(std::filesystem::absolute(start.correctionsPath, ignored),
                                                  ignored))
            return "'" + start.correctionsPath +
                   "' is one of the results: corrections would be appended to it";
    // Only an existing corrections file is read back; when there is none, the review starts with
    // no corrections and the path is handed straight to OpenCorrections.
    if (std::filesystem::exists(start.correctionsPath, ignored)) {
        auto made = ReadCorrections(start.correctionsPath);
        // A bad line is left for a person to mend: appending after it would only bury it.
        if (const auto* error = std::get_if<CorrectionsError>(&made)) return CorrectionsErrorMessage(*error);
        const CorrectionsRead& file = std::get<CorrectionsRead>(made);
        notes.insert(notes.end(), file.notes.begin(), file.notes.end());
        // Replay returns indices into file.corrections; file.lines[n] gives the line each came
        // from, so the note reads "path:line: no sheet ...". Such corrections stay in the file as
        // they are.
        for (std::size_t n : start.sheets->Replay(file.corrections))
            notes.push_back(start.correctionsPath + ":" + std::to_string(file.lines[n]) + ": no sheet " +
                            SheetName(KeyOf(file.corrections[n])) + " in the results: left as it is");
    }
    // The file is opened for appending only after the replay, and a failure stops the program
    // instead of leaving corrections that could not be written.
    if (const auto failure = start.sheets->OpenCorrections(start.correctionsPath))
        return "cannot write the corrections to '" + start.correctionsPath +
               "': " + CorrectionsErrorMessage(*failure);
    return start;
}

// --- the list ---------------------------------------------------------------------------------

SheetListModel::SheetListModel(const ReviewSheets& reviewSheets, QObject* parent)
    : QAbstractListModel(parent), sheets(reviewSheets) {}

int SheetListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, one per entry of `order`.
    return parent.isValid() ? 0 : static_cast<int>(order.size());
}

QVariant SheetListModel::data(const QModelIndex& index, int role) const {
    // Rows beyond `order` get nothing back, which guards against a view asking with an index from
    // before a Refresh.
    if (!index.isValid() || index.row() >= static_cast<int>(order.size())) return {};
    const std::size_t sheet = order[static_cast<std::size_t>(index.row())];
    const SheetResult& record = sheets.Current(sheet);
    // The display text is a mark, the file, the student's name and, for a sheet needing a look,
    // its reasons. Excluded is tested first, so an excluded sheet that also failed shows only ✗. A
    // sheet with no mark gets three spaces in its place so the file names line up.
    if (role == Qt::DisplayRole) {
        QString text = QString::fromStdString(record.file);
        if (const RosterEntry* student = sheets.Student(sheet))
            text += QStringLiteral("  ") + QString::fromStdString(student->name);
        if (sheets.Excluded(sheet))
            text = QStringLiteral("✗ ") + text + QStringLiteral("  — not a student");
        else if (sheets.NeedsLook(sheet))
            text = QStringLiteral("● ") + text + QStringLiteral("  — ") +
                   QString::fromStdString(sheets.Reasons(sheet));
        else if (sheets.Reviewed(sheet))
            text = QStringLiteral("✓ ") + text;
        else
            text = QStringLiteral("   ") + text;
        if (sheets.Corrected(sheet)) text += QStringLiteral("  (corrected)");
        return text;
    }
    // Only sheets needing a look get a foreground colour; every other role falls through to an
    // empty QVariant.
    if (role == Qt::ForegroundRole && sheets.NeedsLook(sheet)) return QColor(160, 70, 0);
    // The list names the kinds in a few words; the warnings themselves, in full, on pointing at it.
    if (role == Qt::ToolTipRole) return QString::fromStdString(sheets.WarningLines(sheet));
    return {};
}

// A full reset is used because Order can regroup the rows completely, for example when a sheet
// marked reviewed leaves the group shown first.
void SheetListModel::Refresh(SheetFilter filter) {
    beginResetModel();
    order = sheets.Order(filter);
    endResetModel();
}

// A linear search over `order`: it returns no row when the filter hides the sheet.
std::optional<int> SheetListModel::RowOf(std::size_t sheet) const {
    const auto found = std::find(order.begin(), order.end(), sheet);
    if (found == order.end()) return std::nullopt;
    return static_cast<int>(found - order.begin());
}

// --- the window -------------------------------------------------------------------------------

ReviewWindow::ReviewWindow(ReviewSheets& reviewSheets, QWidget* parent)
    : QMainWindow(parent), sheets(reviewSheets) {
    setWindowTitle(tr("Marksheet review"));
    // Two loading threads let the shown sheet and the sheet read ahead for it load side by side.
    loaders.setMaxThreadCount(2);

    auto* listSide = new QWidget;
    auto* listLayout = new QVBoxLayout(listSide);
    listLayout->setContentsMargins(4, 4, 4, 4);
    filter = new QComboBox;
    // RefreshList casts the combo box index straight to SheetFilter, so these items must stay in
    // the order All, NeedingLook, Corrected.
    filter->addItems({tr("All sheets"), tr("Needing a look"), tr("Corrected or reviewed")});
    remaining = new QLabel;
    model = new SheetListModel(sheets, this);
    list = new QListView;
    list->setModel(model);
    list->setUniformItemSizes(true);  // 10,000 rows lay out without measuring each
    // Click focus only, so that the keyboard stays with the reading panel; the clicked handler
    // below hands focus back to the reading panel as well.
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
    // Both banners start hidden; Redraw and ShowHeading show them only when there is a note or a
    // near match.
    note->hide();
    nearMatches = new QLabel;
    nearMatches->setWordWrap(true);
    nearMatches->setStyleSheet(QStringLiteral("background: #e7f0fb; color: #123a63; padding: 4px;"));
    nearMatches->hide();
    picture = new SheetPicture;
    middleLayout->addWidget(heading);
    middleLayout->addWidget(note);
    middleLayout->addWidget(nearMatches);
    middleLayout->addWidget(picture, 1);

    reading = new ReadingPanel;

    auto* splitter = new QSplitter;
    splitter->addWidget(listSide);
    splitter->addWidget(middle);
    splitter->addWidget(reading);
    // Extra width goes mostly to the picture, three parts to the list's one; the reading panel
    // keeps its own width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setStretchFactor(2, 0);
    setCentralWidget(splitter);
    resize(1200, 760);
    // The default size applies when no size was saved, since an empty settings value converts to
    // an invalid QSize.
    if (const QSize saved = WindowSettings().value(WindowSizeKey).toSize(); saved.isValid()) resize(saved);

    connect(filter, &QComboBox::currentIndexChanged, this, [this] { RefreshList(); });
    // Choosing a row shows its sheet. RefreshList and ShowSheet block this signal while they set
    // the current row themselves, so setting the row does not call ShowSheet again.
    connect(list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                if (index.isValid()) ShowSheet(model->SheetAt(index.row()));
            });
    connect(list, &QListView::clicked, this, [this] { reading->setFocus(); });
    // Redraw runs even when nothing is shown or the write failed, so the panel goes back to the
    // reading as it actually stands.
    connect(reading, &ReadingPanel::answerTyped, this, [this](int question, char letter) {
        if (shown) Report(sheets.SetAnswer(*shown, question, letter));
        Redraw();
    });
    connect(reading, &ReadingPanel::numberTyped, this,
            [this](const QString& number) { OnNumberChosen(number.toStdString()); });
    connect(reading, &ReadingPanel::focusChanged, this, [this] { Redraw(); });
    connect(reading, &ReadingPanel::reviewed, this, [this] { OnReviewed(); });
    // Clicking an answer on the picture sets it and moves the reading panel's focus to that
    // question, so that typing carries on from there.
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
    // Alt and a digit: the near match of that number. The digits alone type the number.
    for (std::size_t n = 0; n < ReviewSheets::NearMatchLimit; ++n)
        new QShortcut(QKeySequence(Qt::ALT | (Qt::Key_1 + static_cast<int>(n))), this,
                      [this, n] { OnNearMatch(n); });
    // Ctrl+X toggles: a second press takes the exclusion back.
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_X), this, [this] { OnNotAStudent(); });

    // Order(All) puts the sheets needing a look first, so the window opens on the first of them
    // when there is any.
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
    // A model reset clears the current row. The blocker keeps the row set again below from firing
    // currentChanged and calling ShowSheet.
    const QSignalBlocker quiet(list->selectionModel());
    model->Refresh(static_cast<SheetFilter>(filter->currentIndex()));
    // When the filter hides the shown sheet, it stays shown with no row selected.
    if (shown)
        if (const auto row = model->RowOf(*shown)) list->setCurrentIndex(model->index(*row));
    remaining->setText(tr("%1 of %2 sheets need a look").arg(sheets.RemainingCount()).arg(sheets.Count()));
}

void ReviewWindow::ShowSheet(std::size_t sheet) {
    // Showing the same sheet again leaves a number half typed in the panel as it is.
    if (shown && *shown != sheet) reading->CommitNumber();  // a whole number typed is not dropped
    shown = sheet;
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
    // Ready means the canvas from Loaded has arrived; the scan at its own resolution may still be
    // on its way.
    return shown && cache.contains(*shown);
}

void ReviewWindow::Load(std::size_t sheet) {
    // A sheet already loaded or being loaded is not started twice; `loading` holds it until Loaded
    // runs.
    if (cache.contains(sheet) || loading.contains(sheet)) return;
    loading.insert(sheet);
    // The worker gets its own copy of the record and of the scan folder, so it never reads
    // `sheets` from the pool thread.
    SheetResult record = sheets.AsRead(sheet);
    loaders.start([this, sheet, record = std::move(record), folder = sheets.scanFolder] {
        auto result = std::make_shared<const LoadedSheet>(LoadSheet(record, folder));
        // Carried out on the window's thread; the destructor waits for this task, so `this` stands.
        QMetaObject::invokeMethod(
            this, [this, sheet, result] { Loaded(sheet, result); }, Qt::QueuedConnection);
        // The scan at its own resolution comes after the canvas: the sheet shows without waiting.
        if (result->scanFile.empty()) return;
        auto scan = std::make_shared<const ScanPicture>(LoadScanPicture(result->scanFile));
        // A scan that fails to load is dropped quietly and the canvas stays as the picture.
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
        // A sheet's scan goes with its canvas, which keeps every key of `scans` in `cache`.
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

void ReviewWindow::ShowHeading() {
    // Only Redraw calls this, after checking that a sheet is shown.
    const std::size_t sheet = *shown;
    const SheetResult& record = sheets.AsRead(sheet);
    QString title = QString::fromStdString(record.file);
    if (const RosterEntry* student = sheets.Student(sheet))
        title += QStringLiteral("  ") + QString::fromStdString(student->name);
    // Exclusion takes precedence. The failure test uses the record as read, so a sheet whose
    // reading failed keeps that reason in the title even after corrections.
    if (sheets.Excluded(sheet))
        title += tr("  — not a student (Ctrl+X takes it back)");
    else if (!record.Ok())
        title += tr("  — failed: %1").arg(QString::fromStdString(record.reason));
    else if (sheets.NeedsLook(sheet))
        title += tr("  — %1").arg(QString::fromStdString(sheets.Reasons(sheet)));
    heading->setText(title);
    heading->setToolTip(QString::fromStdString(sheets.WarningLines(sheet)));
    QStringList offers;
    const std::vector<const RosterEntry*> near = sheets.NearMatches(sheet);
    // The offers are numbered from 1 to match the Alt+digit shortcuts bound in the constructor.
    for (std::size_t n = 0; n < near.size(); ++n)
        offers << tr("Alt+%1: use %2").arg(n + 1).arg(StudentText(*near[n]));
    nearMatches->setText(
        tr("Number on no roster line. Near matches: %1").arg(offers.join(QStringLiteral(";  "))));
    nearMatches->setVisible(!near.empty());
}

void ReviewWindow::Redraw() {
    if (!shown) return;
    const std::size_t sheet = *shown;
    ShowHeading();
    const auto found = cache.find(sheet);
    // Until the picture arrives, `loaded` is null; the picture gets null too, while the heading
    // and the reading are still shown.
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
    // The count is set on every redraw because any correction can change how many sheets still
    // need a look.
    remaining->setText(tr("%1 of %2 sheets need a look").arg(sheets.RemainingCount()).arg(sheets.Count()));
}

void ReviewWindow::Report(const std::optional<CorrectionsError>& failure) {
    if (!failure) return;
    const std::string reason = CorrectionsErrorMessage(*failure);
    // The failure goes both to the status bar and to a modal box.
    statusBar()->showMessage(tr("The correction was NOT saved: %1").arg(QString::fromStdString(reason)));
    QMessageBox::critical(this, tr("Correction not saved"),
                          tr("The correction could not be written to the corrections file, so it was not "
                             "made:\n%1")
                              .arg(QString::fromStdString(reason)));
}

void ReviewWindow::OnNumberChosen(const std::string& number) {
    // SetNumber writes nothing when the number equals the current one, so choosing the same number
    // twice adds one line at most.
    if (shown) Report(sheets.SetNumber(*shown, number));
    Redraw();
}

void ReviewWindow::OnNearMatch(std::size_t choice) {
    if (!shown) return;
    const std::vector<const RosterEntry*> near = sheets.NearMatches(*shown);
    // A choice past the matches offered does nothing: for example, Alt+3 when only two matches
    // exist.
    if (choice >= near.size()) return;
    // Exactly as if the number had been typed: one number correction, written the same way.
    OnNumberChosen(near[choice]->number);
}

void ReviewWindow::OnNotAStudent() {
    if (!shown) return;
    // Pressing Ctrl+X on a sheet already excluded takes the exclusion back.
    const bool exclude = !sheets.Excluded(*shown);
    const std::optional<CorrectionsError> failure = sheets.SetExcluded(*shown, exclude);
    Report(failure);
    if (failure) return;
    // Left out, the sheet is dealt with: on to the next one needing a look, as after Enter.
    const std::optional<std::size_t> next = exclude ? sheets.NextNeedingLook(*shown) : std::nullopt;
    RefreshList();
    if (next)
        ShowSheet(*next);
    else
        Redraw();
}

void ReviewWindow::closeEvent(QCloseEvent* event) {
    // Saved only when the window closes, and read back by the constructor.
    WindowSettings().setValue(WindowSizeKey, size());
    QMainWindow::closeEvent(event);
}

void ReviewWindow::OnReviewed() {
    if (!shown) return;
    const std::optional<CorrectionsError> failure = sheets.MarkReviewed(*shown);
    Report(failure);
    if (failure) return;
    // The next sheet is found before the list is refreshed. When there is none, the window stays
    // on this sheet and says that none is left.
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
