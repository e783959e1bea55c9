// Scanner output of many pages in one file: PDF pages rendered by Poppler, TIFF pages decoded by libtiff.
#include "batch/PageSources.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tiffio.h>
#include <unistd.h>

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "batch/PdfObjectNumbers.h"
#include "picture/Orientation.h"

namespace marksheet {
namespace {

// What libtiff said about one open file: only its first message is kept, short and on one line, as
// the tail of one of our sentences. Each handle has its own, so threads never mix their words.
constexpr std::size_t MaxDetail = 100;

struct LibraryWords {
    std::string text;
    void Note(std::string_view words) {
        if (!text.empty()) return;
        std::string line;
        for (const char c : words) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.size() > MaxDetail) {
            // Cut at a word's end, so that the tail never ends inside one.
            const std::size_t space = line.rfind(' ', MaxDetail);
            line = line.substr(0, space == std::string::npos ? MaxDetail : space) + "...";
        }
        text = std::move(line);
    }
    /// The words as a tail naming the library, empty when it said nothing; forgets them.
    std::string Take() {
        std::string words = text.empty() ? std::string() : "libtiff: " + text;
        text.clear();
        return words;
    }
};

// Poppler's complaints name its own internals (xref entries, stream offsets); what failed is said in
// our words instead, so they are dropped.
void DropPopplerMessage(const std::string&, void*) {}

int TiffMessage(TIFF*, void* words, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (words)
        static_cast<LibraryWords*>(words)->Note(module && *module ? std::string(module) + ": " + text
                                                                  : std::string(text));
    return 1;  // handled: libtiff's global handler (stderr) is not called
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // warnings change nothing we report
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// An open TIFF file with the words libtiff said about it; the words outlive the handle.
class TiffFile {
public:
    static std::unique_ptr<TiffFile> Open(const std::string& path) {
        auto file = std::unique_ptr<TiffFile>(new TiffFile);
        std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffMessage, &file->words);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarning, nullptr);
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(MaxTiffAllocationBytes));
        file->handle.reset(TIFFOpenExt(path.c_str(), "r", options.get()));
        return file;
    }
    TIFF* Handle() const { return handle.get(); }
    PageError Fail(PageProblem problem) { return {problem, words.Take()}; }
    void Forget() { words.Take(); }

private:
    TiffFile() = default;
    LibraryWords words;
    std::unique_ptr<TIFF, TiffCloser> handle;
};

PageError Fail(PageProblem problem) {
    return {problem, {}};
}

// A file is opened only when it is there and readable, so that the system's reason can be given
// instead of a library's guess.
std::optional<PageError> CheckOpenable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return PageError{PageProblem::Unopenable, std::generic_category().message(errno)};
    ::close(fd);
    return std::nullopt;
}

