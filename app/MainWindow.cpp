// The main window: its fixed layout, keys, and the change-sheet and recognise commands.
#include "app/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "app/SheetCanvasView.h"
#include "assets/SampleSheet.h"
#include "picture/ReadWholeFile.h"

namespace marksheet {

namespace {

QPlainTextEdit* MakeResultBox(QWidget* parent, const QString& name, QRect place) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    box->setGeometry(place);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    box->setTabChangesFocus(true);  // Tab walks the controls; it is never typed into a result
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    // The selection shows only while the box has the focus.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    box->setPalette(palette);
    return box;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, QRect place) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(place);
    // No default button: Enter on a button does nothing.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// True when popup was opened by a control of dialog: a combo box's list is that box's child, a
// completion list stands alone with the field it completes as its focus proxy.
bool PopupBelongsTo(const QWidget* popup, const QWidget* dialog) {
    const QWidget* owner = popup->parentWidget() != nullptr ? popup->parentWidget() : popup->focusProxy();
    return owner != nullptr && (owner == dialog || dialog->isAncestorOf(owner));
}

// Hides every popup of dialog still on the screen. A popup is a window of its own, so hiding the
// dialog leaves it there: the file-name field's completion list, open when Enter confirms a typed
// path, would stay over the main window and take its next click, which only closes it.
void HidePopupsOf(const QWidget* dialog) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::Popup && PopupBelongsTo(widget, dialog))
            widget->hide();
    }
}

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    setAttribute(Qt::WA_DeleteOnClose);  // closing takes the window down at once
    setWindowTitle(QString());
    setFixedSize(WindowClientWidth, WindowClientHeight);
    const QColor buttonFace = palette().color(QPalette::Button);
    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, buttonFace);
    setPalette(windowPalette);
    setAutoFillBackground(true);

    numberBox = MakeResultBox(this, QStringLiteral("编辑框1"), {488, 16, 224, 112});
    answerBox = MakeResultBox(this, QStringLiteral("编辑框2"), {408, 152, 320, 176});

    // Under the answer box: what the window did with a sheet its plain readers read in doubt. Empty and
    // hidden for every sheet they read well.
    noteLine = new QLabel(this);
    noteLine->setObjectName(QStringLiteral("noteLine"));
    noteLine->setGeometry(408, 336, 320, 176);
    noteLine->setWordWrap(true);
    noteLine->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noteLine->setTextFormat(Qt::PlainText);
    noteLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noteLine->setAccessibleName(QStringLiteral("Reading note"));
    noteLine->hide();

    session = std::make_shared<SheetSession>(ToCanvasColour(buttonFace), numberBox, answerBox, noteLine);
    const std::span<const std::uint8_t> sample = SampleSheetBytes();
    session->sheet = {
        .name = "built-in sample sheet",
        .bytes = std::make_shared<const std::vector<std::uint8_t>>(sample.begin(), sample.end()),
        .unreadable = {}};
    session->canvas.SetPicture(sample);
    canvasView = new SheetCanvasView(std::shared_ptr<SheetCanvas>(session, &session->canvas), this);
    canvasView->setObjectName(QStringLiteral("画板1"));
    canvasView->move(0, 16);

    recognizeButton =
        MakeButton(this, QStringLiteral("按钮1"), QStringLiteral("识别答题卡"), {408, 16, 80, 32});
    changeButton = MakeButton(this, QStringLiteral("按钮2"), QStringLiteral("更换答题卡"), {408, 56, 80, 32});
    // The captions are the form's own words; people who do not read them, and screen readers, get these.
    recognizeButton->setToolTip(QStringLiteral("Read the sheet shown: its candidate number and answers"));
    recognizeButton->setAccessibleName(QStringLiteral("Read sheet"));
    changeButton->setToolTip(QStringLiteral("Choose another sheet picture to read"));
    changeButton->setAccessibleName(QStringLiteral("Change sheet"));
    connect(recognizeButton, &QPushButton::clicked, this, &MainWindow::OnRecognizeClicked);
    connect(changeButton, &QPushButton::clicked, this, &MainWindow::OnChangeSheetClicked);

    setTabOrder(numberBox, answerBox);
    setTabOrder(answerBox, recognizeButton);
    setTabOrder(recognizeButton, changeButton);
    setTabOrder(changeButton, numberBox);

    // Qt's own dialog rather than the desktop's: it behaves the same everywhere.
    fileDialog = new QFileDialog(this);
    fileDialog->setObjectName(QStringLiteral("通用对话框1"));
    fileDialog->setOption(QFileDialog::DontUseNativeDialog);
    fileDialog->setFileMode(QFileDialog::ExistingFile);
    fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    fileDialog->setOption(QFileDialog::ReadOnly);  // no folder creation, renaming or deleting from here
    // Nothing of the dialog outlives it, however it closes.
    connect(fileDialog, &QDialog::finished, this, [this] { HidePopupsOf(fileDialog); });

    // Esc closes the window from any control, the result boxes included, without a question.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    CentreOnScreen();
}

MainWindow::~MainWindow() = default;

void MainWindow::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->geometry();
    // move() places the frame's top-left corner, so centre the outer size.
    move(area.x() + (area.width() - WindowOuterWidth) / 2,
         area.y() + (area.height() - WindowOuterHeight) / 2);
}

void MainWindow::OnChangeSheetClicked() {
    // Open with the last confirmed file filled in; a cancelled dialog leaves that choice alone.
    if (!lastChosenFile.isEmpty()) fileDialog->selectFile(lastChosenFile);
    if (fileDialog->exec() != QDialog::Accepted) return;
    const QStringList chosen = fileDialog->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty()) return;
    lastChosenFile = chosen.first();

    // A file that cannot be read is shown as no picture, like one that cannot be decoded.
    FileReadResult content = ReadWholeFile(QFile::encodeName(lastChosenFile).toStdString());
    auto* bytes = std::get_if<std::vector<std::uint8_t>>(&content);
    session->canvas.SetPicture(bytes ? std::span<const std::uint8_t>(*bytes)
                                     : std::span<const std::uint8_t>());
    ShownSheet sheet{
        .name = QFile::encodeName(lastChosenFile).toStdString(), .bytes = nullptr, .unreadable = {}};
    if (bytes)
        sheet.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    else
        sheet.unreadable = std::get<FileReadError>(content).detail;
    session->sheet = std::move(sheet);
    session->sheetsLoaded.fetch_add(1);
    noteLine->clear();
    noteLine->hide();
    // The next readings' results start on lines of their own, whatever the file held.
    session->boxes.Append(ResultBox::Answers, "\r\n");
    session->boxes.Append(ResultBox::Number, "\r\n");
}

void MainWindow::OnRecognizeClicked() {
    // Each worker holds the session, so a worker still reading after the window has closed
    // finds its canvas and its (now silent) boxes in place.
    // The press's plain reading is checked when both have read; a reading in doubt is read again
    // through the batch road on the second reader's thread.
    const auto press = std::make_shared<SheetPress>(session);
    StartWorkerThread([press] { NumberWorker(press); });
    StartWorkerThread([press] { AnswerWorker(press); });
}

}  // namespace marksheet
