// Reading one sheet as a freshly started window would: its own canvas, set picture, repaint, the number
// reading and then the answer reading, text collected in memory.
#include "batch/ReadSheet.h"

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
#include <utility>

#include "base/SystemReason.h"
#include "batch/AtomicFile.h"
#include "batch/CanvasImage.h"
#include "batch/ResultFormat.h"
#include "canvas/SheetCanvas.h"
#include "picture/PictureRows.h"
#include "prepare/PlainReadingCheck.h"
#include "prepare/ReducedPicture.h"
#include "prepare/SheetPreparation.h"
#include "prepare/StraightView.h"
#include "recognition/SheetReading.h"

namespace marksheet {
namespace {

AnnotationError SystemFailure(int error) {
    return {.problem = AnnotationProblem::SystemError, .systemError = error, .detail = {}};
}

}  // namespace

namespace {

// What a caller asked for beside the result, and how to decode the picture again for the view.
struct ReadOutputs {
    std::vector<CanvasColour>* annotated = nullptr;
    StraightView* view = nullptr;
};

// The straightened view of a prepared sheet, from the picture held for it in the decode that prepared
// the sheet (`gathered`), else from the picture decoded once more: only a caller that asks for the view
// pays for it. Left empty when the picture gives no rows this time.
void RenderView(const PreparedSheet& sheet, const SheetCanvas::RowDecoder& decode,
                std::optional<ViewSource> gathered, StraightView& view) {
    if (!gathered) {
        ViewSourceRows rows;
        if (decode(rows)) return;
        gathered = rows.Take();
    }
    if (gathered) view = RenderStraightView(*gathered, sheet.pictureToCanvas, sheet.layout);
}

// A reading's text, letters and warnings into a result.
void TakeReading(SheetReading& reading, SheetResult& result) {
    result.number = std::move(reading.number);
    result.answers = std::move(reading.answers);
    result.questions = reading.questions;
    result.stoppedAfterBlock = reading.stoppedAfterBlock;
    result.numberBlank = reading.numberBlank;
    result.warnings = std::move(reading.warnings);
    result.numberGrid = reading.numberReading.grid;
    result.answerGrid = reading.answerReading.grid;
}

// A reduced picture prepared; nullopt when the sheet cannot be prepared (its marks were not found). A
// photographed page that needs a finer reduction has its picture decoded again for it.
std::optional<PreparedSheet> PrepareReduced(const ReducedPicture& reduced,
                                            const SheetCanvas::RowDecoder& decode,
                                            ReducedPicture* whole = nullptr) {
    const FinerReduction finer = [&decode, &whole](int factor,
                                                   const PicturePart& needed) -> std::optional<ReducedPicture> {
        // Kept whole by the first decode (factor 1, or 2 when it was decoded at half size): reduced
        // from there to the factor asked for or the nearest finer one, not decoded again; taken as it
        // is when that is its own (nothing needs it after).
        if (whole && whole->factor <= factor) {
            const int k = factor / whole->factor;
            if (k == 1) return std::move(*std::exchange(whole, nullptr));
            return ReduceFurther(*whole, k);
        }
        // Finer than the picture kept: decoded again at full size, into the kept picture's memory, only
        // the part needed where the picture's format allows.
        if (whole) KeepPlanesForReuse(std::move(*std::exchange(whole, nullptr)));
        ReducingRows rows(nullptr, nullptr, factor);
        rows.OnlyPart(needed);
        if (decode(rows)) return std::nullopt;
        return rows.Take();
    };
    PreparationResult prepared = PrepareSheet(reduced, HeadlessBackgroundColour, finer);
    // A small page's marks, too small to be found on the page's reduction of a photo decoded at half
    // size, are looked for once more on the half-size picture itself (a picture kept at full size is not
    // searched whole: that would cost many times a page's search for a picture that holds no sheet).
    if (std::holds_alternative<PreparationProblem>(prepared) && whole && whole->factor > 1 &&
        whole->factor < reduced.factor) {
        ReducedPicture half = std::move(*std::exchange(whole, nullptr));
        prepared = PrepareSheet(half, HeadlessBackgroundColour, finer);
        KeepPlanesForReuse(std::move(half));
    }
    // Nothing needs the picture kept whole after the preparation: its memory serves the thread's next.
    if (whole) KeepPlanesForReuse(std::move(*whole));
    if (auto* sheet = std::get_if<PreparedSheet>(&prepared)) return std::move(*sheet);
    return std::nullopt;
}

// A picture's rows reduced as they are decoded, and prepared; nullopt when the picture gives no rows or
// the sheet cannot be prepared. With `view`, the same rows also gather the picture the straightened
// view is drawn from, so that it costs no second decode.
std::optional<PreparedSheet> PrepareRows(const SheetCanvas::RowDecoder& decode, ViewSourceRows* view) {
    ReducingRows rows(view);
    if (decode(rows)) return std::nullopt;
    const std::optional<ReducedPicture> reduced = rows.Take();
    if (!reduced) return std::nullopt;
    return PrepareReduced(*reduced, decode);
}

// Picture bytes decoded again, reduced as they come, and prepared: the full-size picture is never held.
std::optional<PreparedSheet> PrepareBytes(std::span<const std::uint8_t> bytes, ViewSourceRows* view) {
    return PrepareRows(
        [bytes](PictureRows& rows) { return DecodePictureRows(bytes, HeadlessBackgroundColour, rows); },
        view);
}

// What the decode that loads the canvas also gathers for the preparation: the page's reduction, the
// picture kept whole for a photo whose page needs it finer, and the picture's own size.
struct SharedDecode {
    std::optional<ReducedPicture> reduced, whole;
    std::optional<std::pair<int, int>> pictureSize;

