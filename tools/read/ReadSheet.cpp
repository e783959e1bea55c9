// Reading one sheet as a freshly started window would: its own canvas, set picture, repaint, the number
// reading and then the answer reading, text collected in memory.
#include "ReadSheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <system_error>

#include "Decoders.h"
#include "PlainReadingCheck.h"
#include "ReadingChecks.h"
#include "SheetCanvas.h"
#include "SheetPreparation.h"
#include "SheetReader.h"
#include "SheetWarnings.h"

namespace marksheet {
namespace {

// The two result boxes of one sheet, kept in memory. The readings of one sheet run one after the
// other on one thread, so nothing here is shared.
class CollectedText final : public TextSink {
public:
    void Append(ResultBox box, std::string_view text) override {
        (box == ResultBox::Number ? number : answers).append(text);
    }
    std::string number;
    std::string answers;
};

// Closes a file descriptor on every way out.
struct FileCloser {
    int fd;
    ~FileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// The system's own words for an error number (thread-safe, unlike strerror on some systems).
std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

}  // namespace

std::variant<std::vector<std::uint8_t>, std::string> ReadWholeFile(const std::string& path) {
    // Non-blocking open so that a FIFO without a writer cannot hang the batch; cleared again below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return SystemReason(errno);
    FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) return SystemReason(errno);
    if (S_ISDIR(info.st_mode)) return SystemReason(EISDIR);
    // Pipes are read (process substitution hands files over that way); devices and sockets are not.
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) return std::string("not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > MaxSheetFileBytes)
        return std::string("larger than 512 MiB, too large for a sheet picture");
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    std::vector<std::uint8_t> bytes;
    try {
        // The size is a hint only: the file may grow or shrink while it is read.
        bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t used = 0;
        for (;;) {
            if (used == bytes.size()) {
                if (bytes.size() > MaxSheetFileBytes)
                    return std::string("larger than 512 MiB, too large for a sheet picture");
                bytes.resize(std::min<std::size_t>(bytes.size() * 2, MaxSheetFileBytes + 1));
            }
            const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                return SystemReason(errno);
            }
            if (n == 0) break;
            used += static_cast<std::size_t>(n);
        }
        if (used > MaxSheetFileBytes)
            return std::string("larger than 512 MiB, too large for a sheet picture");
        bytes.resize(used);
    } catch (const std::bad_alloc&) {
        return std::string("not enough memory to read it");
    }
    return bytes;
}

namespace {

// Both readers on a fresh reader over a shown canvas; the result's text, letters and warnings.
struct CanvasReading {
    NumberReading number;
    AnswerReading answers;
};
CanvasReading ReadCanvas(SheetCanvas& canvas, SheetResult& result) {
    CollectedText text;
    SheetReader reader(canvas, text);
    CanvasReading reading{reader.ReadNumberGrid(), reader.ReadAnswerGrid()};
    result.number = text.number;
    result.answers = text.answers;
    for (std::size_t q = 0; q < reading.answers.rows.size(); ++q) {
        const std::string_view letter = OptionLetter(reading.answers.rows[q]);
        result.questions[q] = letter.empty() ? 0 : letter.front();
    }
    result.stoppedAfterBlock = reading.answers.stoppedAfterBlock;
    // Counted after both readings, on the finished canvas, without drawing: the overlay never adds a
    // dark sample, and this is the canvas the answer reader itself would have seen further on.
    result.warnings =
        CollectWarnings(reading.number, reading.answers, FindBlocksLeftUnread(canvas, reading.answers));
    return reading;
}

// A JPEG's rows reduced for the preparation as they are decoded: the full-size picture is never held.
class ReducingRows final : public PictureRows {
public:
    void Begin(int width, int height) override {
        const std::optional<FormFrame> frame = FrameForPage(width, height);
        reducer.emplace(width, height, frame ? ReductionFactor(*frame) : 1);
        row.resize(static_cast<std::size_t>(width));
    }
    CanvasColour* RowBuffer(int) override { return row.data(); }
    void RowDone(int y) override { reducer->AddRow(y, row.data()); }
    bool KeepsTopByte() const override { return false; }
    std::optional<PictureReducer> reducer;

private:
    std::vector<CanvasColour> row;
};

// The sheet decoded at full size and prepared, then read on a canvas showing the prepared image;
// nullopt when it cannot be prepared (the caller keeps the plain reading).
std::optional<SheetResult> ReadPrepared(const std::string& name, std::span<const std::uint8_t> bytes,
                                        std::vector<CanvasColour>* annotated) {
    std::optional<PreparationResult> prepared;
    if (DetectPictureFormat(bytes) == PictureFormat::Jpeg) {
        ReducingRows rows;
        if (DecodeJpegRows(bytes, rows) || !rows.reducer) return std::nullopt;
        prepared = PrepareSheet(rows.reducer->Take(), HeadlessBackgroundColour);
    } else {
        const DecodeResult decoded = DecodePicture(bytes, HeadlessBackgroundColour);
        const auto* picture = std::get_if<Picture>(&decoded);
        if (!picture) return std::nullopt;
        prepared = PrepareSheet(*picture, HeadlessBackgroundColour);
    }
    auto* sheet = std::get_if<PreparedSheet>(&*prepared);
    if (!sheet) return std::nullopt;
    SheetResult result;
    result.file = name;
    SheetCanvas canvas(HeadlessBackgroundColour);
    canvas.LoadCanvasImage(sheet->canvas);
    ReadCanvas(canvas, result);
    result.prepared = sheet->facts;
    if (annotated) *annotated = canvas.Snapshot();
    return result;
}

}  // namespace

