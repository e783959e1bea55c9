// Bad input through both doors: each file is chosen in the window's change-sheet dialog and given to
// the batch reader (under a memory limit). None may crash; the window shows its background and starts
// new lines; the batch reader names the file and the reason. Prints one table row per input.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "assets/SampleSheet.h"
#include "tests/app/WindowFixture.h"
#include "tests/support/ProgramRun.h"

// After <cstddef> and <cstdio>: jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

extern char** environ;

namespace marksheet::testing {

namespace {

QByteArray SampleJpeg() {
    const auto bytes = SampleSheetBytes();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QByteArray SamplePng() {
    QImage image;
    image.loadFromData(SampleJpeg(), "JPEG");
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// A small four-component (CMYK, Adobe) JPEG, made with libjpeg.
QByteArray CmykJpeg() {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 16;
    info.image_height = 16;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(16 * 4, 0x40);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(size));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

void PutBigEndian(QByteArray& bytes, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.append(static_cast<char>((value >> shift) & 0xFF));
}

// A well-formed PNG start whose header claims width x height: the decoder must refuse it before
// taking memory for the pixels.
QByteArray PngClaiming(quint32 width, quint32 height) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray chunk("IHDR");
    PutBigEndian(chunk, width);
    PutBigEndian(chunk, height);
    chunk.append("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA, no interlace
    PutBigEndian(png, 13);
    png.append(chunk);
    PutBigEndian(png, static_cast<quint32>(::crc32(0, reinterpret_cast<const Bytef*>(chunk.constData()),
                                                   static_cast<uInt>(chunk.size()))));
    png.append(QByteArray(64, '\0'));  // something after the header, as a file would have
    return png;
}

// A BMP whose info header claims width x height at 24 bits per pixel.
QByteArray BmpClaiming(qint32 width, qint32 height) {
    QByteArray bmp("BM", 2);
    auto little = [&bmp](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    little(54 + 64, 4);  // file size
    little(0, 4);
    little(54, 4);  // pixel data offset
    little(40, 4);  // info header size
    little(static_cast<quint32>(width), 4);
    little(static_cast<quint32>(height), 4);
    little(1, 2);   // planes
    little(24, 2);  // bits per pixel
    little(0, 4);   // no compression
    little(0, 4);
    little(2835, 4);
    little(2835, 4);
    little(0, 4);
    little(0, 4);
    bmp.append(QByteArray(64, '\0'));
    return bmp;
}

// The sample sheet's JPEG with its frame header changed to claim width x height (at most 65535).
QByteArray JpegClaiming(quint16 width, quint16 height) {
    QByteArray jpeg = SampleJpeg();
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height & 0xFF);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

// An 8-bit PCX of 1 x 16384 pixels declaring 65535 bytes a line: a gigabyte of lines, backed by 34 MB
// of runs of 63 zero bytes, then its palette.
QByteArray PcxWithOverlongLines() {
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[10] = static_cast<char>(16383 & 0xFF);  // yMax
    pcx[11] = static_cast<char>(16383 >> 8);
    pcx[65] = 1;
    pcx[66] = static_cast<char>(0xFF);  // 65535 bytes a line
    pcx[67] = static_cast<char>(0xFF);
    const qsizetype runs = (qsizetype{65535} * 16384 + 62) / 63;
    QByteArray data(runs * 2, '\0');
    for (qsizetype i = 0; i < runs; ++i) data[2 * i] = static_cast<char>(0xFF);
    pcx.append(data);
    pcx.append(static_cast<char>(0x0C));
    pcx.append(QByteArray(768, '\0'));
    return pcx;
}

// A 35-byte GIF whose logical screen claims 8192 x 9760 pixels around a 1 x 1 frame.
QByteArray GifWithHugeScreen() {
    const unsigned char gif[] = {'G',  'I', 'F',  '8',  '9', 'a', 0x00, 0x20, 0x20, 0x26,
                                 0x80, 0,   0,                                          // screen
                                 0,    0,   0,    255,  255, 255,                       // colours
                                 0x2C, 0,   0,    0,    0,   1,   0,    1,    0,    0,  // frame
                                 2,    2,   0x44, 0x01, 0,   0x3B};
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct BatchRun {
    int status = -1;         // exit status, -1 when it did not exit normally
    long maxResidentKb = 0;  // peak resident memory
    std::string out, err;
};

#ifdef MARKSHEET_SANITIZED
// AddressSanitizer reserves terabytes of address space for its shadow memory: no address-space limit
// can be set under it (0: none). The limit is checked in the normal build.
constexpr long AddressSpaceLimitKb = 0;
#else
// Far above what the reader needs for one sheet (its libraries, a few threads' stacks, the pictures
// of the limits), far below what a header's claim of 100000 x 100000 pixels would take.
constexpr long AddressSpaceLimitKb = 1024 * 1024;
#endif

std::string ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Runs the batch reader on one file with its address space limited; catches its output in files. The
// limit is set by a shell that then becomes the reader (exec), started with posix_spawn: a forked copy
// of this test would count its own memory into the reader's peak. Unprivileged: as nobody when the
// tests run as root (see ProgramRun.h), so that permission bits hold for the reader.
BatchRun RunBatchReader(const QTemporaryDir& scratch, const QString& input, bool unprivileged) {
    const QByteArray outPath = QFile::encodeName(scratch.filePath(QStringLiteral("run.out")));
    const QByteArray errPath = QFile::encodeName(scratch.filePath(QStringLiteral("run.err")));
    const QByteArray program(MARKSHEET_READ_PROGRAM);
    const QByteArray file = QFile::encodeName(input);
    const std::string script = AddressSpaceLimitKb == 0
                                   ? std::string("exec \"$@\"")
                                   : "ulimit -v " + std::to_string(AddressSpaceLimitKb) + " && exec \"$@\"";
    std::vector<std::string> command = unprivileged ? UnprivilegedPrefix() : std::vector<std::string>{};
    command.push_back(program.toStdString());
    command.push_back(file.toStdString());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv{const_cast<char*>("sh"), const_cast<char*>("-c"),
                            const_cast<char*>(script.c_str()), const_cast<char*>("sh")};
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    BatchRun run;
    const bool started = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (started && ::wait4(pid, &status, 0, &usage) == pid) {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.maxResidentKb = usage.ru_maxrss;
    }
    run.out = ReadAll(QFile::decodeName(outPath));
    run.err = ReadAll(QFile::decodeName(errPath));
    return run;
}

// The dialog as the user meets it: the name typed, Open pressed. For a folder the dialog goes into it
// and stays open; that is reported and the dialog cancelled.
void ChooseInDialog(QFileDialog* dialog, const QString& path, bool& stayedOpen) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(name != nullptr && buttons != nullptr);
    name->setText(path);
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    QVERIFY(open != nullptr);
    if (open->isEnabled()) QTest::mouseClick(open, Qt::LeftButton);
    stayedOpen = dialog->isVisible();
    if (stayedOpen) CancelDialog(dialog);
}

// The window reads the chosen file on its main thread. While this lives, that thread's file accesses
// are checked as nobody's when the tests run as root (root passes every permission check, and CI runs
// as root); only this thread's file-system ids change, the process stays root. Nothing when the tests
// run as another user: the permission bits hold for them already.
class MainThreadFilesAsNobody {
public:
    MainThreadFilesAsNobody() {
        if (::geteuid() != 0) return;
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (nobody == nullptr || nogroup == nullptr) {
            problem = "running as root, and there is no user nobody or group nogroup";
            return;
        }
        ::setfsgid(nogroup->gr_gid);
        ::setfsuid(nobody->pw_uid);
        changed = true;
        // Both calls return the previous id whether they worked or not; an invalid id asks for the
        // current one.
        if (static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1))) != nobody->pw_uid)
            problem = "running as root, and this thread cannot take nobody's file-system id";
    }
    ~MainThreadFilesAsNobody() {
        if (!changed) return;
        ::setfsuid(0);
        ::setfsgid(0);
    }
    MainThreadFilesAsNobody(const MainThreadFilesAsNobody&) = delete;
    MainThreadFilesAsNobody& operator=(const MainThreadFilesAsNobody&) = delete;
    std::string problem;  ///< why file accesses cannot be checked as nobody's; empty when they are

private:
    bool changed = false;
};

std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '|')
            out += "\\|";
        else
            out += c;
    }
    return out;
}

}  // namespace

class BadInputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        std::printf(
            "| Input | Window (change sheet) | Batch reader: status, message, peak memory |\n"
            "|---|---|---|\n");
    }

    void EachBadInputFailsAloneAndSaysWhy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("batchMessage");  // what stderr says after "<file>: "
        QTest::newRow("an empty file") << "empty"
                                       << "undecodable: the file is empty";
        QTest::newRow("7 bytes") << "seven"
                                 << "undecodable: too short to be a picture";
        QTest::newRow("a text file") << "text"
                                     << "undecodable: not a picture format the reader knows";
        QTest::newRow("a JPEG cut off halfway") << "cut-jpeg"
                                                << "undecodable: the picture breaks off";
        QTest::newRow("a PNG cut off halfway") << "cut-png"
                                               << "undecodable: the picture breaks off";
        QTest::newRow("a CMYK JPEG") << "cmyk"
                                     << "undecodable: the picture's colour space is not grey or RGB";
        QTest::newRow("a PNG header claiming 100000 x 100000") << "huge-png"
                                                               << "undecodable: the picture is too large";
        QTest::newRow("a BMP header claiming 100000 x 100000") << "huge-bmp"
                                                               << "undecodable: the picture is too large";
        QTest::newRow("a JPEG header claiming 65500 x 65500") << "huge-jpeg"
                                                              << "undecodable: the picture is too large";
        QTest::newRow("a 34 MB PCX of 1 x 16384 declaring 65535 bytes a line")
            << "long-pcx-lines"
            << "undecodable: the picture data is damaged";
        QTest::newRow("a GIF whose screen claims 8192 x 9760 around a 1 x 1 frame")
            << "huge-gif-screen"
            << "undecodable: the picture data is damaged";
        QTest::newRow("a directory") << "directory"
                                     << "unreadable: Is a directory";
        QTest::newRow("a file without read permission") << "locked"
                                                        << "unreadable: Permission denied";
        QTest::newRow("a file that vanishes between the dialog and the read")
            << "vanishing"
            << "unreadable: No such file or directory";
    }
    void EachBadInputFailsAloneAndSaysWhy() {
        QFETCH(QString, kind);
        QFETCH(QString, batchMessage);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // Nobody (see below) must be able to enter the folders, or a file would be refused for its
        // folder rather than for its own bits.
        QVERIFY(QFile::setPermissions(scratch.path(), QFile::permissions(scratch.path()) |
                                                          QFileDevice::ExeGroup | QFileDevice::ExeOther));
        const QString path = scratch.filePath(QStringLiteral("sheets/") + kind + QStringLiteral(".pic"));
        QVERIFY(QDir(scratch.path()).mkdir(QStringLiteral("sheets")));

        QByteArray bytes;
        if (kind == "seven") bytes = QByteArray("\xFF\xD8\xFF\xE0\x00\x10J", 7);
        if (kind == "text") bytes = "Class 3b, Monday: sheets still to be scanned.\n";
        if (kind == "cut-jpeg") bytes = SampleJpeg().left(SampleJpeg().size() / 2);
        if (kind == "cut-png") bytes = SamplePng().left(SamplePng().size() / 2);
        if (kind == "cmyk") bytes = CmykJpeg();
        if (kind == "huge-png") bytes = PngClaiming(100000, 100000);
        if (kind == "huge-bmp") bytes = BmpClaiming(100000, 100000);
        if (kind == "huge-jpeg") bytes = JpegClaiming(65500, 65500);
        if (kind == "long-pcx-lines") bytes = PcxWithOverlongLines();
        if (kind == "huge-gif-screen") bytes = GifWithHugeScreen();
        // A good sheet: what stops these is the file system, not their bytes.
        if (kind == "locked" || kind == "vanishing") bytes = SampleJpeg();
        if (kind == "directory")
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(WriteBytes(path, bytes));
        if (kind == "locked") {
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
            // Root reads whatever the permission bits say: the window then reads as nobody, and the
            // batch reader runs as nobody. Nobody reaches the file, and its bits refuse it.
            {
                const MainThreadFilesAsNobody asNobody;
                if (!asNobody.problem.empty()) QSKIP(asNobody.problem.c_str());
                struct stat info {};
                QVERIFY2(::stat(QFile::encodeName(path).constData(), &info) == 0,
                         "the folder must be open to nobody");
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
                const int openError = errno;
                if (fd >= 0) ::close(fd);
                QVERIFY2(fd < 0 && openError == EACCES, "the file's own bits must refuse it");
            }
            const std::string problem = UnprivilegedRunProblem(
                MARKSHEET_READ_PROGRAM, QFile::encodeName(QFileInfo(path).path()).toStdString());
            if (!problem.empty()) QSKIP(problem.c_str());
        }

        // The window: choose the file in the dialog, as the user would.
        std::string windowOutcome;
        {
            WindowUnderTest window;
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            SheetCanvas& canvas = window->Session()->canvas;
            ResultBoxes& boxes = window->Session()->boxes;
            QTRY_VERIFY(!canvas.RepaintPending());
            canvas.DrawPoint(5, 5, 50);
            const auto before = canvas.Snapshot();
            bool stayedOpen = false;
            std::optional<MainThreadFilesAsNobody> asNobody;
            if (kind == "locked") asNobody.emplace();
            auto choose = WhenDialogOpens([&](QFileDialog* dialog) {
                if (kind == "vanishing") {
                    // Confirmed in the dialog, gone before the command reads it.
                    QObject::connect(
                        dialog, &QFileDialog::fileSelected, dialog,
                        [](const QString& chosen) { QFile::remove(chosen); }, Qt::SingleShotConnection);
                }
                ChooseInDialog(dialog, path, stayedOpen);
            });
            QTest::mouseClick(ChangeButton(window.get()), Qt::LeftButton);
            asNobody.reset();
            QTRY_VERIFY(!canvas.RepaintPending());
            const std::string number = boxes.ReadText(ResultBox::Number);
            const std::string answers = boxes.ReadText(ResultBox::Answers);
            const bool background = !canvas.Placement().has_value() &&
                                    canvas.Snapshot() == std::vector<CanvasColour>(CanvasWidth * CanvasHeight,
                                                                                   canvas.Background());
            if (kind == "directory") {
                // The dialog opens a folder rather than choosing it: nothing is loaded, nothing changes.
                QVERIFY(stayedOpen);
                QVERIFY(canvas.Snapshot() == before);
                QCOMPARE(number, std::string());
                QCOMPARE(answers, std::string());
                windowOutcome =
                    "the dialog opens the folder instead of choosing it; cancelled, nothing changes";
            } else {
                QVERIFY(!stayedOpen);
                QCOMPARE(number, std::string("\r\n"));
                QCOMPARE(answers, std::string("\r\n"));
                QVERIFY2(background, "the canvas must show its background alone");
                windowOutcome = "background only; both boxes get \\r\\n";
            }
        }

        // The batch reader, under a memory limit.
        if (kind == "vanishing") QVERIFY(!QFile::exists(path));
        const BatchRun run = RunBatchReader(scratch, path, kind == "locked");
        const std::string name = QFile::encodeName(path).toStdString();
        std::string batchOutcome;
        if (kind == "directory") {
            // The batch reader reads a folder with everything below it; this one holds nothing, and a
            // run that finds no sheet at all is a failure, not a silent success.
            QCOMPARE(run.status, 1);
            QCOMPARE(run.out, std::string());
            QVERIFY2(run.err.find("no pictures found in") != std::string::npos, run.err.c_str());
            batchOutcome =
                "exit 1; read as a folder of sheets: an empty folder gives no record, and no pictures found";
        } else {
            QCOMPARE(run.status, 1);
            const std::string expected = name + ": " + batchMessage.toStdString();
            QVERIFY2(run.err.find(expected) != std::string::npos,
                     ("expected '" + expected + "' in:\n" + run.err).c_str());
            QVERIFY2(run.out.starts_with(name + "\t\t\n") || run.out.starts_with(name + "\t"),
                     ("one empty record for the file, got: " + run.out).c_str());
            const std::size_t from = run.err.find(name + ": ") + name.size() + 2;
            batchOutcome = "exit 1; `" + Escaped(run.err.substr(from, run.err.find('\n', from) - from)) + "`";
        }
#ifndef MARKSHEET_SANITIZED
        // One sheet, whatever its header claims, stays within a couple of hundred megabytes.
        QVERIFY2(run.maxResidentKb < 200 * 1024, std::to_string(run.maxResidentKb).c_str());
#endif
        batchOutcome += "; " + std::to_string(run.maxResidentKb / 1024) + " MiB";
        std::printf("| %s | %s | %s |\n", QTest::currentDataTag(), windowOutcome.c_str(),
                    batchOutcome.c_str());
        std::fflush(stdout);
    }
};

}  // namespace marksheet::testing

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    marksheet::testing::BadInputTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "BadInputTest.moc"