    // The sheet prepared from these, else (nothing was reduced) by `ownDecode`.
    template <class OwnDecode>
    std::optional<PreparedSheet> Prepare(const SheetCanvas::RowDecoder& decode, OwnDecode&& ownDecode) {
        return reduced ? PrepareReduced(*reduced, decode, whole ? &*whole : nullptr) : ownDecode();
    }
};

// The canvas loaded from one decode whose rows are also reduced for the preparation (when the picture
// is one the judge may send there), so that a sheet whose plain reading is in doubt is prepared without
// decoding its picture a second time; a picture that may be a photo is also kept whole, for a page that
// needs reducing finer.
//
// A photo (a JPEG) is decoded at half its size: its page is found there, and read there unless it
// fills so little of the picture that its boxes need every pixel, when it is decoded again at full
// size. The canvas then shows the half-size picture.
PictureLoad LoadAndReduce(SheetCanvas& canvas, const SheetCanvas::RowDecoder& decode, SharedDecode& shared) {
    return canvas.LoadPictureRows([&](PictureRows& shown) {
        ReducingRows rows(&shown, MayBePreparedAutomatically);
        rows.KeepWholeWhen(MayBePhotographed);
        rows.HalveWhen(MayBePhotographed);
        const std::optional<DecodeProblem> error = decode(rows);
        shared.reduced = rows.Take();
        shared.whole = rows.TakeWhole();
        shared.pictureSize = rows.SourceSize();
        return error;
    });
}

// The readings on a canvas showing the prepared image. `gathered`: the picture for the view, when the
// decode that prepared the sheet held it.
SheetResult ReadPrepared(const std::string& name, const PreparedSheet& sheet, const ReadOutputs& outputs,
                         const SheetCanvas::RowDecoder& decode, std::optional<ViewSource> gathered) {
    SheetResult result;
    result.file = name;
    SheetCanvas canvas(HeadlessBackgroundColour);
    canvas.LoadCanvasImage(sheet.canvas);
    SheetReading reading = ReadWholeSheet(canvas);
    TakeReading(reading, result);
    // A photographed page placed on three of its marks: the one not found is named, so that a person
    // looks.
    if (sheet.photo.lostMark) {
        SheetWarning warning;
        warning.kind = SheetWarning::Kind::CornerMissing;
        warning.corner = *sheet.photo.lostMark;
        result.warnings.insert(result.warnings.begin(), warning);  // missing corners come first
    }
    // A box the scan cut off reads blank whatever it holds: say so rather than pass the blank off as
    // the candidate's.
    for (int column : sheet.offPicture.numberColumns) {
        SheetWarning warning;
        warning.kind = SheetWarning::Kind::OffPicture;
        warning.column = column;
        result.warnings.push_back(warning);
    }
    for (int question : sheet.offPicture.questions) {
        SheetWarning warning;
        warning.kind = SheetWarning::Kind::OffPicture;
        warning.question = question;
        result.warnings.push_back(warning);
    }
    // Ink outside the boxes was left out of the canvas; where there was much, the paper is not as
    // the candidate left it.
    for (int column : sheet.strayInk.numberColumns) {
        SheetWarning warning;
        warning.kind = SheetWarning::Kind::StrayInk;
        warning.column = column;
        result.warnings.push_back(warning);
    }
    for (int block : sheet.strayInk.blocks) {
        SheetWarning warning;
        warning.kind = SheetWarning::Kind::StrayInk;
        warning.block = block;
        result.warnings.push_back(warning);
    }
    // A box holding some ink of the sheet's darkness, too little to count, was left white: the
    // candidate may have meant it (a hurried mark, one half lost under a stripe or a highlighter).
    for (const BoxInDoubt& box : sheet.inDoubt) {
        SheetWarning warning;
        warning.kind = SheetWarning::Kind::WeakMark;
        warning.column = box.column;
        warning.question = box.question;
        warning.rows = {box.row};
        result.warnings.push_back(warning);
    }
    // A photo too blurred or too small for its boxes: whatever was read, a person looks at it.
    for (const auto& [doubt, kind] : {std::pair{sheet.photo.blurred, SheetWarning::Kind::PhotoBlurred},
                                      std::pair{sheet.photo.tooSmall, SheetWarning::Kind::PhotoTooSmall}})
        if (doubt) {
            SheetWarning warning;
            warning.kind = kind;
            result.warnings.push_back(warning);
        }
    result.prepared = PreparedFigures(sheet.facts);
    if (outputs.annotated) *outputs.annotated = canvas.Snapshot();
    if (outputs.view) RenderView(sheet, decode, std::move(gathered), *outputs.view);
    return result;
}

// The readings of a sheet whose picture the canvas has just loaded (or failed to), prepared when asked
// or, under auto, when the plain reading is not clean. prepare() makes the prepared sheet on demand.
// pictureSize: the picture's own size where the canvas was shown it smaller.
template <class Prepare>
SheetResult ReadLoadedCanvas(const std::string& name, SheetCanvas& canvas, const PictureLoad& load,
                             const ReadOutputs& outputs, const SheetCanvas::RowDecoder& decode,
                             PrepareMode mode, Prepare&& prepare,
                             std::optional<std::pair<int, int>> pictureSize = std::nullopt) {
    SheetResult result;
    result.file = name;
    if (const auto* error = std::get_if<DecodeProblem>(&load)) {
        result.status = SheetStatus::Undecodable;
        result.reason = std::string(DecodeProblemMessage(*error));
        return result;
    }

    SheetReading reading = ReadWholeSheet(canvas);
    bool prepareWanted = mode == PrepareMode::Always;
    if (mode == PrepareMode::Auto) {
        // Read as the window reads first; only a sheet whose reading is not clean pays for the
        // preparation (its picture was reduced for it in the same decode).
        std::optional<std::pair<int, int>> size = canvas.DecodedPictureSize();
        if (size && pictureSize) size = pictureSize;
        if (PlainReadingInDoubt(reading, canvas.Snapshot(), size)) {
            // The view, when asked for, is drawn from the picture decoded once more: gathering it in
            // the first decode would cost every sheet read plain.
            if (std::optional<PreparedSheet> sheet = prepare())
                return ReadPrepared(name, *sheet, outputs, decode, std::nullopt);
            prepareWanted = true;
        }
    }
    TakeReading(reading, result);
    // Never a guess: a sheet that wanted preparing and could not be prepared keeps its plain reading,
    // flagged.
    if (prepareWanted) {
        SheetWarning warning;
        warning.kind = SheetWarning::Kind::MarksNotFound;
        result.warnings.push_back(warning);
    }
    if (outputs.annotated) *outputs.annotated = canvas.Snapshot();
    return result;
}

SheetResult ReadBytes(const std::string& name, std::span<const std::uint8_t> bytes,
                      const ReadOutputs& outputs, PrepareMode prepare) {
    const SheetCanvas::RowDecoder decode = [bytes](PictureRows& rows) {
        return DecodePictureRows(bytes, HeadlessBackgroundColour, rows);
    };
    if (prepare == PrepareMode::Always && DetectPictureFormat(bytes) != PictureFormat::Unknown) {
        // A view asked for is gathered in the same decode as the preparation.
        ViewSourceRows view;
        if (std::optional<PreparedSheet> sheet = PrepareBytes(bytes, outputs.view ? &view : nullptr))
            return ReadPrepared(name, *sheet, outputs, decode, outputs.view ? view.Take() : std::nullopt);
    }
    SheetCanvas canvas(HeadlessBackgroundColour);
    if (prepare == PrepareMode::Auto) {
        SharedDecode shared;
        const PictureLoad load = LoadAndReduce(canvas, decode, shared);
        return ReadLoadedCanvas(
            name, canvas, load, outputs, decode, prepare,
            [&] { return shared.Prepare(decode, [&] { return PrepareBytes(bytes, nullptr); }); },
            shared.pictureSize);
    }
    const PictureLoad load = canvas.LoadPicture(bytes);
    return ReadLoadedCanvas(name, canvas, load, outputs, decode, prepare,
                            [&] { return PrepareBytes(bytes, nullptr); });
}

SheetResult ReadPage(const SheetPage& page, int pdfDpi, const ReadOutputs& outputs, PrepareMode prepare) {
    const std::string& name = page.name;
    // The page's own reason is kept; the canvas and the preparation only learn that there is no picture.
    std::optional<PageError> failure;
    const SheetCanvas::RowDecoder decode = [&](PictureRows& rows) -> std::optional<DecodeProblem> {
        failure = DecodePageRows(page.path, page.format, page.page, pdfDpi, HeadlessBackgroundColour, rows);
        if (failure) return DecodeProblem::Corrupt;
        return std::nullopt;
    };
    const auto failed = [&] {
        SheetResult result;
        result.file = name;
        result.status =
            failure->problem == PageProblem::Unopenable ? SheetStatus::Unreadable : SheetStatus::Undecodable;
        result.reason = PageErrorMessage(*failure);
        return result;
    };
    if (prepare == PrepareMode::Always) {
        ViewSourceRows view;
        if (std::optional<PreparedSheet> sheet = PrepareRows(decode, outputs.view ? &view : nullptr))
            return ReadPrepared(name, *sheet, outputs, decode, outputs.view ? view.Take() : std::nullopt);
        if (failure) return failed();
    }
    SheetCanvas canvas(HeadlessBackgroundColour);
    SharedDecode shared;
    const PictureLoad load = prepare == PrepareMode::Auto ? LoadAndReduce(canvas, decode, shared)
                                                          : canvas.LoadPictureRows(decode);
    if (failure) return failed();
    return ReadLoadedCanvas(
        name, canvas, load, outputs, decode, prepare,
        [&] { return shared.Prepare(decode, [&] { return PrepareRows(decode, nullptr); }); },
        shared.pictureSize);
}

SheetResult ReadFile(const std::string& path, const ReadOutputs& outputs, PrepareMode prepare) {
    auto content = ReadWholeFile(path);
    if (auto* failure = std::get_if<FileReadError>(&content)) {
        SheetResult result;
        result.file = path;
        result.status = SheetStatus::Unreadable;
        result.reason = std::move(failure->detail);
        return result;
    }
    const auto& bytes = std::get<std::vector<std::uint8_t>>(content);
    return ReadBytes(path, bytes, outputs, prepare);
}

}  // namespace

bool PlainReadingInDoubt(const SheetReading& reading, std::span<const CanvasColour> canvas,
                         std::optional<std::pair<int, int>> pictureSize) {
    if (!pictureSize) return false;
    // A blank number column and answers after a blank block are what the sheet holds (the judge looks
    // for light ink and misplaced marks itself); every other warning is a doubt.
    const bool doubtful =
        std::any_of(reading.warnings.begin(), reading.warnings.end(), [](const SheetWarning& w) {
            return w.kind != SheetWarning::Kind::ColumnWithoutInk &&
                   w.kind != SheetWarning::Kind::AnswersLeftUnread;
        });
    const PlainVerdict verdict = JudgePlainReading(canvas, reading.numberReading, reading.answerReading,
                                                   doubtful, pictureSize->first, pictureSize->second);
    return verdict != PlainVerdict::Holds && verdict != PlainVerdict::NotPreparable;
}

SheetResult ReadSheet(const SheetSource& source, const ReadOptions& options) {
    const ReadOutputs outputs{.annotated = options.annotated, .view = options.straightView};
    // A view is given for this sheet or none: never one left from an earlier sheet.
    if (outputs.view) *outputs.view = {};
    if (const auto* bytes = std::get_if<SheetBytes>(&source))
        return ReadBytes(bytes->name, bytes->bytes, outputs, options.prepare);
    if (const auto* file = std::get_if<SheetFile>(&source))
        return ReadFile(file->path, outputs, options.prepare);
    return ReadPage(std::get<SheetPage>(source), options.pdfDpi, outputs, options.prepare);
}

std::optional<AnnotationError> WriteAnnotationPng(const std::string& path,
                                                  const std::vector<CanvasColour>& canvas,
                                                  StraightView* view) {
    if (canvas.size() != static_cast<std::size_t>(CanvasWidth) * CanvasHeight)
        return AnnotationError{.problem = AnnotationProblem::NoCanvas, .systemError = 0, .detail = {}};
    const QImage image = SheetAsRead(canvas, view);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return AnnotationError{.problem = AnnotationProblem::EncodingFailed,
                               .systemError = 0,
                               .detail = writer.errorString().toStdString()};

    // Paths stay byte strings end to end: a file name that is not valid UTF-8 still works.
    AtomicFile file(path);
    std::optional<AtomicFileError> failure =
        file.Write(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    if (!failure) failure = file.Commit();
    if (failure)
        return AnnotationError{.problem = AnnotationProblem::NotWritten,
                               .systemError = failure->systemError,
                               .detail = AtomicFileErrorMessage(*failure)};
    return std::nullopt;
}

std::optional<AnnotationError> MakeAnnotationFolder(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return SystemFailure(errno);
        if (slash == std::string::npos) break;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return SystemFailure(errno);
    if (!S_ISDIR(info.st_mode)) return SystemFailure(ENOTDIR);
    return std::nullopt;
}

std::string AnnotationErrorMessage(const AnnotationError& error) {
    switch (error.problem) {
        case AnnotationProblem::NoCanvas:
            return "no canvas to write";
        case AnnotationProblem::EncodingFailed:
            return "PNG encoding failed: " + error.detail;
        case AnnotationProblem::SystemError:
            return SystemReason(error.systemError);
        case AnnotationProblem::NotWritten:
            return error.detail;
    }
    return "not written";
}

}  // namespace marksheet
