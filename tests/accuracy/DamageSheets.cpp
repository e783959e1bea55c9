// The accuracy measurement's two halves: writing a fixed set of damaged sheets with their truth, and
// scoring the batch reader's JSON Lines against that truth as a table of damage against outcome.
//
//   damage_sheets generate DIR [SET]              sheets into DIR, their truth into DIR/truth.tsv; SET is
//                                                 accuracy (the default), accuracy-photo (its photo rows
//                                                 alone), tests, random:COUNT:SEED (scans) or
//                                                 random-photo:COUNT:SEED (phone photos)
//   damage_sheets score DIR NAME=RESULTS.jsonl...  a Markdown table, one column group per results file,
//                                                 then the sheets read wrong in silence, if any
//   damage_sheets describe SET                    each case's recipe, one line a sheet
//   damage_sheets counts                          dark-sample counts of filled, part-filled, erased and
//                                                 blank cells as the readers see them (the figures
//                                                 behind the weak and double mark limits)
//   damage_sheets counts DIR                      the same for the sheets of DIR, each read as the
//                                                 batch reader reads it, on the canvas it was read on
//                                                 (the prepared canvas where it prepared one)
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "batch/CanvasImage.h"
#include "batch/ReadSheet.h"
#include "recognition/MarkDoubts.h"
#include "tests/accuracy/SheetDamage.h"
#include "tests/accuracy/SheetPhoto.h"
#include "tests/accuracy/SheetScoring.h"
#include "tests/form/FormRoundTrip.h"
#include "tools/form/FormPainter.h"

using namespace marksheet;

