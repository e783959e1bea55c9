// Reading one sheet as a freshly started window would: its own canvas, set picture, repaint, the number
// reading and then the answer reading, text collected in memory.
#include "ReadSheet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <new>
#include <system_error>

#include "Colour.h"
#include "ReadingChecks.h"
#include "SheetCanvas.h"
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

// The system's own words for an error number (thread-safe, unlike strerror on some systems).
std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

}  // namespace

SheetResult ReadSheetBytes(const std::string& name, std::span<const std::uint8_t> bytes,
                           std::vector<CanvasColour>* annotated) {
    SheetResult result;
    result.file = name;

    SheetCanvas canvas(HeadlessBackgroundColour);
    const PictureLoad load = canvas.LoadPicture(bytes);
    if (const auto* error = std::get_if<DecodeError>(&load)) {
        result.status = SheetStatus::Undecodable;
        result.reason = std::string(DecodeErrorMessage(*error));
        return result;
    }

    CollectedText text;
    SheetReader reader(canvas, text);
    const NumberReading number = reader.ReadNumberGrid();
    const AnswerReading answers = reader.ReadAnswerGrid();
    result.number = text.number;
    result.answers = text.answers;
    for (std::size_t q = 0; q < answers.rows.size(); ++q) {
        const std::string_view letter = OptionLetter(answers.rows[q]);
        result.questions[q] = letter.empty() ? 0 : letter.front();
    }
    result.stoppedAfterBlock = answers.stoppedAfterBlock;
    // Counted after both readings, on the finished canvas, without drawing: the overlay never adds a
    // dark sample, and this is the canvas the answer reader itself would have seen further on.
    result.warnings = CollectWarnings(number, answers, FindBlocksLeftUnread(canvas, answers));
    if (annotated) *annotated = canvas.Snapshot();
    return result;
}

SheetResult ReadSheetFile(const std::string& path, std::vector<CanvasColour>* annotated) {
    auto content = ReadWholeFile(path);
    if (auto* failure = std::get_if<FileReadFailure>(&content)) {
        SheetResult result;
        result.file = path;
        result.status = SheetStatus::Unreadable;
        result.reason = std::move(failure->message);
        return result;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(content);
    return ReadSheetBytes(path, bytes, annotated);
}

std::string WriteCanvasPng(const std::string& path, const std::vector<CanvasColour>& pixels) {
    if (pixels.size() != static_cast<std::size_t>(CanvasWidth) * CanvasHeight) return "no canvas to write";
    QImage image(CanvasWidth, CanvasHeight, QImage::Format_RGB32);
    for (int y = 0; y < CanvasHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < CanvasWidth; ++x) {
            const CanvasColour c = pixels[static_cast<std::size_t>(y) * CanvasWidth + x];
            line[x] = qRgb(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)), static_cast<int>(BlueOf(c)));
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