// Refuses a PDF naming an object number its size cannot hold (see MaxPdfObjectNumber), reading it a
// block at a time. A file that cannot be read is left to the library, which says so in its own way.
std::optional<PageError> CheckPdfObjectNumbers(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    PdfObjectNumberScan scan;
    std::vector<std::uint8_t> block(std::size_t{1} << 20);
    std::int64_t fileBytes = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        fileBytes += got;
        scan.Feed(std::span(block.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    const std::int64_t largest = scan.Largest();
    if (largest <= MaxPdfObjectNumber(fileBytes)) return std::nullopt;
    return PageError{PageProblem::Damaged, "it names object " + std::to_string(largest) + " in " +
                                               std::to_string(fileBytes) + " bytes"};
}

std::unique_ptr<poppler::document> OpenPdf(const std::string& path) {
    return std::unique_ptr<poppler::document>(poppler::document::load_from_file(path));
}

// The file a worker thread read its last page from, kept open for the next page of the same file.
struct OpenFile {
    std::string path;
    PagedFormat format = PagedFormat::None;
    std::unique_ptr<poppler::document> pdf;
    std::unique_ptr<TiffFile> tiff;
};
thread_local OpenFile openFile;

// Poppler holds a rendered band twice (its own bitmap and the image it hands out): a band of this many
// pixels stays far below the memory goal, while the page of an ordinary sheet (A4 or Letter up to
// 400 dpi) is still one band, rendered whole exactly as before. Poppler anti-aliases each band from
// its own origin, so a page of several bands may differ from the page rendered whole at the odd
// edge pixel; nothing a reading at the canvas's size can see.
constexpr std::int64_t PdfBandPixels = 16'000'000;

// Rows of Poppler's premultiplied 0xAARRGGBB on white paper: opaque, so only red and blue swap places.
void TakePdfRow(const std::uint32_t* in, int count, int width, CanvasColour* out) {
    for (int x = 0; x < count; ++x) {
        const std::uint32_t c = in[x];
        out[x] = static_cast<CanvasColour>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
    }
    std::fill(out + count, out + width, static_cast<CanvasColour>(0x00FFFFFF));
}

std::optional<PageError> RenderPdfPageRows(poppler::document& document, int page, int dpi,
                                           PictureRows& rows) {
    if (page < 1 || page > document.pages()) return Fail(PageProblem::PageMissing);
    const std::unique_ptr<poppler::page> source(document.create_page(page - 1));
    if (!source) return Fail(PageProblem::PageDamaged);
    // The size at this resolution, from the page's box alone: nothing is rendered before it is known
    // to be within the limits. Poppler rounds each side to whole pixels and swaps them when the page
    // is turned a quarter.
    const poppler::rectf box = source->page_rect(poppler::crop_box);
    double width = std::floor(std::abs(box.width()) * dpi / 72.0 + 0.5);
    double height = std::floor(std::abs(box.height()) * dpi / 72.0 + 0.5);
    const auto turn = source->orientation();
    if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(width, height);
    if (!(width > 0 && height > 0) || width + 1 > MaxPictureSide || height + 1 > MaxPictureSide ||
        (width + 1) * (height + 1) > static_cast<double>(MaxPicturePixels))
        return Fail(PageProblem::PageTooLarge);

    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    if (width * height <= static_cast<double>(PdfBandPixels)) {
        // One band: the whole page, at the size Poppler gives it.
        const poppler::image image = renderer.render_page(source.get(), dpi, dpi);
        if (!image.is_valid() || !PictureSizeAllowed(image.width(), image.height()))
            return Fail(PageProblem::PageDamaged);
        rows.Begin(image.width(), image.height());
        for (int y = 0; y < image.height(); ++y) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(
                image.const_data() + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row());
            TakePdfRow(in, image.width(), image.width(), rows.RowBuffer(y));
            rows.RowDone(y);
        }
        return std::nullopt;
    }
    // A large page in bands of whole rows, each rendered alone (Poppler renders a part of a page).
    const int pageWidth = static_cast<int>(width), pageHeight = static_cast<int>(height);
    const int bandRows = static_cast<int>(std::max<std::int64_t>(1, PdfBandPixels / pageWidth));
    rows.Begin(pageWidth, pageHeight);
    for (int top = 0; top < pageHeight; top += bandRows) {
        const int count = std::min(bandRows, pageHeight - top);
        const poppler::image band = renderer.render_page(source.get(), dpi, dpi, 0, top, pageWidth, count);
        if (!band.is_valid() || band.width() <= 0) return Fail(PageProblem::PageDamaged);
        // A band a pixel short of what was asked (rounding in the library) is filled with paper.
        const int given = std::min(band.width(), pageWidth);
        for (int y = 0; y < count; ++y) {
            CanvasColour* out = rows.RowBuffer(top + y);
            if (y < band.height()) {
                const auto* in = reinterpret_cast<const std::uint32_t*>(
                    band.const_data() + static_cast<std::ptrdiff_t>(y) * band.bytes_per_row());
                TakePdfRow(in, given, pageWidth, out);
            } else {
                TakePdfRow(nullptr, 0, pageWidth, out);
            }
            rows.RowDone(top + y);
        }
    }
    return std::nullopt;
}

// libtiff's raster of a band holds this many pixels at most.
constexpr std::int64_t TiffBandPixels = 4'000'000;

struct RgbaImageEnd {
    TIFFRGBAImage* image;
    ~RgbaImageEnd() { TIFFRGBAImageEnd(image); }
};

// libtiff gives 0xAABBGGRR with the colour premultiplied by alpha: what is not opaque is shown over
// the background, as the canvas does for PNG.
void TakeTiffRow(const std::uint32_t* in, int width, CanvasColour background, CanvasColour* out) {
    const auto paper = static_cast<std::uint32_t>(background);
    const std::uint32_t b[3] = {paper & 0xFF, (paper >> 8) & 0xFF, (paper >> 16) & 0xFF};
    for (int x = 0; x < width; ++x) {
        const std::uint32_t c = in[x];
        const std::uint32_t alpha = c >> 24;
        if (alpha == 255) {
            out[x] = static_cast<CanvasColour>(c & 0x00FFFFFF);
            continue;
        }
        std::uint32_t mixed = 0;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t channel = (c >> (8 * k)) & 0xFF;
            mixed |= std::min<std::uint32_t>(255, channel + (b[k] * (255 - alpha) + 127) / 255) << (8 * k);
        }
        out[x] = static_cast<CanvasColour>(mixed);
    }
}