namespace {

// Every refused command line ends here, and it returns 2. That code comes from main when no form
// matches, from CasesOf failing in Generate or Describe, and from a Score run argument without
// '='. A file that cannot be read or written returns 1 instead, so a caller can tell the two
// apart.
int Usage() {
    std::fprintf(stderr,
                 "usage: damage_sheets generate DIR [accuracy|accuracy-photo|tests|random:COUNT:SEED|random-photo:COUNT:SEED|sample-photo]\n"
                 "       damage_sheets score DIR NAME=RESULTS.jsonl [NAME=RESULTS.jsonl ...]\n"
                 "       damage_sheets describe accuracy|accuracy-photo|tests|random:COUNT:SEED|random-photo:COUNT:SEED\n"
                 "       damage_sheets counts [DIR ANNOTATED]\n");
    return 2;
}

// The phone photo the project keeps as a sample (tests/samples/phone-photos): a pencil-filled sheet on a
// wooden desk, taken at a slant with the phone's sensor stored sideways (EXIF 6), small enough to keep.
SheetCase SamplePhotoCase() {
    // The seed is fixed, so every call gives the same case.
    SheetCase c{.kind = "sample photo", .level = "desk, EXIF 6", .withinRange = true, .seed = 2027, .damage = {}};
    c.damage.ink = InkKind::Pencil;
    c.damage.inkLevel = 110;
    // Members not named in these designated initializers keep their PhotoDamage defaults.
    c.damage.photo = PhotoDamage{.width = 1600,
                                 .height = 1200,
                                 .pitch = 12,
                                 .pitchToward = 200,
                                 .turn = 4,
                                 .pageShare = 0.85,
                                 .desk = Desk::Wood,
                                 .falloff = 0.25,
                                 .noise = 2,
                                 .storage = PhotoStorage::ExifTurned6};
    c.damage.jpegQuality = 80;
    return c;
}

// Returns nullopt for any set name it does not know, and Generate and Describe turn that into the
// usage text. The random forms need both numbers to parse and a count from 1 to 100000. For
// example, "random:250:7" gives RandomCases(250, 7), while "random:0:7" falls through to nullopt.
// "random-photo:..." never matches the first pattern, because the literal "random:" differs at the
// '-'.
std::optional<std::vector<SheetCase>> CasesOf(const std::string& set) {
    unsigned count = 0, seed = 0;
    if (set == "tests") return TestCases();
    if (std::sscanf(set.c_str(), "random:%u:%u", &count, &seed) == 2 && count > 0 && count <= 100000)
        return RandomCases(static_cast<int>(count), seed);
    if (std::sscanf(set.c_str(), "random-photo:%u:%u", &count, &seed) == 2 && count > 0 && count <= 100000)
        return RandomPhotoCases(static_cast<int>(count), seed);
    if (set == "accuracy") return AccuracyCases();
    // Keeps the accuracy cases that carry a photo recipe, in their order in AccuracyCases. Moving
    // out of each element is allowed because the returned vector lives until the loop ends.
    if (set == "accuracy-photo") {  // the photo rows of the accuracy set alone
        std::vector<SheetCase> photos;
        for (SheetCase& c : AccuracyCases())
            if (c.damage.photo) photos.push_back(std::move(c));
        return photos;
    }
    if (set == "sample-photo") return std::vector{SamplePhotoCase()};
    return std::nullopt;
}

// A photo's recipe, as the tail of its line: the camera as placed and everything else done.
std::string PhotoRecipe(const PhotoDamage& p) {
    // Both tables are indexed by the enum's value cast to int, so their order must follow Desk and
    // PhotoStorage. An enumerator added there needs its text added here.
    static const char* const desks[] = {"wood", "dark table", "white table", "notebook", "printed page"};
    static const char* const storage[] = {"upright", "EXIF 6", "EXIF 8"};
    // The camera built from the recipe gives the picture size and the page share it actually
    // produced; the line prints that share beside the one asked for.
    const PhotoCamera camera(p);
    char line[512];
    // snprintf cuts a line longer than the buffer rather than writing past it.
    std::snprintf(line, sizeof line,
                  "; photo %dx%d: pitch %.1f toward %.0f, turn %.1f, share %.2f (asked %.2f) at %.2f,%.2f, outside %.2f, "
                  "barrel %.3f, desk %s, falloff %.2f, warmth %.2f, vignetting %.2f, shadow %.2f, noise %.1f, "
                  "defocus %.1f px, motion %.1f px at %.0f, %s",
                  camera.PictureSize().width(), camera.PictureSize().height(), p.pitch, p.pitchToward, p.turn,
                  camera.PageShare(), p.pageShare, p.placeX, p.placeY,
                  p.outside, p.barrel,
                  desks[static_cast<int>(p.desk)], p.falloff, p.warmth, p.vignetting, p.shadow, p.noise, p.defocusPx,
                  p.motionPx, p.motionAngle, storage[static_cast<int>(p.storage)]);
    return line;
}

// One line per case: its file name and everything done to the sheet.
int Describe(const std::string& set) {
    // An unknown set returns the usage code 2 and prints no cases.
    const auto cases = CasesOf(set);
    if (!cases) return Usage();
    // Indexed by InkKind's value, so this order must follow that enum.
    static const char* const inks[] = {"black", "grey", "blue", "pencil", "pen+pencil"};
    for (std::size_t i = 0; i < cases->size(); ++i) {
        const Damage& d = (*cases)[i].damage;
        const PaperFaults& f = d.faults;
        // Each line is the case's file name, a tab, then the recipe. The extension is picked from
        // jpegQuality alone, without rendering the sheet. The photo tail is appended only for
        // cases with a photo recipe.
        std::printf("%s\tink %s %d, cover %.2f, erased %d, turn %.2f%s, scale %.3f, shift %.1f,%.1f mm, blur %.2f mm, "
                    "jpeg %d, %g dpi; faults: soft %.2f sharp %.2f fold %.2f speckle %.3f stripes %d streaks %d "
                    "strokes %d highlighter %d%s%s\n",
                    CaseFileName(i, (*cases)[i], d.jpegQuality > 0 ? "jpg" : "png").c_str(),
                    inks[static_cast<int>(d.ink)], d.inkLevel, d.coverage, d.erased, d.rotation,
                    d.upsideDown ? " upside down" : "", d.scale, d.shiftXMm, d.shiftYMm, d.blurMm, d.jpegQuality,
                    d.dpi, f.softShadow, f.sharpShadow, f.foldShadow, f.speckle, f.rollerStripes, f.lowInkStreaks,
                    f.penStrokes, f.highlighter, f.copied ? " copied" : "", d.photo ? PhotoRecipe(*d.photo).c_str() : "");
    }
    return 0;
}

int Generate(const std::string& dir, const std::string& set) {
    const auto chosen = CasesOf(set);
    if (!chosen) return Usage();
    const std::vector<SheetCase>& cases = *chosen;
    std::vector<std::string> truth(cases.size());
    // Each next++ hands out the old value, so every index from 0 to cases.size() - 1 goes to
    // exactly one thread.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (std::size_t i = next++; i < cases.size(); i = next++) {
            const DamagedSheet sheet = MakeDamagedSheet(cases[i]);
            const std::string name = CaseFileName(i, cases[i], sheet.extension);
            QFile file(QString::fromStdString(dir + "/" + name));
            // A sheet with no bytes counts as a failure, just as a file that would not open or was
            // written short does.
            if (sheet.bytes.isEmpty() || !file.open(QIODevice::WriteOnly) ||
                file.write(sheet.bytes) != sheet.bytes.size()) {
                std::fprintf(stderr, "damage_sheets: cannot write %s\n", name.c_str());
                failed = true;
                // The thread goes on with the other cases, so their files still land in the folder
                // even though no truth file will follow.
                continue;
            }
            // One character per question: '.' where nothing was erased, else the erased letter.
            // For example, an erased B at question 12 sets erased[11] to 'B'.
            std::string erased(static_cast<std::size_t>(QuestionCount), '.');
            for (const ErasedAnswer& e : sheet.erased)
                erased[static_cast<std::size_t>(e.question - 1)] = e.letter;
            // Each line goes into its own slot i, so truth.tsv keeps case order however the
            // threads finish, and no two threads touch the same string.
            truth[i] = TruthLine({.file = name,
                                  .kind = cases[i].kind,
                                  .level = cases[i].level,
                                  .withinRange = cases[i].withinRange,
                                  .number = sheet.fill.number,
                                  .answers = sheet.fill.answers,
                                  .erased = erased});
        }
    };
    // Between 1 and 4 threads. A machine with 16 cores gets 4, and a hardware_concurrency of 0
    // (unknown) still gets 1.
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
    if (failed) return 1;
    // Binary mode keeps '\n' untranslated, so every platform writes the same file.
    std::ofstream out(dir + "/truth.tsv", std::ios::binary);
    for (const std::string& line : truth) out << line << '\n';
    // Closing first lets the check below catch a write that only fails on the final flush.
    out.close();
    if (!out) {
        std::fprintf(stderr, "damage_sheets: cannot write %s/truth.tsv\n", dir.c_str());
        return 1;
    }
    // The summary goes to stderr, keeping stdout empty for whatever runs the tool.
    std::fprintf(stderr, "damage_sheets: %zu sheets in %s\n", cases.size(), dir.c_str());
    return 0;
}

