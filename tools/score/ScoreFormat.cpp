// The scorer's outputs as text: a record per sheet (text, CSV, JSON Lines), the item analysis as CSV
// and the test statistics as lines for people.
#include "tools/score/ScoreFormat.h"

#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

// An absent value gives an empty string, which becomes an empty CSV cell.
std::string Optional(const std::optional<double>& value, int decimals) {
    return value ? FormatFixed(*value, decimals) : std::string();
}

}  // namespace

std::string WarningSentenceList(const SheetResult& record) {
    return JoinedWarnings(WarningSentences(record), "; ");
}

// Text and JSON Lines have no header. The CSV columns must match, one for one, the fields
// FormatScore writes in each row, the name column included only when names is set.
std::string ScoreHeader(OutputFormat format, bool names) {
    if (format != OutputFormat::Csv) return {};
    std::string header =
        std::string("file,status,number,") + (names ? "name," : "") + "score,max_score,percent";
    for (int q = 1; q <= QuestionCount; ++q) header += ",q" + std::to_string(q);
    return header + ",warnings\r\n";
}

std::string FormatScore(OutputFormat format, const AnswerKey& key, const SheetResult& record,
                        const SheetScore& score, std::optional<std::string_view> name) {
    // A sheet that was not scored marks every question NotScored, whatever answers it carries.
    auto markOf = [&](std::size_t q) {
        return score.scored ? QuestionMarkOf(key, record, q) : QuestionMark::NotScored;
    };
    switch (format) {
        case OutputFormat::Text: {
            // The fields are tab-separated. An unscored sheet writes no score field, so its line
            // ends after the number, or after the name when there is one.
            std::string line = LineSafe(record.file) + "\t" + LineSafe(record.number) + "\t";
            if (name) line += LineSafe(*name) + "\t";
            if (score.scored) line += FormatPoints(score.score) + "/" + FormatPoints(score.maxScore);
            if (record.HasWarnings()) line += "\tneeds a look: " + LineSafe(WarningSentenceList(record));
            return line + "\n";
        }
        case OutputFormat::Csv: {
            std::string row = CsvField(record.file) + "," + CsvField(StatusName(record.status)) + "," +
                              CsvField(record.number);
            if (name) row += "," + CsvField(*name);
            // An unscored sheet writes three empty cells, keeping the question columns under their
            // headers.
            if (score.scored)
                row += "," + FormatPoints(score.score) + "," + FormatPoints(score.maxScore) + "," +
                       FormatFixed(score.percent, 1);
            else
                row += ",,,";
            for (std::size_t q = 0; q < QuestionCount; ++q) {
                const QuestionMark mark = markOf(q);
                row += ',';
                // Right writes 1, any other scored mark writes 0, and NotScored leaves the cell
                // empty.
                if (mark != QuestionMark::NotScored) row += mark == QuestionMark::Right ? '1' : '0';
            }
            return row + "," + CsvField(WarningList(record)) + "\r\n";
        }
        case OutputFormat::Json: {
            std::string out = "{\"file\":" + JsonString(record.file) +
                              ",\"status\":" + JsonString(StatusName(record.status));
            // A sheet that failed to read gets a null number, even when record.number holds text.
            out += ",\"number\":" + (record.Ok() ? JsonString(record.number) : "null");
            // With a roster, a number on no roster line gives "name":null. Without a roster there
            // is no name member at all.
            if (name) out += ",\"name\":" + (name->empty() ? std::string("null") : JsonString(*name));
            if (score.scored) {
                out += ",\"score\":" + FormatPoints(score.score) +
                       ",\"max_score\":" + FormatPoints(score.maxScore) +
                       ",\"percent\":" + FormatFixed(score.percent, 1);
            } else {
                out += ",\"score\":null,\"max_score\":null,\"percent\":null";
            }
            out += ",\"correct\":[";
            // The correct array always has QuestionCount entries, each true, false or null, so
            // question q is at index q−1.
            for (std::size_t q = 0; q < QuestionCount; ++q) {
                if (q > 0) out += ',';
                const QuestionMark mark = markOf(q);
                out += mark == QuestionMark::NotScored ? "null"
                       : mark == QuestionMark::Right   ? "true"
                                                       : "false";
            }
            // The warnings and the preparation in their compact normal form (keys sorted), as the
            // scorer has always written them.
            out += "],\"warnings\":" + CompactJson(WarningsJson(record));
            // The prepared, page and error members are written as null when absent or empty, so
            // every line has the same members.
            out += ",\"prepared\":" + (record.prepared ? CompactJson(*record.prepared) : std::string("null"));
            out += ",\"page\":" + (record.page ? std::to_string(*record.page) : std::string("null"));
            out += ",\"error\":" + (record.reason.empty() ? std::string("null") : JsonString(record.reason));
            return out + "}\n";
        }
    }
    // Reached only for a value outside the three formats; the caller then gets an empty string.
    return {};
}

