// A sheet under review taken again through the batch road.
#include "tools/review/SheetLoading.h"

#include <QImageReader>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "base/Canvas.h"
#include "batch/CanvasImage.h"
#include "batch/ReadSheet.h"
#include "batch/ResultFormat.h"
#include "form/PictureLayout.h"
#include "picture/PictureLimits.h"

namespace marksheet {
namespace {

// Reads at most the first 16 bytes, and only as many as were actually read (`gcount`) go to the
// detector. A file that is shorter, missing or unopenable therefore hands over fewer bytes,
// possibly none.
PagedFormat FormatOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<std::uint8_t, 16> first{};
    in.read(reinterpret_cast<char*>(first.data()), first.size());
    return DetectPagedFormat(std::span(first.data(), static_cast<std::size_t>(in.gcount())));
}

}  // namespace

// The suffix is rebuilt from the rounded page number and cut only on an exact match. For example,
// "exam.pdf#page=3" with page 3.0 gives "exam.pdf", while the same name with page 4 is kept whole.
// A record with no page returns its name unchanged.
std::string ScanPath(const SheetResult& record) {
    if (!record.page) return record.file;
    const std::string suffix = "#page=" + std::to_string(static_cast<long long>(std::llround(*record.page)));
    if (record.file.ends_with(suffix)) return record.file.substr(0, record.file.size() - suffix.size());
    return record.file;
}

LoadedSheet LoadSheet(const SheetResult& record, const std::string& resultsFolder, int pdfDpi) {
    LoadedSheet loaded;
    std::string path = ScanPath(record);
    std::error_code ignored;
    // The reader names scans as it was given them, often relative to the folder it ran in, which is
    // usually the results file's own.
    if (!resultsFolder.empty() && std::filesystem::path(path).is_relative() &&
        !std::filesystem::exists(path, ignored) &&
        std::filesystem::exists(std::filesystem::path(resultsFolder) / path, ignored))
        path = (std::filesystem::path(resultsFolder) / path).string();
    // The preparation follows what the record says happened, so the canvas shown is the one the
    // readers saw: Always when the record holds a prepared value, Never otherwise.
    const PrepareMode mode = record.prepared.has_value() ? PrepareMode::Always : PrepareMode::Never;
    std::vector<CanvasColour> pixels;
    StraightView view;
    // ReadSheet writes its overlay canvas and straightened view into these locals through the
    // pointers. Each call therefore fills only its own buffers.
    const ReadOptions options{.prepare = mode, .pdfDpi = pdfDpi, .annotated = &pixels, .straightView = &view};
    SheetResult result;
    // The file's leading bytes are looked at only for a record with a page. A paged record whose
    // file is no longer recognised as paged falls through to being read as a single picture file.
    const PagedFormat format = record.page ? FormatOf(path) : PagedFormat::None;
    if (format != PagedFormat::None) {
        // The page keeps the record's full name, "#page=N" included, while the path is the
        // resolved file the bytes come from.
        const SheetPage page{.name = record.file,
                             .path = path,
                             .format = format,
                             .page = static_cast<int>(std::llround(*record.page))};
        // A page that cannot be read now says why in its reason, as a file does (below).
        result = ReadSheet(page, options);
    } else {
        result = ReadSheet(SheetFile{path}, options);
    }
    // A read that succeeds but leaves a canvas of the wrong pixel count counts as a failure too.
    // Returning early leaves `canvas` null, which the picture widget shows as a scan that cannot
    // be read.
    if (result.status != SheetStatus::Ok ||
        pixels.size() != static_cast<std::size_t>(CanvasWidth) * CanvasHeight) {
        loaded.note = "The scan '" + path + "' cannot be read now (" +
                      (result.status != SheetStatus::Ok ? result.reason : std::string("no picture")) +
                      "): it may have moved since it was read. The reading is shown as it was recorded.";
        return loaded;
    }
    loaded.canvas = CanvasImage(pixels);
    loaded.numberGrid = result.numberGrid;
    loaded.answerGrid = result.answerGrid;
    loaded.prepared = result.prepared.has_value();
    // The placement converts view pixels to canvas pixels on each axis. For example, a view 800
    // pixels wide at 2 view pixels per canvas pixel covers 400 canvas pixels from its canvas
    // origin.
    if (!view.Empty()) {
        loaded.straight = StraightViewImage(view);
        loaded.straightPlace = QRectF(view.canvasOriginX, view.canvasOriginY, view.width / view.viewPerCanvasX,
                                      view.height / view.viewPerCanvasY);
    }
    // Set only when the file on disk is itself the picture that was read, that is, neither
    // prepared nor a page of a paged file.
    if (!loaded.prepared && format == PagedFormat::None) loaded.scanFile = path;
    // A record that failed but now reads gets its own note. Otherwise a changed number or changed
    // answers produce the replaced-scan note, and a match leaves the note empty.
    if (!record.Ok())
        loaded.note = "This sheet failed when it was read (" + std::string(StatusName(record.status)) +
                      "); now it reads.";
    else if (result.number != record.number || result.questions != record.questions)
        loaded.note = "The scan '" + path +
                      "' reads differently now than when it was read: it may have been replaced. The "
                      "reading is shown as it was recorded.";
    return loaded;
}

ScanPicture LoadScanPicture(const std::string& path) {
    ScanPicture scan;
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);  // the canvas shows the pixels as stored, so must this
    const QSize size = reader.size();
    // The same bound the readers' decoders keep, checked before any pixel is held.
    if (!size.isValid() || std::int64_t{size.width()} * size.height() > MaxPicturePixels) return scan;
    if (!reader.read(&scan.picture)) return scan;
    scan.picture = scan.picture.convertToFormat(QImage::Format_RGB32);
    // The placement is computed by the same function the canvas uses, so the scan drawn at `place`
    // lines up with the canvas and its grids.
    const PicturePlacement place = PlacePicture(scan.picture.width(), scan.picture.height());
    scan.place = QRectF(place.x, place.y, place.width, place.height);
    return scan;
}

}  // namespace marksheet