// Scores each named results file against truth.tsv. Lines that ParseTruthLine rejects are skipped.
// names[i] and outcomes[i] stay paired by run, in command-line order, for AccuracyTable.
int Score(const std::string& dir, const std::vector<std::string>& runs) {
    std::ifstream in(dir + "/truth.tsv", std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "damage_sheets: no %s/truth.tsv\n", dir.c_str());
        return 1;
    }
    std::vector<SheetTruth> truths;
    for (std::string line; std::getline(in, line);)
        if (auto truth = ParseTruthLine(line)) truths.push_back(*truth);

    std::vector<std::string> names;
    std::vector<std::map<std::string, ReadOutcome>> outcomes;
    for (const std::string& run : runs) {
        // Splits at the first '=', so the name cannot hold one but the path can. For example,
        // "auto=out/a.jsonl" gives the name "auto" and the path "out/a.jsonl".
        const auto eq = run.find('=');
        // One run without '=' refuses the whole command line, even after earlier runs were read.
        if (eq == std::string::npos) return Usage();
        names.push_back(run.substr(0, eq));
        std::ifstream results(run.substr(eq + 1), std::ios::binary);
        if (!results) {
            std::fprintf(stderr, "damage_sheets: cannot read %s\n", run.substr(eq + 1).c_str());
            return 1;
        }
        std::map<std::string, ReadOutcome> byFile;
        for (std::string line; std::getline(results, line);) {
            // A blank or unparsable line yields an empty object and is skipped; it does not fail
            // the run.
            const QJsonObject record = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            if (record.isEmpty()) continue;
            // The reader names each file as it was given: DIR/NAME.
            std::string file = record.value("file").toString().toStdString();
            // Keeps what follows the last '/', so "dir/s.jpg" becomes "s.jpg" and matches the bare
            // names in truth.tsv. A later record for the same name replaces an earlier one.
            if (const auto slash = file.rfind('/'); slash != std::string::npos) file = file.substr(slash + 1);
            byFile[file] = OutcomeOf(record);
        }
        outcomes.push_back(std::move(byFile));
    }
    std::fputs(AccuracyTable(truths, names, outcomes).c_str(), stdout);
    const std::string silent = SilentlyWrongSheets(truths, names, outcomes);
    // The silently-wrong list and its heading appear only when some sheet has a mistake no warning
    // points at.
    if (!silent.empty())
        std::printf("\nSilently wrong (a mistake no warning points at):\n\n%s", silent.c_str());
    return 0;
}