std::optional<PageError> DecodeTiffPageRows(TiffFile& file, int page, CanvasColour background,
                                            PictureRows& rows) {
    TIFF* tiff = file.Handle();
    if (page < 1 || page > static_cast<int>(TIFFNumberOfDirectories(tiff)))
        return file.Fail(PageProblem::PageMissing);
    if (!TIFFSetDirectory(tiff, static_cast<tdir_t>(page - 1))) return file.Fail(PageProblem::PageDamaged);
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return file.Fail(PageProblem::PageDamaged);
    // The header's size is checked before any pixel memory is taken.
    if (!PictureSizeAllowed(width, height)) return file.Fail(PageProblem::PageTooLarge);
    // A strip or tile is decoded whole: one over the allocation limit is refused before libtiff tries.
    const std::uint64_t piece = TIFFIsTiled(tiff) ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    if (piece > static_cast<std::uint64_t>(MaxTiffAllocationBytes)) {
        file.Forget();
        return PageError{PageProblem::PageUnsupported,
                         "stored in pieces of " + std::to_string(piece >> 20) + " MB, over the " +
                             std::to_string(MaxTiffAllocationBytes >> 20) + " MB decoded at once"};
    }
    char reason[1024] = {};
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageOK(tiff, reason) || !TIFFRGBAImageBegin(&image, tiff, 1, reason)) {
        file.Forget();
        LibraryWords words;
        words.Note(reason);
        return PageError{PageProblem::PageUnsupported, words.Take()};
    }
    const RgbaImageEnd end{&image};
    // libtiff hands the rows as they are stored, top row first; the Orientation tag (the eight values
    // EXIF took from TIFF) then turns them upright as a JPEG's EXIF tag does. An upright page goes on
    // a band at a time; a page stored turned or mirrored is held whole once, as a quarter turn needs
    // every stored row before its first upright row.
    const PictureOrientation orientation =
        image.orientation >= 1 && image.orientation <= 8 ? image.orientation : UprightOrientation;
    image.orientation = ORIENTATION_TOPLEFT;
    image.req_orientation = ORIENTATION_TOPLEFT;
    std::optional<UprightRows> upright;
    if (orientation != UprightOrientation) upright.emplace(orientation, rows);
    PictureRows& stored = upright ? static_cast<PictureRows&>(*upright) : rows;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Whole multiples of 16 rows keep a band on the rows of subsampled colour.
    const int bandRows = std::max(16, static_cast<int>(TiffBandPixels / w) / 16 * 16);
    std::vector<std::uint32_t> band(static_cast<std::size_t>(w) *
                                    static_cast<std::size_t>(std::min(bandRows, h)));
    stored.Begin(w, h);
    for (int top = 0; top < h; top += bandRows) {
        const int count = std::min(bandRows, h - top);
        image.row_offset = top;
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, band.data(), width, static_cast<std::uint32_t>(count)))
            return file.Fail(PageProblem::PageDamaged);
        for (int y = 0; y < count; ++y) {
            TakeTiffRow(&band[static_cast<std::size_t>(y) * w], w, background, stored.RowBuffer(top + y));
            stored.RowDone(top + y);
        }
    }
    if (upright) upright->Finish();
    file.Forget();  // complaints about a page that decoded are no failure
    return std::nullopt;
}

}  // namespace

