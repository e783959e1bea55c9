// Scanner output of many pages in one file (PDF through Poppler, TIFF through libtiff): telling such a
// file by its first bytes, counting its pages without holding any, and making one page a picture.
// These formats are the batch reader's alone; the window's canvas keeps its own formats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "picture/Picture.h"
#include "picture/PictureLimits.h"

namespace marksheet {

/// The formats with several pages a sheet file may be in.
enum class PagedFormat { None, Pdf, Tiff };

/// The format the first bytes announce ("%PDF-", or a TIFF byte-order mark), None for any other.
PagedFormat DetectPagedFormat(std::span<const std::uint8_t> firstBytes);

/// Why a file of pages, or one page of it, gave no picture.
enum class PageProblem {
    Unopenable,       ///< the file cannot be opened (the system's reason is not known here)
    Encrypted,        ///< a PDF locked by a password
    Damaged,          ///< the file's structure is broken: no page can be read
    NoPages,          ///< a well-formed file without a single page
    TooManyPages,     ///< more pages than MaxPagesPerFile
    PageMissing,      ///< the page is no longer in the file (it changed while the batch ran)
    PageDamaged,      ///< this page's data is broken; the other pages may still read
    PageTooLarge,     ///< the page at the chosen resolution is over the picture limits
    PageUnsupported,  ///< a variant of the format this reader does not decode
};

std::string_view PageProblemMessage(PageProblem problem);  ///< a short sentence for users

/// More pages than this in one file is no stack of answer sheets; the file is refused whole.
inline constexpr int MaxPagesPerFile = 100'000;

/// libtiff decodes a strip or tile whole before handing its rows out, so a page stored as one
/// compressed strip costs its whole decoded size at once. This bounds that (and every other single
/// allocation of libtiff's): a colour A4 page at 600 dpi in one strip still fits, while a page stored
/// in larger pieces is refused as a variant not decoded.
inline constexpr std::int64_t MaxTiffAllocationBytes = std::int64_t{160} << 20;

/// The PDF library sizes its table of a file's objects by the largest object number the file names (in
/// an object's header, a cross-reference section, a /Size or an /Index), at about 80 bytes a number,
/// before it knows whether such an object exists: a file of a few hundred bytes naming object 20,000,000
/// takes 1.6 GB. A file naming a number beyond what its size can plausibly hold is refused as damaged
/// before the library opens it: up to MinPdfObjectNumbers in any file (a table of about 80 MB), one
/// object for every PdfBytesPerObject bytes of a larger one. A scanner's page is a picture of tens of
/// kilobytes and a few small objects; even a text document's objects average hundreds of bytes.
inline constexpr std::int64_t MinPdfObjectNumbers = std::int64_t{1} << 20;
inline constexpr std::int64_t PdfBytesPerObject = 64;

/// The largest object number a PDF of `fileBytes` bytes may name.
inline std::int64_t MaxPdfObjectNumber(std::int64_t fileBytes) {
    return fileBytes / PdfBytesPerObject > MinPdfObjectNumbers ? fileBytes / PdfBytesPerObject
                                                                : MinPdfObjectNumbers;
}

/// The resolutions a PDF may be rendered at (dots per inch), and the default.
inline constexpr int MinPdfDpi = 50;
inline constexpr int MaxPdfDpi = 1200;
inline constexpr int DefaultPdfDpi = 200;

/// Why a file of pages, or one page of it, gave no picture: the kind, and where a library explained
/// it, the first of its words, short (may be empty).
struct PageError {
    PageProblem problem = PageProblem::Damaged;
    std::string detail;
};

/// "the page is damaged (libtiff: ...)" style text for the batch's messages.
std::string PageErrorMessage(const PageError& error);

/// The number of pages in the file, holding none of them (only the file's page index is read).
std::variant<int, PageError> CountPages(const std::string& path, PagedFormat format);

/// Page `page` (1-based) decoded into rows, top first, as DecodePictureRows gives a picture's: a PDF
/// page rendered at `pdfDpi` on white paper a band at a time, a TIFF page read a band of rows at a
/// time, so that a page is never held whole. A TIFF page is turned upright as its Orientation tag says,
/// as a JPEG is by its EXIF tag (a page stored turned or mirrored is then held whole once). Its size is checked against the picture limits before
/// anything is rendered or decoded. The failure when the page gives no picture (rows already given
/// are then to be dropped). Each thread keeps the last file it opened, so the pages of one file are
/// not parsed anew.
std::optional<PageError> DecodePageRows(const std::string& path, PagedFormat format, int page, int pdfDpi,
                                        CanvasColour background, PictureRows& rows);

/// Forgets the calling thread's open file (tests use it; worker threads drop theirs when they end).
void ClosePageSources();

/// Keeps the PDF and TIFF libraries from writing to standard error: a TIFF file's messages become the
/// detail of the failure they explain, the PDF library's are dropped (our own sentence says what
/// failed). Call once before any thread uses this file's functions.
void SilencePageLibraries();

}  // namespace marksheet