// Counts of one kind of cell, as a histogram.
struct Histogram {
    // Keyed by count value, so Text lists values in rising order. For example, Add(3), Add(3),
    // Add(5) gives "(3) 3:2 5:1": the total first, then value:times.
    std::map<int, int> counts;
    void Add(int n) { ++counts[n]; }
    std::string Text() const {
        std::string out;
        int total = 0;
        for (const auto& [value, times] : counts) total += times;
        for (const auto& [value, times] : counts)
            out += " " + std::to_string(value) + ":" + std::to_string(times);
        return "(" + std::to_string(total) + ")" + out;
    }
};

// Reads black-filled sheets through the plain reading at several coverages, resolutions and JPEG
// qualities, and prints the counts of each kind of cell and the shares the doubt limits look at.
int Counts() {
    // cells holds count histograms per kind of cell, shares holds percentage histograms,
    // doubtsFound counts doubts per coverage and kind, and sheetsRead counts reads per coverage
    // label.
    std::map<std::string, Histogram> cells, shares;
    std::map<std::string, int> doubtsFound, sheetsRead;
    // The seed grows once per copy and is never reset: 3 resolutions times 2 qualities times 3
    // copies use seeds 9000 to 9017. Each seed is rendered at all three coverages.
    unsigned seed = 9000;
    for (double dpi : {150.0, 200.0, 300.0})
        for (int quality : {90, 60})
            for (int copy = 0; copy < 3; ++copy, ++seed) {
                // fill and erased are overwritten by every render. After the coverage loop they
                // hold what the 0.5 render gave, and they are used for all three reads below.
                std::map<double, ReadBack> reads;
                FormFill fill;
                std::vector<ErasedAnswer> erased;
                for (double coverage : {1.0, 0.75, 0.5}) {
                    SheetCase c{.kind = "counts", .level = "", .seed = seed, .damage = {}};
                    c.damage.dpi = dpi;
                    c.damage.jpegQuality = quality;
                    c.damage.coverage = coverage;
                    c.damage.erased = 3;
                    // Cleared so that erased lists only this render's erasures.
                    erased.clear();
                    const QImage scan = RenderDamagedSheet(c, &fill, &erased);
                    reads[coverage] = ReadPictureBytes(EncodeJpeg(scan, quality));
                    const ReadBack& read = reads[coverage];
                    // Gives "100%", "75%" or "50%". Each of these coverages times 100 is exact, so
                    // the int cast does not round down.
                    const std::string label = std::to_string(static_cast<int>(coverage * 100)) + "%";
                    // Only the questions of blocks read in order, blocksRead times
                    // QuestionsPerBlock of them. With five questions a block, 8 blocks read gives
                    // the first 40 questions.
                    const auto answered = std::span(read.answerReading.counts)
                                              .first(static_cast<std::size_t>(read.answerReading.blocksRead *
                                                                              QuestionsPerBlock));
                    const auto found = FindAnswerDoubts(answered);
                    const auto numberFound = FindNumberDoubts(read.numberReading.counts);
                    ++sheetsRead[label];
                    for (const MarkDoubt& d : found)
                        ++doubtsFound[label + (d.kind == MarkDoubt::Kind::Weak ? " weak" : " double")];
                    for (const MarkDoubt& d : numberFound)
                        ++doubtsFound[label +
                                      (d.kind == MarkDoubt::Kind::Weak ? " number weak" : " number double")];
                }
                // The reference is taken from the full-coverage read alone. The shares at 75% and
                // 50% therefore compare part fills against whole fills of the same seed.
                const ReadBack& full = reads[1.0];
                std::vector<int> winners;
                // Row index letter - 'A' + 1 skips row 0, the number row, so 'C' reads counts[3].
                // A '.' in the fill means the question was left blank.
                for (int q = 0; q < QuestionCount; ++q)
                    if (fill.answers[static_cast<std::size_t>(q)] != '.')
                        winners.push_back(
                            full.answerReading.counts[static_cast<std::size_t>(q)][static_cast<std::size_t>(
                                fill.answers[static_cast<std::size_t>(q)] - 'A' + 1)]);
                // A reference of 0 skips the share below, which would otherwise divide by zero.
                const int reference = FilledCount(winners, 4);
                for (const auto& [coverage, read] : reads) {
                    const std::string label = std::to_string(static_cast<int>(coverage * 100)) + "%";
                    for (int q = 0; q < QuestionCount; ++q) {
                        const char letter = fill.answers[static_cast<std::size_t>(q)];
                        if (letter == '.') continue;
                        const auto& counts = read.answerReading.counts[static_cast<std::size_t>(q)];
                        const int mark = counts[static_cast<std::size_t>(letter - 'A' + 1)];
                        int runnerUp = 0;
                        bool wasErased = false;
                        // Starting at 1 leaves out the number row. An erased option goes to its
                        // own histogram and never becomes the runner-up.
                        for (int k = 1; k < AnswerOptionRows; ++k) {
                            if (k == letter - 'A' + 1) continue;
                            bool isErased = false;
                            for (const ErasedAnswer& e : erased)
                                if (e.question == q + 1 && e.letter - 'A' + 1 == k) isErased = true;
                            if (isErased) {
                                cells["erased trace"].Add(counts[static_cast<std::size_t>(k)]);
                                wasErased = true;
                            } else {
                                runnerUp = std::max(runnerUp, counts[static_cast<std::size_t>(k)]);
                            }
                        }
                        cells["answer " + label].Add(mark);
                        cells["blank option beside a mark"].Add(runnerUp);
                        // Integer percentages round down. For example, a mark of 45 against a
                        // reference of 60 adds 75.
                        if (reference > 0)
                            shares["answer " + label + " / filled count, %"].Add(mark * 100 / reference);
                        // Skipped when the winning cell has no dark sample. Runners-up beside an
                        // erasure are kept in a separate histogram.
                        if (mark > 0)
                            shares["runner-up / winner, %" + std::string(wasErased ? " (erased beside)" : "")]
                                .Add(runnerUp * 100 / mark);
                    }
                    // A number column's row index is the digit itself, so a filled '7' is read
                    // from counts[7].
                    for (int c = 0; c < NumberColumns; ++c) {
                        const auto& counts = read.numberReading.counts[static_cast<std::size_t>(c)];
                        const int digit = fill.number[static_cast<std::size_t>(c)] - '0';
                        cells["number " + label].Add(counts[static_cast<std::size_t>(digit)]);
                        int runnerUp = 0;
                        for (int r = 0; r < NumberRows; ++r)
                            if (r != digit)
                                runnerUp = std::max(runnerUp, counts[static_cast<std::size_t>(r)]);
                        cells["number blank beside a mark"].Add(runnerUp);
                    }
                }
            }
    std::printf("Dark-sample counts per cell (value:cells), black fill, 150/200/300 dpi, JPEG 90 and 60:\n");
    for (const auto& [name, h] : cells) std::printf("  %-32s %s\n", name.c_str(), h.Text().c_str());
    std::printf("Shares:\n");
    for (const auto& [name, h] : shares) std::printf("  %-44s %s\n", name.c_str(), h.Text().c_str());
    // Every coverage is read the same number of times, so the 100% count stands for all three.
    std::printf("Doubts with the default limits (sheets read per coverage: %d):\n", sheetsRead["100%"]);
    for (const auto& [name, n] : doubtsFound) std::printf("  %-32s %d\n", name.c_str(), n);

    // The round trips the form promises to read: solid fills, JPEG 75, 99% and 101%, 2 mm shifts.
    Histogram numberMarks, numberBeside, answerMarks, answerBeside;
    std::map<std::string, Histogram> perPaper;
    // The second part renders the form directly, without damage, on four papers.
    int trips = 0, doubtful = 0;
    for (const FormPaper& paper : {PixelPaper(397, 481), A4Paper(150), A4Paper(300), LetterPaper(200)}) {
        // std::get throws if ComputeFormLayout gives no layout, and nothing here catches it.
        const FormLayout layout = std::get<FormLayout>(ComputeFormLayout(paper));
        // Pixels per millimetre. At 300 dpi the 2 mm shifts below are about 23.6 pixels.
        const double perMm = paper.dpi / 25.4;
        for (unsigned s = 1; s <= 3; ++s) {
            const FormFill fill = RandomFill(s);
            const QImage form = RenderForm(layout, fill);
            // 3 scales times 7 shifts make 21 disturbances, so 4 papers times 3 fills give 252
            // trips.
            for (double scale : {1.0, 0.99, 1.01})
                for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{
                         {0, 0}, {2, 0}, {-2, 0}, {0, 2}, {0, -2}, {2, 2}, {-2, -2}}) {
                    const ReadBack read =
                        ReadPictureBytes(EncodeJpeg(ScaleAndShift(form, scale, dx * perMm, dy * perMm), 75));
                    ++trips;
                    const auto answered = std::span(read.answerReading.counts)
                                              .first(static_cast<std::size_t>(read.answerReading.blocksRead *
                                                                              QuestionsPerBlock));
                    const auto a = FindAnswerDoubts(answered);
                    const auto n = FindNumberDoubts(read.numberReading.counts);
                    // A trip counts as doubtful if either grid has a doubt. Each doubtful question
                    // prints its six counts, the number row first.
                    if (!a.empty() || !n.empty()) {
                        ++doubtful;
                        std::printf("  round trip %s seed %u scale %.2f shift %g,%g:", paper.name.c_str(), s,
                                    scale, dx, dy);
                        for (const MarkDoubt& d : a) {
                            const auto& c =
                                read.answerReading.counts[static_cast<std::size_t>(d.question - 1)];
                            std::printf(" %s q%d [%d %d %d %d %d %d]",
                                        d.kind == MarkDoubt::Kind::Weak ? "weak" : "double", d.question, c[0],
                                        c[1], c[2], c[3], c[4], c[5]);
                        }
                        for (const MarkDoubt& d : n)
                            std::printf(" number %s c%d", d.kind == MarkDoubt::Kind::Weak ? "weak" : "double",
                                        d.column);
                        std::printf("\n");
                    }
                    for (int c = 0; c < NumberColumns; ++c) {
                        const auto& counts = read.numberReading.counts[static_cast<std::size_t>(c)];
                        const int digit = fill.number[static_cast<std::size_t>(c)] - '0';
                        numberMarks.Add(counts[static_cast<std::size_t>(digit)]);
                        int beside = 0;
                        for (int r = 0; r < NumberRows; ++r)
                            if (r != digit) beside = std::max(beside, counts[static_cast<std::size_t>(r)]);
                        numberBeside.Add(beside);
                    }
                    for (int q = 0; q < QuestionCount; ++q) {
                        const char letter = fill.answers[static_cast<std::size_t>(q)];
                        if (letter == '.') continue;
                        const auto& counts = read.answerReading.counts[static_cast<std::size_t>(q)];
                        // " 150" is added to the name of a 150 dpi paper, keeping its histogram
                        // apart from another paper of the same name.
                        perPaper[paper.name + (paper.dpi == 150 ? " 150" : "")].Add(
                            counts[static_cast<std::size_t>(letter - 'A' + 1)]);
                        answerMarks.Add(counts[static_cast<std::size_t>(letter - 'A' + 1)]);
                        int beside = 0;
                        // Unlike the first part, k starts at 0 here, so "beside" also takes in the
                        // number row.
                        for (int k = 0; k < AnswerOptionRows; ++k)
                            if (k != letter - 'A' + 1)
                                beside = std::max(beside, counts[static_cast<std::size_t>(k)]);
                        answerBeside.Add(beside);
                    }
                }
        }
    }
    std::printf("Round trips (4 papers, 3 fills, 21 disturbances, JPEG 75): %d read, %d with a doubt\n",
                trips, doubtful);
    std::printf("  number mark %s\n  number beside %s\n  answer mark %s\n  answer beside %s\n",
                numberMarks.Text().c_str(), numberBeside.Text().c_str(), answerMarks.Text().c_str(),
                answerBeside.Text().c_str());
    for (const auto& [name, h] : perPaper)
        std::printf("  answer mark on %s: %s\n", name.c_str(), h.Text().c_str());
    return 0;
}

