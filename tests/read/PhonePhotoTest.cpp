// Black-box tests of marksheet-read on what teachers' phones make of a filled sheet: a JPEG stored
// sideways or upside down with its EXIF Orientation, a HEIC and a WebP, alone and in a folder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTransform>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ExifJpeg.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestMain.h"

namespace fs = std::filesystem;

namespace {

using namespace marksheet::testing;

ProgramRun Read(const std::vector<std::string>& args) {
    return RunProgram(TestArgument("reader"), args);
}

fs::path PhonePhotos() {
    return fs::path(TestArgument("samples")) / "phone-photos";
}

// number and answers of the samples' sidecar.
struct Expected {
    std::string number, answers;
};
Expected ReadExpected(const fs::path& path) {
    Expected expected;
    std::string text = ReadFile(path);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        const std::string line = text.substr(start, stop - start);
        if (line.starts_with("number=")) expected.number = line.substr(7);
        if (line.starts_with("answers=")) expected.answers = line.substr(8);
        start = stop + 1;
    }
    return expected;
}

std::string Record(const fs::path& file, const Expected& expected) {
    return file.string() + "\t" + expected.number + "\t" + expected.answers + "\n";
}

// A JPEG of the picture with an EXIF block (little-endian, IFD0 holding only the Orientation) right
// after its start marker, as a phone writes it.
std::string TaggedJpeg(const QImage& stored, int orientation) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    EXPECT_TRUE(writer.write(stored)) << writer.errorString().toStdString();
    return Tagged(data, OrientationBlock(orientation)).toStdString();
}

// A filled A4 form at 100 dpi as marksheet-form prints it, and what it holds.
struct FilledForm {
    QImage picture;
    Expected expected;
};
FilledForm MakeForm(const fs::path& folder) {
    const Expected expected{"318275064", "EDCBAABCDEBDACEEACDB"};
    const fs::path png = folder / "upright.png";
    const ProgramRun made =
        RunProgram(TestArgument("form"), {"--paper", "a4", "--dpi", "100", "--number", expected.number,
                                          "--answers", expected.answers, "-o", png.string()});
    EXPECT_EQ(made.status, 0) << made.err;
    return {QImage(QString::fromStdString(png.string())), expected};
}

TEST(PhonePhotos, HeicAndWebpOfAFilledSheetReadExactly) {
    const Expected expected = ReadExpected(PhonePhotos() / "filled-sheet.expected");
    ASSERT_EQ(expected.number.size(), 9u) << "the samples' sidecar is missing or empty";
    for (const char* name : {"filled-sheet.heic", "filled-sheet.webp"}) {
        const fs::path file = PhonePhotos() / name;
        const ProgramRun run = Read({file.string()});
        EXPECT_EQ(run.out, Record(file, expected)) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// A phone photo of a pencil-filled sheet lying aslant on a wooden desk, its sensor pixels stored
// sideways with EXIF Orientation 6, and the same photo encoded again as HEIC (without the tag: the
// page lies sideways in it).
TEST(PhonePhotos, APhotoOnADeskReadsExactlyAsJpegAndAsHeic) {
    const Expected expected = ReadExpected(PhonePhotos() / "desk-photo.expected");
    ASSERT_EQ(expected.number.size(), 9u) << "the photo's sidecar is missing or empty";
    for (const char* name : {"desk-photo-exif6.jpg", "desk-photo.heic"}) {
        const fs::path file = PhonePhotos() / name;
        const ProgramRun run = Read({file.string()});
        EXPECT_EQ(run.out, Record(file, expected)) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

TEST(PhonePhotos, JpegsStoredTurnedReadExactlyByTheirOrientation) {
    ScratchFolder folder;
    const FilledForm form = MakeForm(folder.path);
    ASSERT_FALSE(form.picture.isNull());
    struct Way {
        int orientation;
        const char* name;
        QTransform stored;
    };
    for (const Way& way : {Way{6, "held-upright.jpg", QTransform().rotate(-90)},
                           Way{8, "held-the-other-way.jpg", QTransform().rotate(90)},
                           Way{3, "upside-down.jpg", QTransform().rotate(180)}}) {
        const fs::path file = folder.path / way.name;
        WriteFile(file, TaggedJpeg(form.picture.transformed(way.stored), way.orientation));
        const ProgramRun run = Read({file.string()});
        EXPECT_EQ(run.out, Record(file, form.expected)) << run.err;
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

TEST(PhonePhotos, AFolderReadsItsPhoneFormatsAndNamesWhatItSkips) {
    ScratchFolder folder;
    const fs::path scans = folder.path / "scans";
    fs::create_directories(scans);
    const Expected expected = ReadExpected(PhonePhotos() / "filled-sheet.expected");
    fs::copy_file(PhonePhotos() / "filled-sheet.heic", scans / "a.heic");
    fs::copy_file(PhonePhotos() / "filled-sheet.webp", scans / "b.webp");
    fs::copy_file(PhonePhotos() / "filled-sheet.heic", scans / "c.HEIF");
    WriteFile(scans / "notes.txt", "the second class's sheets come tomorrow\n");
    const ProgramRun run = Read({scans.string()});
    EXPECT_EQ(run.out, Record(scans / "a.heic", expected) + Record(scans / "b.webp", expected) +
                           Record(scans / "c.HEIF", expected))
        << run.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("1 file skipped, not pictures: " + (scans / "notes.txt").string()),
              std::string::npos)
        << run.err;
}

}  // namespace
