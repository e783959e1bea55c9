// Damaged answer sheets for measuring the batch reader: a form from the form tool, filled the way
// people fill it (pencil, blue ballpoint, half-filled boxes, erasures) and scanned the way scanners
// do (skewed, scaled, shifted, upside down, blurred, JPEG-compressed), or photographed with a phone
// lying anywhere on a desk, each with the truth it holds.
#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "form/FormLayout.h"

namespace marksheet {

/// What a box is filled with.
enum class InkKind {
    Black,   ///< black as the form tool fills a box
    Grey,    ///< an even neutral grey of inkLevel per channel
    Blue,    ///< blue ballpoint: dark on red, light on blue
    Pencil,  ///< graphite: grey near inkLevel with grain, paper showing through
    Mixed,   ///< about half the answers in black pen, the rest (and the number) in pencil
};

/// How paper, printers, copiers and scanners fail, laid over a sheet; every strength 0 is none.
/// Strengths stay where a person still reads every mark through the damage.
struct PaperFaults {
    // The printer of the form (before the candidate fills it) or, with copied, the copier.
    int lowInkStreaks = 0;  ///< light streaks of a starved toner cartridge, each crossing a corner mark
    // The candidate's and the teacher's hands.
    int penStrokes = 0;   ///< stray thin pen strokes across the grids
    int highlighter = 0;  ///< translucent highlighter strokes over rows and columns of boxes
    // A copier (or a dirty laser printer's drum) between the filled sheet and the scanner.
    double speckle = 0;     ///< toner speckle clouds: share of the paper a cloud's specks cover at its middle
    bool copied = false;    ///< the filled sheet went through a photocopier: its contrast curve, a slight blur,
                            ///< and the low-ink streaks above laid over the candidate's marks too
    // The scanner.
    double softShadow = 0;   ///< darkness (share of the light lost) at the edge of a soft shadow along one side
    double sharpShadow = 0;  ///< darkness of a sharp-edged shadow over part of the page (a lid, a hand)
    double foldShadow = 0;   ///< darkness at the crease of a fold across the page, with its shadow on one side
    int rollerStripes = 0;   ///< dark lines along the feed direction from a dirty roller or glass
    bool Any() const {
        return lowInkStreaks || penStrokes || highlighter || speckle > 0 || copied || softShadow > 0 ||
               sharpShadow > 0 || foldShadow > 0 || rollerStripes;
    }
};

/// What lies around the sheet in a photo.
enum class Desk {
    Wood,          ///< wooden boards with their grain
    DarkTable,     ///< a dark, nearly black table top
    WhiteTable,    ///< a white table: little contrast against the paper
    Notebook,      ///< an open notebook's ruled page under the sheet, a dark table beyond it
    PrintedPage,   ///< another printed page lying partly under the sheet, on wood
};

/// How the phone stores the picture.
enum class PhotoStorage {
    Upright,       ///< the pixels as they are seen (orientation 1, or no tag)
    ExifTurned6,   ///< sensor pixels turned a quarter counter-clockwise, EXIF Orientation 6 to turn them back
    ExifTurned8,   ///< sensor pixels turned a quarter clockwise, EXIF Orientation 8 to turn them back
};

/// A phone photographing the sheet lying on a desk: the camera in 3-D above the page, its lens, the
/// room's light and the camera's own faults. Every strength 0 is none; pixel measures are at the
/// picture's own size.
struct PhotoDamage {
    int width = 4000, height = 3000;  ///< the sensor, landscape (12 MP by default)
    bool landscape = false;           ///< held sideways: the upright picture is landscape, else portrait
    double pitch = 0;                 ///< degrees the camera leans away from straight above the page
    double pitchToward = 0;           ///< degrees: the side of the page it leans toward, clockwise from its top
    double turn = 0;                  ///< degrees, clockwise: the page's turn in the picture
    double pageShare = 0.7;           ///< the page's long side as a share of the picture's long side
    double placeX = 0.5, placeY = 0.5;  ///< where the page lies in the room the frame leaves it, 0..1
    double outside = 0;     ///< share of the page's width pushed out past the frame's right edge
    double barrel = 0;      ///< the lens's barrel: a point at the frame's corner drawn inward by this share
    Desk desk = Desk::Wood;
    double falloff = 0;     ///< light lost across the page, from one side to the other
    double warmth = 0;      ///< tungsten's warm cast, 0..1
    double vignetting = 0;  ///< light lost at the frame's corners
    double shadow = 0;      ///< darkness of the soft shadow of a hand or the phone
    double noise = 0;       ///< the sensor's noise, standard deviation in levels at mid-grey
    double defocusPx = 0;   ///< radius of the defocus blur
    double motionPx = 0;    ///< length of the smear of a moving hand
    double motionAngle = 0;  ///< its direction, degrees
    PhotoStorage storage = PhotoStorage::Upright;
};

/// Everything done to one sheet; the defaults are a clean black fill scanned straight at 200 dpi.
/// With a photo, the page (filled and with its paper faults) is photographed instead of scanned: the
/// scanner's turn, scale, shift and blur are then best left at none, and dpi is the camera's to choose.
struct Damage {
    InkKind ink = InkKind::Black;
    int inkLevel = 20;        ///< 0..255 per channel for Grey and Pencil
    double coverage = 1.0;    ///< share of each box covered, 0.5..1
    int erased = 0;           ///< answers changed: the first choice left faint in another row
    double rotation = 0;      ///< degrees, clockwise, about the page centre
    bool upsideDown = false;  ///< fed the wrong way round (another 180 degrees)
    double scale = 1.0;       ///< about the page centre
    double shiftXMm = 0, shiftYMm = 0;
    double blurMm = 0;     ///< box blur radius (applied twice), millimetres; 0 none
    int jpegQuality = 90;  ///< the scanner's JPEG; 0 writes a PNG
    double dpi = 200;
    PaperFaults faults;
    std::optional<PhotoDamage> photo = std::nullopt;
};

/// One generated sheet's recipe: what it is meant to show and what it holds.
struct SheetCase {
    std::string kind;         ///< the kind of damage, e.g. "rotation"
    std::string level;        ///< its level, e.g. "3 deg"
    bool withinRange = true;  ///< inside the ranges every sheet must read exactly in
    unsigned seed = 1;        ///< the fill and every random choice of the damage
    Damage damage;
};

/// An answer changed on the sheet: its first choice left as a faint trace.
struct ErasedAnswer {
    int question = 0;  ///< 1..100
    char letter = 0;   ///< 'A'..'E', never the final answer
};

/// A sheet made from a case: the encoded picture and the truth read exactly.
struct DamagedSheet {
    FormFill fill;  ///< the candidate number and the final answers ('.' blank)
    std::vector<ErasedAnswer> erased;
    QByteArray bytes;  ///< the scan's file content
    const char* extension = "jpg";
};

DamagedSheet MakeDamagedSheet(const SheetCase& sheetCase);

/// A page as the scanner sees it under the damage's geometry alone: turned, scaled and shifted about
/// the page centre on white paper, then blurred; the same size, at damage.dpi. Ink, erasures, paper
/// faults and the JPEG are left to the caller.
QImage ScanOf(const QImage& page, const Damage& damage);

/// The picture before encoding (for looking at it, or measuring it): the paper's size at the case's dpi.
QImage RenderDamagedSheet(const SheetCase& sheetCase, FormFill* fill = nullptr,
                          std::vector<ErasedAnswer>* erased = nullptr);

/// The fixed set `make accuracy` measures: every kind of damage at its levels, combinations, and
/// damage beyond the ranges; about 200 sheets.
std::vector<SheetCase> AccuracyCases();

/// Random mixes within every range, as the fixed set's random rows but from another seed: fresh
/// sheets to check that the fixed set's figures are no accident of its seeds. About half of them
/// carry paper faults too (shadows, a fold, toner, stripes, streaks, strokes, highlighter, copiers).
std::vector<SheetCase> RandomCases(int count, unsigned seed);

/// Random photos within every range: the camera's pose, the page's place and share, the lens, the
/// desk, the light and the camera's faults, storage, and ink; about one in four with paper faults too.
/// Drawn from a generator of their own, so that the other sets keep their draws.
std::vector<SheetCase> RandomPhotoCases(int count, unsigned seed);

/// A small subset for the tests: one sheet at the far end of each kind's range, a few combinations,
/// the beyond-range sheets, and the sheets that once read wrong, each written out as its seed and
/// damage.
std::vector<SheetCase> TestCases();

/// A file name for the case, unique within a set: "017-rotation-3deg.jpg".
std::string CaseFileName(std::size_t index, const SheetCase& sheetCase, const char* extension);

}  // namespace marksheet