PagedFormat DetectPagedFormat(std::span<const std::uint8_t> b) {
    if (b.size() >= 5 && b[0] == '%' && b[1] == 'P' && b[2] == 'D' && b[3] == 'F' && b[4] == '-')
        return PagedFormat::Pdf;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    if (b.size() >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                          (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
        return PagedFormat::Tiff;
    return PagedFormat::None;
}

std::string_view PageProblemMessage(PageProblem problem) {
    switch (problem) {
        case PageProblem::Unopenable:
            return "the file cannot be opened";
        case PageProblem::Encrypted:
            return "the PDF is encrypted (locked by a password); save it without one";
        case PageProblem::Damaged:
            return "the file is damaged: no page can be read";
        case PageProblem::NoPages:
            return "the file has no pages";
        case PageProblem::TooManyPages:
            return "the file has more pages than a stack of sheets may have";
        case PageProblem::PageMissing:
            return "the page is no longer in the file";
        case PageProblem::PageDamaged:
            return "the page is damaged";
        case PageProblem::PageTooLarge:
            return "the page is too large at this resolution";
        case PageProblem::PageUnsupported:
            return "a variant of the format that the reader does not decode";
    }
    return "unknown error";
}

std::string PageErrorMessage(const PageError& error) {
    std::string text(PageProblemMessage(error.problem));
    // The limits are named where they live, not copied into the words.
    if (error.problem == PageProblem::TooManyPages) text += " (" + std::to_string(MaxPagesPerFile) + ")";
    if (error.problem == PageProblem::PageTooLarge)
        text += " (over " + std::to_string(MaxPictureSide) + " pixels on a side or " +
                std::to_string(MaxPicturePixels / 1'000'000) + " million pixels)";
    if (!error.detail.empty()) text += " (" + error.detail + ")";
    return text;
}

std::variant<int, PageError> CountPages(const std::string& path, PagedFormat format) {
    if (auto failure = CheckOpenable(path)) return *failure;
    int pages = 0;
    if (format == PagedFormat::Pdf) {
        if (auto failure = CheckPdfObjectNumbers(path)) return *failure;
        const auto document = OpenPdf(path);
        if (!document) return Fail(PageProblem::Damaged);
        if (document->is_locked()) return Fail(PageProblem::Encrypted);
        pages = document->pages();
    } else if (format == PagedFormat::Tiff) {
        const auto tiff = TiffFile::Open(path);
        if (!tiff->Handle()) return tiff->Fail(PageProblem::Damaged);
        // Walks the chain of page headers only; libtiff stops at a loop in the chain.
        pages = static_cast<int>(TIFFNumberOfDirectories(tiff->Handle()));
    } else {
        return Fail(PageProblem::Damaged);
    }
    if (pages <= 0) return Fail(PageProblem::NoPages);
    if (pages > MaxPagesPerFile) return Fail(PageProblem::TooManyPages);
    return pages;
}

std::optional<PageError> DecodePageRows(const std::string& path, PagedFormat format, int page, int pdfDpi,
                                        CanvasColour background, PictureRows& rows) {
    if (openFile.path != path || openFile.format != format) {
        ClosePageSources();
        if (auto failure = CheckOpenable(path)) return failure;
        if (format == PagedFormat::Pdf) {
            if (auto failure = CheckPdfObjectNumbers(path)) return failure;
            openFile.pdf = OpenPdf(path);
            if (!openFile.pdf) return Fail(PageProblem::Damaged);
            if (openFile.pdf->is_locked()) {
                openFile.pdf.reset();
                return Fail(PageProblem::Encrypted);
            }
        } else if (format == PagedFormat::Tiff) {
            auto tiff = TiffFile::Open(path);
            if (!tiff->Handle()) return tiff->Fail(PageProblem::Damaged);
            openFile.tiff = std::move(tiff);
        } else {
            return Fail(PageProblem::Damaged);
        }
        openFile.path = path;
        openFile.format = format;
    }
    if (format == PagedFormat::Pdf) return RenderPdfPageRows(*openFile.pdf, page, pdfDpi, rows);
    return DecodeTiffPageRows(*openFile.tiff, page, background, rows);
}

void ClosePageSources() {
    openFile = OpenFile{};
}

void SilencePageLibraries() {
    poppler::set_debug_error_function(DropPopplerMessage, nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

}  // namespace marksheet

// Poppler decodes a PDF's JPEG pictures with libjpeg under the library's standard error manager,
// whose message routine prints a damaged picture's warnings ("Corrupt JPEG data: ...") straight to
// standard error, without the program's name or the page. The program's own definition of the
// function that makes that manager comes first for every library in the process: it makes the
// standard manager and then silences its message routine. Errors still end the decoding as before;
// our own JPEG decoder sets every routine of its own anyway.
extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* errors) {
    using StandardErrors = jpeg_error_mgr* (*)(jpeg_error_mgr*);
    static const auto standard = reinterpret_cast<StandardErrors>(::dlsym(RTLD_NEXT, "jpeg_std_error"));
    if (!standard) std::abort();  // libjpeg is linked: its definition is always there
    jpeg_error_mgr* manager = standard(errors);
    manager->output_message = [](j_common_ptr) {};
    return manager;
}