// The flags are joined in item.flags order with ';' between them and none at the end, so an item
// with no flag gives an empty string.
std::string FlagList(const ItemStatistics& item) {
    std::string flags;
    for (const ItemFlag flag : item.flags)
        flags += (flags.empty() ? "" : ";") + std::string(ItemFlagName(flag));
    return flags;
}

// Each item gives one row. p and discrimination are empty when undefined, and the option counts
// follow in item.optionCounts order under the A to E headers.
std::string ItemsCsv(const TestAnalysis& analysis) {
    std::string csv = "question,key,p,discrimination,A,B,C,D,E,blank,flag\r\n";
    for (const ItemStatistics& item : analysis.items) {
        csv += std::to_string(item.question) + "," + CsvField(item.key) + "," + Optional(item.p, 3) + "," +
               Optional(item.discrimination, 3);
        for (int count : item.optionCounts) csv += "," + std::to_string(count);
        csv += "," + std::to_string(item.blank) + "," + FlagList(item) + "\r\n";
    }
    return csv;
}

// A value always wins. Otherwise the reasons are tried in order: no sheet scored, then fewer than
// 2 questions, and the remaining case is that every sheet got the same number right.
std::string Kr20Text(const TestStatistics& statistics) {
    if (statistics.kr20) return FormatFixed(*statistics.kr20, 3);
    if (statistics.sheets == 0) return "not defined (no sheet scored)";
    if (statistics.kr20Questions < 2) return "not defined (fewer than 2 questions)";
    return "not defined (every sheet has the same number right)";
}

std::vector<std::string> StatisticsLines(const TestStatistics& s) {
    std::vector<std::string> lines;
    // Example: 1 sheet and 20 points give "1 sheet scored (20 points possible)".
    lines.push_back(std::to_string(s.sheets) + (s.sheets == 1 ? " sheet" : " sheets") + " scored (" +
                    FormatPoints(s.maxScore) + (s.maxScore == 1 ? " point" : " points") + " possible)");
    // With no sheet scored only the count line is given, because mean, median and the rest have
    // nothing to describe.
    if (s.sheets == 0) return lines;
    lines.push_back("mean " + FormatFixed(s.mean, 2) + ", median " + FormatPoints(s.median) +
                    ", standard deviation " + FormatFixed(s.standardDeviation, 2) + ", lowest " +
                    FormatPoints(s.lowest) + ", highest " + FormatPoints(s.highest));
    std::string kr20 = "KR-20 " + Kr20Text(s);
    if (s.kr20) {
        // The question count and the right/wrong note are added only when KR-20 has a value;
        // Kr20Text already explains an undefined one.
        kr20 += " over " + std::to_string(s.kr20Questions) + " questions";
        if (s.kr20OnRightWrong) kr20 += " (computed on right/wrong: weights and penalty left out)";
    }
    lines.push_back(kr20);
    return lines;
}

}  // namespace marksheet
