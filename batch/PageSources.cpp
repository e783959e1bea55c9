// Scanner output of many pages in one file: PDF pages rendered by Poppler, TIFF pages decoded by libtiff.
#include "batch/PageSources.h"

#include <fcntl.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <optional>
#include <system_error>

namespace marksheet {
namespace {

// What the libraries said while this thread worked on the current file: kept short, it ends up in
// one line of the batch's messages.
constexpr std::size_t MaxDetail = 160;
thread_local std::string libraryWords;

void Note(std::string_view words) {
    while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.remove_suffix(1);
    if (words.empty() || libraryWords.size() >= MaxDetail) return;
    if (!libraryWords.empty()) libraryWords += "; ";
    libraryWords.append(words.substr(0, MaxDetail - std::min(MaxDetail, libraryWords.size())));
}

void PopplerMessage(const std::string& message, void*) {
    Note(message);
}

int TiffMessage(TIFF*, void*, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    Note(module && *module ? std::string(module) + ": " + text : std::string(text));
    return 1;  // handled: libtiff's global handler (stderr) is not called
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;  // warnings change nothing we report
}

PageFailure Fail(PageError error) {
    PageFailure failure{error, std::move(libraryWords)};
    libraryWords.clear();
    return failure;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

struct TiffOptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

TiffHandle OpenTiff(const std::string& path) {
    std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), TiffMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), TiffWarning, nullptr);
    // libtiff's own allocations for one strip or tile stay within what a page at the limits needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(MaxPicturePixels) * 4 + 4096);
    return TiffHandle(TIFFOpenExt(path.c_str(), "r", options.get()));
}

// A file is opened only when it is there and readable, so that the system's reason can be given
// instead of a library's guess.
std::optional<PageFailure> CheckOpenable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return PageFailure{PageError::Unopenable, std::generic_category().message(errno)};
    ::close(fd);
    return std::nullopt;
}

std::unique_ptr<poppler::document> OpenPdf(const std::string& path) {
    return std::unique_ptr<poppler::document>(poppler::document::load_from_file(path));
}

// The file a worker thread read its last page from, kept open for the next page of the same file.
struct OpenFile {
    std::string path;
    PagedFormat format = PagedFormat::None;
    std::unique_ptr<poppler::document> pdf;
    TiffHandle tiff;
};
thread_local OpenFile openFile;

std::variant<Picture, PageFailure> RenderPdfPage(poppler::document& document, int page, int dpi) {
    if (page < 1 || page > document.pages()) return Fail(PageError::PageMissing);
    const std::unique_ptr<poppler::page> source(document.create_page(page - 1));
    if (!source) return Fail(PageError::PageDamaged);
    // The size at this resolution, from the page's box alone: nothing is rendered before it is known
    // to be within the limits. Rotation only swaps the sides, which the limits do not mind.
    const poppler::rectf box = source->page_rect(poppler::crop_box);
    const double width = std::ceil(box.width() * dpi / 72.0) + 1;
    const double height = std::ceil(box.height() * dpi / 72.0) + 1;
    if (!(width > 0 && height > 0) || width > MaxPictureSide || height > MaxPictureSide ||
        width * height > static_cast<double>(MaxPicturePixels))
        return Fail(PageError::PageTooLarge);

    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    const poppler::image image = renderer.render_page(source.get(), dpi, dpi);
    if (!image.is_valid() || !PictureSizeAllowed(image.width(), image.height()))
        return Fail(PageError::PageDamaged);
    Picture picture{.width = image.width(), .height = image.height(), .pixels = {}};
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height);
    const char* data = image.const_data();
    for (int y = 0; y < picture.height; ++y) {
        // Premultiplied 0xAARRGGBB on white paper: opaque, so only red and blue swap places.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) *
                                                                            image.bytes_per_row());
        CanvasColour* out = &picture.pixels[static_cast<std::size_t>(y) * picture.width];
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t c = row[x];
            out[x] = static_cast<CanvasColour>(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
        }
    }
    libraryWords.clear();  // complaints about a page that rendered are no failure
    return picture;
}

std::variant<Picture, PageFailure> DecodeTiffPage(TIFF* tiff, int page, CanvasColour background) {
    if (page < 1 || page > static_cast<int>(TIFFNumberOfDirectories(tiff)))
        return Fail(PageError::PageMissing);
    if (!TIFFSetDirectory(tiff, static_cast<tdir_t>(page - 1))) return Fail(PageError::PageDamaged);
    std::uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return Fail(PageError::PageDamaged);
    // The header's size is checked before any pixel memory is taken.
    if (!PictureSizeAllowed(width, height)) return Fail(PageError::PageTooLarge);
    char reason[1024] = {};
    if (!TIFFRGBAImageOK(tiff, reason)) {
        libraryWords = reason;
        return Fail(PageError::PageUnsupported);
    }
    Picture picture{.width = static_cast<int>(width), .height = static_cast<int>(height), .pixels = {}};
    picture.pixels.resize(static_cast<std::size_t>(width) * height);
    auto* raster = reinterpret_cast<std::uint32_t*>(picture.pixels.data());
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster, ORIENTATION_TOPLEFT, 1))
        return Fail(PageError::PageDamaged);
    // libtiff gives 0xAABBGGRR with the colour premultiplied by alpha: what is not opaque is shown
    // over the background, as the canvas does for PNG.
    const auto paper = static_cast<std::uint32_t>(background);
    const std::uint32_t b[3] = {paper & 0xFF, (paper >> 8) & 0xFF, (paper >> 16) & 0xFF};
    for (CanvasColour& pixel : picture.pixels) {
        const auto c = static_cast<std::uint32_t>(pixel);
        const std::uint32_t alpha = c >> 24;
        if (alpha == 255) {
            pixel = static_cast<CanvasColour>(c & 0x00FFFFFF);
            continue;
        }
        std::uint32_t mixed = 0;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t channel = (c >> (8 * k)) & 0xFF;
            mixed |= std::min<std::uint32_t>(255, channel + (b[k] * (255 - alpha) + 127) / 255) << (8 * k);
        }
        pixel = static_cast<CanvasColour>(mixed);
    }
    libraryWords.clear();
    return picture;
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