// The counts on the canvases the batch reader reads the sheets on: the readers' overlay is never dark,
// so reading such a canvas again counts what the readers counted.
int CountsOnReadCanvases(const std::string& dir) {
    std::ifstream in(dir + "/truth.tsv", std::ios::binary);
    std::vector<SheetTruth> truths;
    for (std::string line; std::getline(in, line);)
        if (auto truth = ParseTruthLine(line)) truths.push_back(*truth);
    std::vector<std::string> rows;
    std::map<std::string, std::map<std::string, Histogram>> cells;
    std::map<std::string, std::map<std::string, int>> doubts;
    for (const SheetTruth& truth : truths) {
        std::vector<CanvasColour> canvas;
        // Through the annotated pointer, ReadSheet fills canvas with the pixels it read on. A
        // sheet that is not Ok, or that leaves the canvas empty, is left out.
        const SheetResult result = ReadSheet(SheetFile{dir + "/" + truth.file}, {.annotated = &canvas});
        if (result.status != SheetStatus::Ok || canvas.empty()) continue;
        // PNG keeps the canvas lossless, so the second, plain reading sees the same pixels the
        // batch reader sampled.
        const ReadBack read = ReadPictureBytes(EncodePng(CanvasImage(canvas)));
        const std::string row = truth.kind + ", " + truth.level;
        // rows remembers the order in which kind and level were first seen, so the output follows
        // truth.tsv rather than the map's sorted order.
        if (!cells.count(row)) rows.push_back(row);
        auto& h = cells[row];
        for (int q = 0; q < QuestionCount; ++q) {
            const char letter = truth.answers[static_cast<std::size_t>(q)];
            if (letter == '.') continue;
            const auto& counts = read.answerReading.counts[static_cast<std::size_t>(q)];
            // One character per question from the truth file: '.' or the letter erased beside the
            // answer.
            const char erased = truth.erased[static_cast<std::size_t>(q)];
            int beside = 0;
            for (int k = 1; k < AnswerOptionRows; ++k) {
                const char option = static_cast<char>('A' + k - 1);
                if (option == letter) continue;
                if (option == erased)
                    h["erased trace"].Add(counts[static_cast<std::size_t>(k)]);
                else
                    beside = std::max(beside, counts[static_cast<std::size_t>(k)]);
            }
            h["answer mark"].Add(counts[static_cast<std::size_t>(letter - 'A' + 1)]);
            h["answer beside"].Add(beside);
        }
        for (int c = 0; c < NumberColumns; ++c) {
            const auto& counts = read.numberReading.counts[static_cast<std::size_t>(c)];
            const int digit = truth.number[static_cast<std::size_t>(c)] - '0';
            h["number mark"].Add(counts[static_cast<std::size_t>(digit)]);
            int beside = 0;
            for (int r = 0; r < NumberRows; ++r)
                if (r != digit) beside = std::max(beside, counts[static_cast<std::size_t>(r)]);
            h["number beside"].Add(beside);
        }
        // As in Counts, only the questions of blocks read in order are checked for doubts.
        const auto answered =
            std::span(read.answerReading.counts)
                .first(static_cast<std::size_t>(read.answerReading.blocksRead * QuestionsPerBlock));
        for (const MarkDoubt& d : FindNumberDoubts(read.numberReading.counts))
            ++doubts[row][d.kind == MarkDoubt::Kind::Weak ? "number weak" : "number double"];
        for (const MarkDoubt& d : FindAnswerDoubts(answered))
            ++doubts[row][d.kind == MarkDoubt::Kind::Weak ? "answer weak" : "answer double"];
    }
    for (const std::string& row : rows) {
        std::printf("%s\n", row.c_str());
        for (const auto& [name, h] : cells[row]) std::printf("  %-14s %s\n", name.c_str(), h.Text().c_str());
        for (const auto& [name, n] : doubts[row]) std::printf("  %-14s %d\n", name.c_str(), n);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With no platform set, the offscreen one lets QGuiApplication start without a display; a
    // value already set is left alone.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The set defaults to accuracy, and arguments past the set are ignored.
    if (argc >= 3 && std::string(argv[1]) == "generate")
        return Generate(argv[2], argc >= 4 ? argv[3] : "accuracy");
    // At least one NAME=RESULTS run is required.
    if (argc >= 4 && std::string(argv[1]) == "score")
        return Score(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc == 3 && std::string(argv[1]) == "describe") return Describe(argv[2]);
    // counts takes either no further argument, which uses generated fills, or exactly one folder.
    if (argc == 2 && std::string(argv[1]) == "counts") return Counts();
    if (argc == 3 && std::string(argv[1]) == "counts") return CountsOnReadCanvases(argv[2]);
    return Usage();
}