SheetResult ReadSheetBytes(const std::string& name, std::span<const std::uint8_t> bytes,
                           std::vector<CanvasColour>* annotated, PrepareMode prepare) {
    SheetResult result;
    result.file = name;

    if (prepare == PrepareMode::Always && DetectPictureFormat(bytes) != PictureFormat::Unknown) {
        if (std::optional<SheetResult> prepared = ReadPrepared(name, bytes, annotated))
            return std::move(*prepared);
    }

    SheetCanvas canvas(HeadlessBackgroundColour);
    canvas.SetPicture(bytes);
    canvas.Repaint();
    if (const auto error = canvas.LastDecodeError()) {
        result.status = SheetStatus::Undecodable;
        result.reason = std::string(DecodeErrorMessage(*error));
        return result;
    }
    if (!canvas.Placement()) {
        // Defensive: a picture the canvas neither showed nor named an error for is still no picture.
        result.status = SheetStatus::Undecodable;
        result.reason = "no picture";
        return result;
    }

    const CanvasReading plain = ReadCanvas(canvas, result);
    bool prepareWanted = prepare == PrepareMode::Always;
    if (prepare == PrepareMode::Auto) {
        // Read as the window reads first; only a sheet whose reading is not clean pays for the
        // full-size decode and the preparation.
        const auto size = canvas.DecodedPictureSize();
        // A blank number column and answers after a blank block are what the sheet holds; the judge
        // looks for light ink and misplaced marks itself. Every other warning is a doubt.
        const bool doubtful =
            std::any_of(result.warnings.begin(), result.warnings.end(), [](const SheetWarning& w) {
                return w.kind != SheetWarning::Kind::ColumnWithoutInk &&
                       w.kind != SheetWarning::Kind::AnswersLeftUnread;
            });
        const PlainVerdict verdict = size ? JudgePlainReading(canvas.Snapshot(), plain.number, plain.answers,
                                                              doubtful, size->first, size->second)
                                          : PlainVerdict::NotPreparable;
        if (verdict != PlainVerdict::Holds && verdict != PlainVerdict::NotPreparable) {
            if (std::optional<SheetResult> prepared = ReadPrepared(name, bytes, annotated))
                return std::move(*prepared);
            prepareWanted = true;
        }
    }
    // Never a guess: a sheet that wanted preparing and could not be prepared keeps its plain reading,
    // flagged.
    if (prepareWanted) {
        SheetWarning warning;
        warning.kind = SheetWarning::Kind::MarksNotFound;
        result.warnings.push_back(warning);
    }
    if (annotated) *annotated = canvas.Snapshot();
    return result;
}

SheetResult ReadSheetFile(const std::string& path, std::vector<CanvasColour>* annotated,
                          PrepareMode prepare) {
    auto content = ReadWholeFile(path);
    if (auto* reason = std::get_if<std::string>(&content)) {
        SheetResult result;
        result.file = path;
        result.status = SheetStatus::Unreadable;
        result.reason = std::move(*reason);
        return result;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(content);
    return ReadSheetBytes(path, bytes, annotated, prepare);
}

std::string WriteCanvasPng(const std::string& path, const std::vector<CanvasColour>& pixels) {
    if (pixels.size() != static_cast<std::size_t>(CanvasWidth) * CanvasHeight) return "no canvas to write";
    QImage image(CanvasWidth, CanvasHeight, QImage::Format_RGB32);
    for (int y = 0; y < CanvasHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < CanvasWidth; ++x) {
            const auto c = static_cast<std::uint32_t>(pixels[static_cast<std::size_t>(y) * CanvasWidth + x]);
            line[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return "PNG encoding failed: " + writer.errorString().toStdString();

    // Paths stay byte strings end to end: a file name that is not valid UTF-8 still works.
    const std::string temporary = path + ".part";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return SystemReason(errno);
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(png.size())) {
        const ssize_t n =
            ::write(fd, png.constData() + written, static_cast<std::size_t>(png.size()) - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string reason = SystemReason(n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(temporary.c_str());
            return reason;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const std::string reason = SystemReason(errno);
        ::unlink(temporary.c_str());
        return reason;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = SystemReason(errno);
        ::unlink(temporary.c_str());
        return reason;
    }
    return {};
}

}  // namespace marksheet