std::string_view PageErrorName(PageError error) {
    switch (error) {
        case PageError::Unopenable:
            return "Unopenable";
        case PageError::Encrypted:
            return "Encrypted";
        case PageError::Damaged:
            return "Damaged";
        case PageError::NoPages:
            return "NoPages";
        case PageError::TooManyPages:
            return "TooManyPages";
        case PageError::PageMissing:
            return "PageMissing";
        case PageError::PageDamaged:
            return "PageDamaged";
        case PageError::PageTooLarge:
            return "PageTooLarge";
        case PageError::PageUnsupported:
            return "PageUnsupported";
    }
    return "Unknown";
}

std::string_view PageErrorMessage(PageError error) {
    switch (error) {
        case PageError::Unopenable:
            return "the file cannot be opened";
        case PageError::Encrypted:
            return "the PDF is encrypted (locked by a password); save it without one";
        case PageError::Damaged:
            return "the file is damaged: no page can be read";
        case PageError::NoPages:
            return "the file has no pages";
        case PageError::TooManyPages:
            return "the file has more pages than a stack of sheets may have";
        case PageError::PageMissing:
            return "the page is no longer in the file";
        case PageError::PageDamaged:
            return "the page is damaged";
        case PageError::PageTooLarge:
            return "the page is too large at this resolution";
        case PageError::PageUnsupported:
            return "a variant of the format that the reader does not decode";
    }
    return "unknown error";
}

std::string PageFailure::Text() const {
    std::string text(PageErrorMessage(error));
    // The limits are named where they live, not copied into the words.
    if (error == PageError::TooManyPages) text += " (" + std::to_string(MaxPagesPerFile) + ")";
    if (error == PageError::PageTooLarge)
        text += " (over " + std::to_string(MaxPictureSide) + " pixels on a side or " +
                std::to_string(MaxPicturePixels / 1'000'000) + " million pixels)";
    if (!detail.empty()) text += " (" + detail + ")";
    return text;
}

std::variant<int, PageFailure> CountPages(const std::string& path, PagedFormat format) {
    libraryWords.clear();
    if (auto failure = CheckOpenable(path)) return *failure;
    int pages = 0;
    if (format == PagedFormat::Pdf) {
        const auto document = OpenPdf(path);
        if (!document) return Fail(PageError::Damaged);
        if (document->is_locked()) return Fail(PageError::Encrypted);
        pages = document->pages();
    } else if (format == PagedFormat::Tiff) {
        const TiffHandle tiff = OpenTiff(path);
        if (!tiff) return Fail(PageError::Damaged);
        // Walks the chain of page headers only; libtiff stops at a loop in the chain.
        pages = static_cast<int>(TIFFNumberOfDirectories(tiff.get()));
    } else {
        return Fail(PageError::Damaged);
    }
    if (pages <= 0) return Fail(PageError::NoPages);
    if (pages > MaxPagesPerFile) return Fail(PageError::TooManyPages);
    libraryWords.clear();
    return pages;
}

std::variant<Picture, PageFailure> DecodePage(const std::string& path, PagedFormat format, int page,
                                              int pdfDpi, CanvasColour background) {
    libraryWords.clear();
    if (openFile.path != path || openFile.format != format) {
        ClosePageSources();
        if (auto failure = CheckOpenable(path)) return *failure;
        if (format == PagedFormat::Pdf) {
            openFile.pdf = OpenPdf(path);
            if (!openFile.pdf) return Fail(PageError::Damaged);
            if (openFile.pdf->is_locked()) {
                openFile.pdf.reset();
                return Fail(PageError::Encrypted);
            }
        } else if (format == PagedFormat::Tiff) {
            openFile.tiff = OpenTiff(path);
            if (!openFile.tiff) return Fail(PageError::Damaged);
        } else {
            return Fail(PageError::Damaged);
        }
        openFile.path = path;
        openFile.format = format;
    }
    if (format == PagedFormat::Pdf) return RenderPdfPage(*openFile.pdf, page, pdfDpi);
    return DecodeTiffPage(openFile.tiff.get(), page, background);
}

void ClosePageSources() {
    openFile = OpenFile{};
}

void SilencePageLibraries() {
    poppler::set_debug_error_function(PopplerMessage, nullptr);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
}

}  // namespace marksheet
