// The report a teacher reads in the browser: one self-contained HTML5 page with SVG charts. The
// charts are written as SVG text here: bars, axes and labels are a few dozen elements, the page stays
// small and searchable, and the numbers in it are real text a browser (and a test) can read.
#include "tools/score/ScoreReport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/score/ScoreCorrections.h"
#include "tools/score/ScoreFormat.h"
#include "tools/score/SheetReview.h"

namespace marksheet {
namespace {

// @page sets A4 with 14 mm margins. print-color-adjust keeps bar colours and the green key cells
// when printed. thead as a header group repeats column heads on each printed page. break-inside
// and break-after keep rows, charts and headings with what follows.
constexpr const char* PageStyle = R"(
@page { size: A4; margin: 14mm; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font-family: sans-serif; font-size: 10.5pt; color: #111; margin: 1.5em auto; max-width: 182mm; }
h1 { font-size: 17pt; margin: 0 0 .2em; }
h2 { font-size: 13pt; margin: 1.4em 0 .4em; border-bottom: 1px solid #999; break-after: avoid; }
h3 { font-size: 11pt; margin: 1em 0 .3em; break-after: avoid; }
p.meta { color: #444; margin: .2em 0; }
code, .key-text { font-family: monospace; }
.key-text { font-size: 11pt; letter-spacing: .05em; word-break: break-all; }
table { border-collapse: collapse; margin: .3em 0; }
th, td { border: 1px solid #bbb; padding: 2px 6px; text-align: right; }
th { background: #eee; }
td.text, th.text { text-align: left; }
thead { display: table-header-group; }
tr { break-inside: avoid; }
td.key { font-weight: bold; background: #d9ecd9; outline: 2px solid #2e7d32; outline-offset: -2px; }
td.flag { text-align: left; color: #a00; }
table.stats th { text-align: left; }
svg { display: block; max-width: 100%; height: auto; break-inside: avoid; }
svg text { font-family: sans-serif; font-size: 11px; fill: #222; }
.note { color: #555; font-size: 9pt; }
ul.plain { margin: .2em 0; padding-left: 1.2em; }
p.warning { color: #a00; }
)";

// Colours of the p chart, one per kind of flag, so a printed page still tells them apart by legend.
constexpr const char* BarPlain = "#4a78b5";
constexpr const char* BarCheckKey = "#c62828";
constexpr const char* BarOutOfRange = "#ef9a2b";
constexpr const char* BarWeak = "#e6c229";

// Coordinates are rounded to hundredths before FormatPoints, which keeps the SVG text short:
// 12.3456 is written from 12.35.
std::string Num(double value) {
    return FormatPoints(std::round(value * 100) / 100);
}

// Precedence: CheckKey over too_hard or too_easy over weak, so an item flagged both check_key and
// weak is drawn red. The legend in DifficultySvg lists these same four colours.
const char* BarColour(const ItemStatistics& item) {
    if (item.Has(ItemFlag::CheckKey)) return BarCheckKey;
    if (item.Has(ItemFlag::TooHard) || item.Has(ItemFlag::TooEasy)) return BarOutOfRange;
    if (item.Has(ItemFlag::Weak)) return BarWeak;
    return BarPlain;
}

// A round step for an axis reaching `top` with about `ticks` ticks.
double AxisStep(double top, int ticks) {
    // A top of 0 or below, when every bin is empty, gives a step of 1.
    if (top <= 0) return 1;
    const double raw = top / ticks;
    // The step is the smallest of 1, 2, 5 or 10 times a power of ten that reaches raw, never below
    // 1 sheet. Example: top 37 and 5 ticks give raw 7.4 and power 1; 1, 2 and 5 fall short, so the
    // step is 10. Top 3 gives raw 0.6, power 0.1 and 1.0, kept at 1.
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) return std::max(1.0, m * power);
    // Returns the loop's last candidate, for the case where rounding lets its comparison fail.
    return std::max(1.0, 10 * power);
}

std::string HistogramSvg(const std::vector<HistogramBin>& bins) {
    // The plot area is 620 by 170 at (46, 12) in a 680 by 220 viewBox. SVG's y grows downward, so
    // a value v sits at top + height − v / axisTop · height.
    constexpr double left = 46, top = 12, width = 620, height = 170;
    int most = 0;
    for (const HistogramBin& bin : bins) most = std::max(most, bin.sheets);
    const double step = AxisStep(most, 5);
    // The axis top is the tallest bar rounded up to a whole number of steps, and at least one
    // step. Example: most 37 with step 10 gives an axis to 40; most 0 gives step 1, axis 1 and
    // bars of zero height.
    const double axisTop = std::max(step, std::ceil(most / step) * step);
    std::string svg = R"(<svg id="histogram" viewBox="0 0 680 220" width="680" height="220" role="img" )"
                      R"(aria-label="Histogram of scores" xmlns="http://www.w3.org/2000/svg">)";
    // The 1e-9 margin lets the last tick at axisTop be drawn even when repeated additions of step
    // land slightly above it.
    for (double tick = 0; tick <= axisTop + 1e-9; tick += step) {
        const double y = top + height - tick / axisTop * height;
        svg += "<line x1=\"" + Num(left) + "\" x2=\"" + Num(left + width) + "\" y1=\"" + Num(y) + "\" y2=\"" +
               Num(y) + "\" stroke=\"#ddd\"/><text x=\"" + Num(left - 6) + "\" y=\"" + Num(y + 4) +
               "\" text-anchor=\"end\">" + FormatPoints(tick) + "</text>";
    }
    // Taking at least 1 avoids dividing by zero when bins is empty.
    const double barWidth = width / static_cast<double>(std::max<std::size_t>(1, bins.size()));
    // This keeps at most about 20 labels: 61 bins give (61 + 19) / 20 = 4, so every fourth bin is
    // labelled.
    const std::size_t labelEvery = std::max<std::size_t>(1, (bins.size() + 19) / 20);
    for (std::size_t b = 0; b < bins.size(); ++b) {
        const HistogramBin& bin = bins[b];
        const double h = bin.sheets / axisTop * height;
        const double x = left + b * barWidth;
        // Each bar fills 84% of its slot, with 8% left on each side. Its title element gives the
        // count as a tooltip.
        svg += "<rect x=\"" + Num(x + barWidth * 0.08) + "\" y=\"" + Num(top + height - h) + "\" width=\"" +
               Num(barWidth * 0.84) + "\" height=\"" + Num(h) + "\" fill=\"" + BarPlain + "\"><title>" +
               HtmlEscape(bin.label) + ": " + std::to_string(bin.sheets) +
               (bin.sheets == 1 ? " sheet" : " sheets") + "</title></rect>";
        if (b % labelEvery == 0)
            svg += "<text x=\"" + Num(x + barWidth / 2) + "\" y=\"" + Num(top + height + 15) +
                   "\" text-anchor=\"middle\">" + HtmlEscape(bin.label) + "</text>";
    }
    svg += "<line x1=\"" + Num(left) + "\" x2=\"" + Num(left + width) + "\" y1=\"" + Num(top + height) +
           "\" y2=\"" + Num(top + height) + "\" stroke=\"#333\"/>";
    // The axis title at y 214 sits below the bin labels, which are drawn at top + height + 15 =
    // 197.
    svg += "<text x=\"" + Num(left + width / 2) + "\" y=\"214\" text-anchor=\"middle\">score</text>";
    // The label is rotated about its own anchor point, so it stays centred beside the plot.
    svg += "<text x=\"12\" y=\"" + Num(top + height / 2) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 12 " + Num(top + height / 2) +
           ")\">sheets</text></svg>";
    return svg;
}

// The p axis is fixed from 0 to 1. An item without p draws a bar of zero height but keeps its slot
// and its label.
std::string DifficultySvg(const std::vector<ItemStatistics>& items) {
    constexpr double left = 46, top = 12, width = 620, height = 170;
    std::string svg = R"(<svg id="difficulty" viewBox="0 0 680 236" width="680" height="236" role="img" )"
                      R"(aria-label="p of every question" xmlns="http://www.w3.org/2000/svg">)";
    for (double tick : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double y = top + height - tick * height;
        svg += "<line x1=\"" + Num(left) + "\" x2=\"" + Num(left + width) + "\" y1=\"" + Num(y) + "\" y2=\"" +
               Num(y) + "\" stroke=\"#ddd\"/><text x=\"" + Num(left - 6) + "\" y=\"" + Num(y + 4) +
               "\" text-anchor=\"end\">" + FormatFixed(tick, 2) + "</text>";
    }
    const double barWidth = width / static_cast<double>(std::max<std::size_t>(1, items.size()));
    // Every question is labelled up to 25 items, every second up to 50, and every fifth above
    // that; the last question is always labelled.
    const std::size_t labelEvery = items.size() <= 25 ? 1 : items.size() <= 50 ? 2 : 5;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ItemStatistics& item = items[i];
        const double p = item.p.value_or(0);
        const double x = left + i * barWidth;
        const std::string flags = FlagList(item);
        svg += "<rect x=\"" + Num(x + barWidth * 0.1) + "\" y=\"" + Num(top + height - p * height) +
               "\" width=\"" + Num(barWidth * 0.8) + "\" height=\"" + Num(p * height) + "\" fill=\"" +
               BarColour(item) + "\"><title>question " + std::to_string(item.question) + ": p " +
               (item.p ? FormatFixed(*item.p, 3) : std::string("none")) +
               (flags.empty() ? "" : ", " + flags) + "</title></rect>";
        if (i % labelEvery == 0 || i + 1 == items.size())
            svg += "<text x=\"" + Num(x + barWidth / 2) + "\" y=\"" + Num(top + height + 14) +
                   "\" text-anchor=\"middle\">" + std::to_string(item.question) + "</text>";
    }
    // The two bounds of the flags too_hard and too_easy.
    for (double bound : {0.2, 0.95}) {
        // The dashed bounds are drawn after the bars, so in SVG's painting order they lie on top
        // of them.
        const double y = top + height - bound * height;
        svg += "<line x1=\"" + Num(left) + "\" x2=\"" + Num(left + width) + "\" y1=\"" + Num(y) + "\" y2=\"" +
               Num(y) + "\" stroke=\"#888\" stroke-dasharray=\"4 3\"/>";
    }
    svg += "<line x1=\"" + Num(left) + "\" x2=\"" + Num(left + width) + "\" y1=\"" + Num(top + height) +
           "\" y2=\"" + Num(top + height) + "\" stroke=\"#333\"/>";
    svg += "<text x=\"12\" y=\"" + Num(top + height / 2) +
           "\" text-anchor=\"middle\" transform=\"rotate(-90 12 " + Num(top + height / 2) + ")\">p</text>";
    // Legend.
    double x = left;
    // Each legend entry advances 40 plus 7 per label character, a rough width for 11px text.
    // Example: "weak" advances 68.
    for (const auto& [colour, label] :
         {std::pair{BarPlain, "no flag"}, std::pair{BarCheckKey, "check_key"},
          std::pair{BarOutOfRange, "too_hard / too_easy"}, std::pair{BarWeak, "weak"}}) {
        svg += "<rect x=\"" + Num(x) + "\" y=\"216\" width=\"12\" height=\"12\" fill=\"" + colour +
               "\"/><text x=\"" + Num(x + 16) + "\" y=\"226\">" + label + "</text>";
        x += 40 + 7.0 * std::string_view(label).size();
    }
    // The note on the dashed lines follows the last legend entry, at the x the loop left.
    svg += "<text x=\"" + Num(x + 10) + "\" y=\"226\">dashed: p = 0.2 and 0.95</text></svg>";
    return svg;
}

// The label is written as it is, since callers pass fixed text; only the value is escaped.
// data-stat names the value so it can be found in the page.
std::string StatRow(const char* id, const std::string& label, const std::string& value) {
    return "<tr><th>" + label + "</th><td data-stat=\"" + id + "\">" + HtmlEscape(value) + "</td></tr>";
}

// The compact JSON's members become "key value" pairs joined by ", ". With no members, the text
// falls back to "prepared".
std::string PreparedText(const std::string& prepared) {
    std::string text;
    const std::string compact = CompactJson(prepared);
    for (const auto& [key, value] : JsonMembers(compact))
        text += (text.empty() ? "" : ", ") + std::string(key) + " " + std::string(value);
    return text.empty() ? "prepared" : text;
}

}  // namespace

// Escapes the five characters that matter in HTML text and in double- or single-quoted attributes.
// Every other byte passes through unchanged, so UTF-8 text stays intact.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::vector<HistogramBin> ScoreHistogram(const std::vector<double>& scores, double maxScore) {
    std::vector<HistogramBin> bins;
    if (scores.empty()) return bins;
    const auto [low, high] = std::minmax_element(scores.begin(), scores.end());
    // The range reaches from at most 0 up to at least maxScore, so the axis starts at 0 unless
    // penalties give negative scores, and it reaches full marks even when no sheet did.
    const double from = std::min(0.0, std::floor(*low)), to = std::max(maxScore, std::ceil(*high));
    const bool whole = std::all_of(scores.begin(), scores.end(), [](double s) { return s == std::round(s); });
    // With whole scores spanning 60 points or fewer, there is one bin per point, both ends
    // included. Example: 0 to 20 gives 21 bins labelled 0 to 20, and a score s counts in bin s −
    // from.
    if (whole && to - from <= 60) {
        for (double s = from; s <= to; s += 1)
            bins.push_back({.from = s, .to = s + 1, .sheets = 0, .label = FormatPoints(s)});
        for (double s : scores) ++bins[static_cast<std::size_t>(s - from)].sheets;
        return bins;
    }
    // Otherwise there are 20 equal bins, labelled by their lower edge to one decimal. The clamp
    // puts a score equal to `to` into the last bin. Example: 0 to 25 gives width 1.25, and 25
    // lands in bin 19 rather than 20.
    constexpr int binCount = 20;
    const double width = (to - from) / binCount;
    for (int b = 0; b < binCount; ++b)
        bins.push_back({.from = from + b * width,
                        .to = from + (b + 1) * width,
                        .sheets = 0,
                        .label = FormatPoints(std::round((from + b * width) * 10) / 10)});
    for (double s : scores) {
        const int b = std::clamp(static_cast<int>(std::floor((s - from) / width)), 0, binCount - 1);
        ++bins[static_cast<std::size_t>(b)].sheets;
    }
    return bins;
}

std::string HtmlReport(const ReportContent& content) {
    std::string whole;
    // The delivery appends each piece and clears it, and it never fails, so the whole page comes
    // back as one string.
    HtmlReport(content, [&](std::string& piece) {
        whole += piece;
        piece.clear();
        return true;
    });
    return whole;
}

namespace {

// The page as it grows, handed over in pieces once it is large: memory stays small for 100,000 sheets.
class ReportPage {
public:
    // Reserving PieceSize plus some slack lets the text usually reach the hand-over size without
    // reallocating.
    explicit ReportPage(const std::function<bool(std::string&)>& deliver) : deliver(deliver) {
        text.reserve(PieceSize + 4096);
    }
    ReportPage& operator+=(const std::string& more) {
        text += more;
        return *this;
    }
    /// Hands the page over when it has grown large; false when the delivery failed.
    bool HandOver() { return text.size() < PieceSize || deliver(text); }
    // Delivers whatever remains, however small, once the last section is written.
    bool Finish() { return deliver(text); }

private:
    static constexpr std::size_t PieceSize = 1 << 20;
    // Held by reference: a ReportPage must not outlive the function given to its constructor.
    const std::function<bool(std::string&)>& deliver;
    std::string text;
};

std::string Cell(const std::string& text) {
    return "<td class=\"text\">" + HtmlEscape(text) + "</td>";
}

// The name the roster gives a sheet's number, or nothing.
std::string NameOf(const ReportContent& c, const SheetResult& record) {
    // Only sheets that read are looked up, so a failed sheet gets no name even when its number
    // text is on the roster.
    const RosterEntry* student = c.roster && record.Ok() ? c.roster->Find(record.number) : nullptr;
    return student ? student->name : std::string();
}

std::string Title(const ReportContent& c) {
    return c.title.empty() ? std::string("Test report") : c.title;
}

void HeadSection(ReportPage& page, const ReportContent& c) {
    page +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        // Nothing may come from outside the file: the browser refuses every load but inline styles.
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
        "'unsafe-inline'\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        HtmlEscape(Title(c)) + "</title>\n<style>";
    page += PageStyle;
    page += "</style>\n</head>\n<body>\n<h1 id=\"title\">" + HtmlEscape(Title(c)) + "</h1>\n";
    std::string meta =
        "<p class=\"meta\">Made <span id=\"report-date\">" + HtmlEscape(c.date) + "</span> from ";
    // Sources are listed in the order given, comma-separated, with "-" shown as standard input.
    for (std::size_t i = 0; i < c.sources.size(); ++i)
        meta += (i ? ", " : "") + std::string("<code>") +
                HtmlEscape(c.sources[i] == "-" ? "standard input" : c.sources[i]) + "</code>";
    // The count is of every record, failed sheets included, not only those scored.
    meta +=
        " (" + std::to_string(c.records.size()) + (c.records.size() == 1 ? " sheet" : " sheets") + ").</p>\n";
    page += meta;
    if (!c.keySheetFiles.empty()) {
        std::string files;
        for (std::size_t i = 0; i < c.keySheetFiles.size(); ++i)
            files += (i ? ", " : "") + std::string("<code>") + HtmlEscape(c.keySheetFiles[i]) + "</code>";
        page += "<p class=\"meta\" id=\"key-sheet\">The key sheet " + files +
                " was among the results: it is left out of the scores and of every statistic.</p>\n";
    }
}

void KeySection(ReportPage& page, const ReportContent& c) {
    std::string text = "<h2>Key</h2>\n<p class=\"key-text\" id=\"key\">";
    // Items are grouped five at a time with a space between groups. Example: 12 items read "ABCDE
    // ABCDE AB". The q test avoids a leading space.
    for (std::size_t q = 0; q < c.key.items.size(); ++q) {
        if (q && q % 5 == 0) text += ' ';
        text += HtmlEscape(KeyItemText(c.key.items[q]));
    }
    text += "</p>\n<p class=\"note\">Questions 1 to " + std::to_string(c.key.items.size()) +
            ", in groups of five; " + std::to_string(c.key.ScoredCount()) +
            " scored. <code>.</code> not scored, <code>*</code> every sheet gets "
            "the point, <code>[AC]</code> any of these letters is right.";
    if (c.key.Weighted()) {
        text += " Weights:";
        // Only scored questions with a weight other than 1 are listed; the sentence after the loop
        // covers the rest.
        for (std::size_t q = 0; q < c.key.items.size(); ++q)
            if (c.key.items[q].kind != KeyItem::Kind::NotScored && c.key.items[q].weight != 1)
                text +=
                    " question " + std::to_string(q + 1) + " " + FormatPoints(c.key.items[q].weight) + ";";
        text += " every other scored question 1 point.";
    }
    if (c.penalty != 0)
        text += " Each wrong letter costs " + FormatPoints(c.penalty) + " points; a blank costs nothing.";
    text += "</p>\n";
    // AnswersAfterKeyText gives an empty string when there is nothing to warn of, and then no
    // paragraph is written.
    if (const std::string after = AnswersAfterKeyText(c.review, c.key); !after.empty())
        text += "<p class=\"warning\" id=\"answers-after-key\">" + HtmlEscape(after) +
                ": those answers are not scored. Is the key complete?</p>\n";
    page += text;
}

void StatisticsSection(ReportPage& page, const ReportContent& c) {
    const TestStatistics& stats = c.analysis.statistics;
    std::string text = "<h2>Statistics</h2>\n<table class=\"stats\" id=\"statistics\">\n";
    // Sheets and points always appear, and so does KR-20, with its reason when undefined. The
    // other figures only appear when some sheet was scored.
    text += StatRow("sheets", "Sheets scored", std::to_string(stats.sheets));
    text += StatRow("max_score", "Points possible", FormatPoints(stats.maxScore));
    if (stats.sheets > 0) {
        text += StatRow("mean", "Mean", FormatFixed(stats.mean, 2));
        text += StatRow("median", "Median", FormatPoints(stats.median));
        text += StatRow("sd", "Standard deviation", FormatFixed(stats.standardDeviation, 2));
        text += StatRow("lowest", "Lowest", FormatPoints(stats.lowest));
        text += StatRow("highest", "Highest", FormatPoints(stats.highest));
    }
    text += StatRow("kr20", "KR-20", Kr20Text(stats));
    text +=
        "</table>\n<p class=\"note\">The standard deviation and KR-20 divide by the number of sheets. KR-20 "
        "(reliability, 0 to 1, higher is better) is computed on " +
        std::to_string(stats.kr20Questions) + " questions" +
        (stats.kr20OnRightWrong ? ", on right/wrong only: weights and the penalty are left out" : "") +
        "; voided questions are left out. Sheets that failed to read are in no statistic.</p>\n";
    page += text;
}

void ChartsSection(ReportPage& page, const ReportContent& c) {
    std::vector<double> scores;
    scores.reserve(c.records.size());
    // Only scored sheets enter the histogram; c.scores is indexed like c.records.
    for (const SheetScore& s : c.scores)
        if (s.scored) scores.push_back(s.score);
    page += "<h2>Scores</h2>\n";
    // Without scores no histogram is drawn, but the p chart follows in any case.
    if (scores.empty())
        page += "<p>No sheet was scored.</p>\n";
    else
        page += HistogramSvg(ScoreHistogram(scores, c.analysis.statistics.maxScore)) + "\n";
    page +=
        "<h2>Questions</h2>\n<h3>p: share of sheets right</h3>\n" + DifficultySvg(c.analysis.items) + "\n";
}

void ItemSection(ReportPage& page, const ReportContent& c) {
    std::string text =
        "<h3>Item analysis</h3>\n<table id=\"items\">\n<thead><tr><th>Question</th><th "
        "class=\"text\">Key</th>"
        "<th>p</th><th>Discrimination</th><th>A</th><th>B</th><th>C</th><th>D</th><th>E</th><th>Blank</th>"
        "<th class=\"text\">Flag</th></tr></thead>\n<tbody>\n";
    for (const ItemStatistics& item : c.analysis.items) {
        const KeyItem& keyItem = c.key.items[static_cast<std::size_t>(item.question - 1)];
        text += "<tr data-question=\"" + std::to_string(item.question) + "\"><td>" +
                std::to_string(item.question) + "</td><td class=\"text\">" + HtmlEscape(item.key) +
                "</td><td>" + (item.p ? FormatFixed(*item.p, 3) : "") + "</td><td>" +
                (item.discrimination ? FormatFixed(*item.discrimination, 3) : "") + "</td>";
        for (int o = 0; o < OptionCount; ++o) {
            // accepted has bit o set for option o, the columns running A to E. Only Letters items
            // box cells, so items scored for every sheet or not scored box none.
            const bool isKey = keyItem.kind == KeyItem::Kind::Letters && (keyItem.accepted & (1u << o));
            text += std::string(isKey ? "<td class=\"key\" title=\"the key's option\">" : "<td>") +
                    std::to_string(item.optionCounts[static_cast<std::size_t>(o)]) + "</td>";
        }
        text += "<td>" + std::to_string(item.blank) + "</td><td class=\"flag\">" +
                HtmlEscape(FlagList(item)) + "</td></tr>\n";
    }
    text +=
        "</tbody>\n</table>\n<p class=\"note\">Option counts of the key's options are boxed in green. "
        "Discrimination: correlation of the question's right/wrong with the rest of the sheet's score. "
        "Flags: <b>check_key</b> discrimination below 0, or a wrong option chosen more often than the key by "
        "the top 27% of sheets; <b>too_hard</b> p below 0.2; <b>too_easy</b> p above 0.95; <b>weak</b> "
        "discrimination below 0.2.</p>\n";
    page += text;
}

// One table of the sheets needing a look, of the records `wanted` picks; nothing when none.
template <typename Wanted, typename Row>
bool LookTable(ReportPage& page, const ReportContent& c, const char* id, const char* title, const char* head,
               Wanted wanted, Row row, bool& anything) {
    // The heading and the table head are written only for the first wanted record, which also sets
    // anything. Each row is followed by a hand-over, and a failed delivery returns false at once.
    bool open = false;
    for (const SheetResult& record : c.records) {
        if (!wanted(record)) continue;
        if (!open) {
            page += std::string("<h3>") + title + "</h3>\n<table id=\"" + id + "\"><thead><tr>" + head +
                    "</tr></thead><tbody>\n";
            open = anything = true;
        }
        page += row(record);
        if (!page.HandOver()) return false;
    }
    if (open) page += "</tbody></table>\n";
    return true;
}

bool RepeatedNumbersTable(ReportPage& page, const ReportContent& c) {
    // repeatedNumbers holds indices into c.records.
    if (c.review.repeatedNumbers.empty()) return true;
    page +=
        "<h3>Candidate numbers on several sheets</h3>\n<table id=\"duplicates\"><thead><tr>"
        "<th class=\"text\">Number</th>" +
        std::string(c.roster ? "<th class=\"text\">Name</th>" : "") +
        "<th>Sheets</th><th class=\"text\">Files</th></tr></thead><tbody>\n";
    for (const SheetReview::RepeatedNumber& repeated : c.review.repeatedNumbers) {
        std::string row = "<tr><td class=\"text\"><code>" + HtmlEscape(repeated.number) + "</code></td>";
        // Every sheet in the group shares the number, so the name is taken from the first one.
        if (c.roster) row += Cell(NameOf(c, c.records[repeated.sheets.front()]));
        row += "<td>" + std::to_string(repeated.sheets.size()) + "</td><td class=\"text\">";
        for (std::size_t k = 0; k < repeated.sheets.size(); ++k)
            row += (k ? ", " : "") + HtmlEscape(c.records[repeated.sheets[k]].file);
        page += row + "</td></tr>\n";
        if (!page.HandOver()) return false;
    }
    page += "</tbody></table>\n";
    return true;
}

bool NoInkList(ReportPage& page, const ReportContent& c) {
    if (c.review.numberWithoutInk.empty()) return true;
    page += "<h3>No ink in the number grid</h3>\n<ul class=\"plain\" id=\"no-ink\">\n";
    for (std::size_t i : c.review.numberWithoutInk) {
        page += "<li>" + HtmlEscape(c.records[i].file) + "</li>\n";
        if (!page.HandOver()) return false;
    }
    page += "</ul>\n";
    return true;
}

bool PreparedDetails(ReportPage& page, const ReportContent& c);

bool LookSection(ReportPage& page, const ReportContent& c) {
    page += "<h2>Sheets needing a look</h2>\n";
    // anything starts true when the duplicate or no-ink lists have entries, because those two
    // writers do not set it.
    bool anything = !c.review.repeatedNumbers.empty() || !c.review.numberWithoutInk.empty();
    // The order is: failed sheets, then repeated numbers, then no ink, then warnings, then the
    // folded preparation details.
    if (!LookTable(
            page, c, "failed", "Failed: no score",
            "<th class=\"text\">File</th><th class=\"text\">Status</th><th class=\"text\">Reason</th>",
            [](const SheetResult& r) { return !r.Ok(); },
            [&](const SheetResult& r) {
                return "<tr>" + Cell(r.file) + Cell(std::string(StatusName(r.status))) + Cell(r.reason) +
                       "</tr>\n";
            },
            anything))
        return false;
    if (!RepeatedNumbersTable(page, c) || !NoInkList(page, c)) return false;
    if (!LookTable(
            page, c, "warnings", "Warnings", "<th class=\"text\">File</th><th class=\"text\">Warnings</th>",
            [](const SheetResult& r) { return r.Ok() && r.HasWarnings(); },
            [&](const SheetResult& r) {
                return "<tr>" + Cell(r.file) + Cell(WarningSentenceList(r)) + "</tr>\n";
            },
            anything))
        return false;
    // "None" appears only when all four lists are empty. Preparation details do not count as
    // needing a look.
    if (!anything) page += "<p>None: every sheet read cleanly.</p>\n";
    return PreparedDetails(page, c);
}

// The preparation's own figures (turn, scale, ink levels) are for whoever looks into a reading, not
// for the teacher: a straightened sheet that read cleanly needs no look. They stay folded away.
bool PreparedDetails(ReportPage& page, const ReportContent& c) {
    const auto prepared = [](const SheetResult& r) { return r.Ok() && r.prepared.has_value(); };
    // The count comes first because the summary line states it before any row is written.
    const auto count = std::count_if(c.records.begin(), c.records.end(), prepared);
    if (count == 0) return true;
    page += "<details id=\"prepared\"><summary>" + std::to_string(count) +
            (count == 1 ? " sheet was" : " sheets were") +
            " straightened before reading (the figures of each)</summary>\n"
            "<table><thead><tr><th class=\"text\">File</th><th class=\"text\">Preparation</th></tr></thead>"
            "<tbody>\n";
    for (const SheetResult& r : c.records) {
        if (!prepared(r)) continue;
        page += "<tr>" + Cell(r.file) + Cell(PreparedText(*r.prepared)) + "</tr>\n";
        if (!page.HandOver()) return false;
    }
    page += "</tbody></table></details>\n";
    return true;
}

bool RosterSection(ReportPage& page, const ReportContent& c) {
    // Without a roster the whole section is left out.
    if (!c.roster) return true;
    page += "<h2>Roster</h2>\n<p class=\"meta\">" + std::to_string(c.roster->entries.size()) +
            " students on the roster.</p>\n";
    page += "<h3>Students on the roster without a sheet</h3>\n";
    if (c.review.withoutSheet.empty()) {
        page += "<p id=\"without-sheet\">None: every student has a sheet.</p>\n";
    } else {
        page +=
            "<table id=\"without-sheet\"><thead><tr><th class=\"text\">Number</th><th "
            "class=\"text\">Name</th>";
        for (const std::string& column : c.roster->extraColumns)
            page += "<th class=\"text\">" + HtmlEscape(column) + "</th>";
        page += "</tr></thead><tbody>\n";
        // withoutSheet points at roster entries, whose extra values line up with extraColumns.
        for (const RosterEntry* student : c.review.withoutSheet) {
            std::string row =
                "<tr><td class=\"text\"><code>" + student->number + "</code></td>" + Cell(student->name);
            for (const std::string& value : student->extra) row += Cell(value);
            page += row + "</tr>\n";
            if (!page.HandOver()) return false;
        }
        page += "</tbody></table>\n";
    }
    page += "<h3>Sheets whose number is on no roster line</h3>\n";
    if (c.review.notOnRoster.empty()) {
        page += "<p id=\"not-on-roster\">None.</p>\n";
        return true;
    }
    page +=
        "<table id=\"not-on-roster\"><thead><tr><th class=\"text\">File</th><th class=\"text\">Number</th>"
        "<th class=\"text\">Roster numbers one digit away</th></tr></thead><tbody>\n";
    for (const SheetReview::UnknownNumber& unknown : c.review.notOnRoster) {
        std::string near;
        for (const RosterEntry* student : unknown.near)
            near += (near.empty() ? "" : ", ") + StudentText(*student);
        page += "<tr>" + Cell(c.records[unknown.sheet].file) + "<td class=\"text\"><code>" +
                HtmlEscape(c.records[unknown.sheet].number) + "</code></td>" + Cell(near) + "</tr>\n";
        if (!page.HandOver()) return false;
    }
    page += "</tbody></table>\n";
    return true;
}

bool CorrectionsMade(ReportPage& page, const ReportContent& c) {
    // The section is built as one string and appended without a hand-over, so this step always
    // returns true; without corrections nothing is written.
    if (c.corrections) page += CorrectionsSection(*c.corrections, c.records);
    return true;
}

bool RankingSection(ReportPage& page, const ReportContent& c) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < c.records.size(); ++i)
        if (c.scores[i].scored) order.push_back(i);
    // Ranks the scored sheets by descending score. stable_sort keeps equal scores in record order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return c.scores[a].score > c.scores[b].score; });
    std::string head =
        "<h2>Sheets by score</h2>\n<table id=\"sheets\"><thead><tr><th>Rank</th><th class=\"text\">File</th>"
        "<th class=\"text\">Number</th>";
    if (c.roster) {
        head += "<th class=\"text\">Name</th>";
        for (const std::string& column : c.roster->extraColumns)
            head += "<th class=\"text\">" + HtmlEscape(column) + "</th>";
    }
    page += head + "<th>Score</th><th>Percent</th></tr></thead><tbody>\n";
    std::size_t rank = 0;
    for (std::size_t n = 0; n < order.size(); ++n) {
        const std::size_t i = order[n];
        // Ties share the rank of the first sheet with that score, and the next score takes its
        // position: 9, 9, 7 rank 1, 1, 3.
        if (n == 0 || c.scores[i].score != c.scores[order[n - 1]].score) rank = n + 1;
        std::string row = "<tr><td>" + std::to_string(rank) + "</td><td class=\"text\">" +
                          HtmlEscape(c.records[i].file) + "</td><td class=\"text\">" +
                          HtmlEscape(c.records[i].number) + "</td>";
        if (c.roster) {
            const RosterEntry* student = c.roster->Find(c.records[i].number);
            row += Cell(student ? student->name : std::string());
            for (std::size_t k = 0; k < c.roster->extraColumns.size(); ++k)
                row += Cell(student ? student->extra[k] : std::string());
        }
        page += row + "<td>" + FormatPoints(c.scores[i].score) + "</td><td>" +
                FormatFixed(c.scores[i].percent, 1) + "</td></tr>\n";
        if (!page.HandOver()) return false;
    }
    // This closes body and html, so this section must stay the last one written.
    page += "</tbody></table>\n</body>\n</html>\n";
    return true;
}

}  // namespace

bool HtmlReport(const ReportContent& c, const std::function<bool(std::string&)>& deliver) {
    ReportPage page(deliver);
    HeadSection(page, c);
    KeySection(page, c);
    StatisticsSection(page, c);
    ChartsSection(page, c);
    ItemSection(page, c);
    // The first five sections are written without a hand-over, and one HandOver follows them. The
    // later sections hand over row by row. The && chain stops at the first failed delivery and
    // returns false; Finish delivers whatever remains.
    return page.HandOver() && LookSection(page, c) && RosterSection(page, c) &&
           CorrectionsMade(page, c) && RankingSection(page, c) &&
           page.Finish();
}

}  // namespace marksheet
