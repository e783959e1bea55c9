// The three output formats of the batch reader (text lines, CSV, JSON Lines) and their escaping.
#include "batch/ResultFormat.h"

#include <QJsonDocument>
#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Figures.h"
#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when the bytes there are not one
// (overlong forms, surrogates and values above U+10FFFF count as invalid).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i) {
    // Each byte is read as unsigned, so bytes above 0x7F compare as 0x80 to 0xFF rather than as
    // negative chars; the caller keeps i below text.size().
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t b0 = byte(i);
    std::size_t length;
    std::uint32_t value;
    if (b0 < 0x80) return 1;
    // Lead bytes 0xC0 and 0xC1 could only begin overlong two-byte forms, and 0xF5 to 0xFF only
    // values past U+10FFFF, so they fall to the invalid branch together with continuation bytes
    // (0x80 to 0xBF) found in lead position.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2, value = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        length = 3, value = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        length = 4, value = b0 & 0x07;
    else
        return 0;
    // A sequence cut off by the end of the text is invalid, so reads never pass text.size().
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        // Each continuation byte must be 10xxxxxx and adds its six low bits: for E2 82 AC the
        // value grows 0x2, then 0x82, then 0x20AC, and the length 3 is returned.
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Two-byte overlongs are already refused by the 0xC2 lower bound, so only three- and four-byte
    // forms are checked here.
    if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000)) return 0;  // overlong
    // F4 90 80 80 decodes to 0x110000 and is refused here, as are ED A0 80 and other encoded
    // surrogates.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

const char* const HexDigits = "0123456789abcdef";

// Turns the stored prepared object into space-separated key=value tokens, keeping each value's raw
// JSON text: {"rotation":0.50,"ink_level":3} becomes "rotation=0.50 ink_level=3". A sheet read
// plain gives an empty string.
std::string PreparedTokens(const SheetResult& r) {
    if (!r.prepared) return {};
    std::string out;
    for (const auto& [key, value] : JsonMembers(*r.prepared))
        out += (out.empty() ? "" : " ") + std::string(key) + "=" + std::string(value);
    return out;
}

// The file name goes through LineSafe, so a tab or newline in it cannot break the three
// tab-separated fields or the one-line-per-sheet layout.
std::string FormatText(const SheetResult& r) {
    return LineSafe(r.file) + "\t" + r.number + "\t" + r.answers + "\n";
}

// Columns follow FormatHeader: file, status, number, answers, one column per question letter, then
// prepared and warnings, with a CRLF ending as in the header.
std::string FormatCsv(const SheetResult& r) {
    std::string row = CsvField(r.file) + "," + std::string(StatusName(r.status)) + "," + CsvField(r.number) +
                      "," + CsvField(r.answers);
    for (char letter : r.questions) {
        row += ',';
        // A letter of 0 leaves the question's field empty.
        if (letter != 0) row += letter;
    }
    row += "," + CsvField(PreparedTokens(r)) + "," + CsvField(WarningList(r)) + "\r\n";
    return row;
}

// Each sheet is one JSON object on one line. Number and answers are null unless the status is Ok,
// and error carries the reason only when it is not.
std::string FormatJson(const SheetResult& r) {
    const bool ok = r.status == SheetStatus::Ok;
    std::string out = "{\"file\":" + JsonString(r.file);
    out += ",\"page\":" + (r.page ? std::to_string(*r.page) : "null");
    out += ",\"status\":" + JsonString(StatusName(r.status));
    out += ",\"number\":" + (ok ? JsonString(r.number) : "null");
    out += ",\"answers\":" + (ok ? JsonString(r.answers) : "null");
    out += ",\"questions\":[";
    for (std::size_t q = 0; q < r.questions.size(); ++q) {
        if (q > 0) out += ',';
        if (r.questions[q] != 0)
            out += std::string("\"") + r.questions[q] + "\"";
        else
            out += "null";
    }
    out += "],\"stopped_at\":" + (r.stoppedAfterBlock ? std::to_string(*r.stoppedAfterBlock) : "null");
    // The prepared text is spliced in as JSON that is already formed, as PreparedFigures writes
    // it, not quoted as a string.
    out += ",\"prepared\":" + r.prepared.value_or("null");
    out += ",\"warnings\":" + WarningsJson(r);
    out += ",\"error\":" + (ok ? "null" : JsonString(r.reason));
    return out + "}\n";
}

}  // namespace

// Lowercase names shared by the CSV status column and the JSON status member; a value outside the
// enum gives "unknown".
std::string_view StatusName(SheetStatus status) {
    switch (status) {
        case SheetStatus::Ok:
            return "ok";
        case SheetStatus::Unreadable:
            return "unreadable";
        case SheetStatus::Undecodable:
            return "undecodable";
    }
    return "unknown";
}

// Only CSV has a header line; text and JSON Lines output begin directly with the first sheet.
// Question columns are named q1 up to qQuestionCount.
std::string FormatHeader(OutputFormat format) {
    if (format != OutputFormat::Csv) return {};
    std::string header = "file,status,number,answers";
    for (int q = 1; q <= QuestionCount; ++q) header += ",q" + std::to_string(q);
    return header + ",prepared,warnings\r\n";
}

// A format outside the enum yields an empty string, so nothing is written for it.
std::string FormatResult(OutputFormat format, const SheetResult& result) {
    switch (format) {
        case OutputFormat::Text:
            return FormatText(result);
        case OutputFormat::Csv:
            return FormatCsv(result);
        case OutputFormat::Json:
            return FormatJson(result);
    }
    return {};
}

// A field is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled:
// a"b,c becomes "a""b,c".
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Bytes below 0x80 are escaped as JSON requires. Valid UTF-8 sequences are copied whole, and any
// other high byte becomes U+FFFD, so the output is valid UTF-8 whatever bytes a file name holds.
std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const std::size_t length = Utf8SequenceLength(text, i)) {
                out.append(text.substr(i, length));
                i += length;
            } else {
                // The replacement is made per byte: a cut-off E2 82 at the end gives two U+FFFD,
                // because 0x82 cannot start a sequence either.
                out += "\xEF\xBF\xBD";  // U+FFFD for one stray byte
                ++i;
            }
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\u00";
                    out += HexDigits[c >> 4];
                    out += HexDigits[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out + "\"";
}

// Backslash is doubled so that the escapes for tab, CR, LF and \xNN for other controls (0x07
// becomes \x07) can be told apart from literal text. Bytes of 0x80 and above pass through
// unchanged.
std::string LineSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += HexDigits[c >> 4];
                    out += HexDigits[c & 15];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

// The warnings joined into one string for the CSV warnings column.
std::string WarningList(const SheetResult& result) {
    return JoinedWarnings(WarningTokens(result), "; ");
}

// Known warnings come first, then unknown ones, whose stored json text is inserted as it is. The
// size check adds a comma only once something follows the opening bracket.
std::string WarningsJson(const SheetResult& result) {
    std::string out = "[";
    for (const SheetWarning& w : result.warnings) out += (out.size() > 1 ? "," : "") + WarningJson(w);
    for (const UnknownWarning& w : result.unknownWarnings) out += (out.size() > 1 ? "," : "") + w.json;
    return out + "]";
}

// Keys come in a fixed order, each with fixed decimals; ink_level is written as an integer and
// upside_down as bare true or false. PreparedFactsOf reads this object back.
std::string PreparedFigures(const PreparationFacts& f) {
    const std::pair<const char*, std::string> figures[] = {{"rotation", FormatFixed(f.rotationDegrees, 2)},
                                                           {"scale_x", FormatFixed(f.scaleX, 4)},
                                                           {"scale_y", FormatFixed(f.scaleY, 4)},
                                                           {"shift_x_mm", FormatFixed(f.shiftXMm, 2)},
                                                           {"shift_y_mm", FormatFixed(f.shiftYMm, 2)},
                                                           {"ink_level", std::to_string(f.inkLevel)},
                                                           {"residual_px", FormatFixed(f.residualPixels, 2)},
                                                           {"upside_down", f.upsideDown ? "true" : "false"}};
    std::string out = "{";
    for (const auto& [key, value] : figures)
        out += (out.size() > 1 ? ",\"" : "\"") + std::string(key) + "\":" + value;
    return out + "}";
}

// Reads a PreparationFacts back from the stored object. It succeeds only when the six decimal
// figures, ink_level and upside_down are all found and parse, which is eight successes counted in
// found.
std::optional<PreparationFacts> PreparedFactsOf(const SheetResult& result) {
    if (!result.prepared) return std::nullopt;
    PreparationFacts facts;
    const std::pair<std::string_view, double*> figures[] = {
        {"rotation", &facts.rotationDegrees}, {"scale_x", &facts.scaleX},
        {"scale_y", &facts.scaleY},           {"shift_x_mm", &facts.shiftXMm},
        {"shift_y_mm", &facts.shiftYMm},      {"residual_px", &facts.residualPixels}};
    std::size_t found = 0;
    for (const auto& member : JsonMembers(*result.prepared)) {
        // Named apart from the pair: a lambda may not capture a structured binding in every compiler.
        const std::string_view key = member.first, value = member.second;
        const auto number = [&](auto& into) {
            // Adds one only when from_chars reports no error, so a present but malformed value
            // keeps found short and the result nullopt.
            found += std::from_chars(value.data(), value.data() + value.size(), into).ec == std::errc();
        };
        for (const auto& [name, into] : figures)
            if (key == name) number(*into);
        if (key == "ink_level") number(facts.inkLevel);
        // Only the texts true and false count; upsideDown is set true just for true.
        if (key == "upside_down") found += (facts.upsideDown = value == "true") || value == "false";
    }
    if (found != std::size(figures) + 2) return std::nullopt;
    return facts;
}

// Returns the index one past the value that starts at i. Strings, objects and arrays are scanned
// with a depth count that skips escaped characters inside strings; bare values end at the next
// comma, closing bracket or whitespace. Something left unclosed runs to json.size(). For "a\"b",1
// starting at 0 the result is 6.
std::size_t JsonValueEnd(std::string_view json, std::size_t i) {
    if (i >= json.size()) return json.size();
    if (json[i] == '{' || json[i] == '[' || json[i] == '"') {
        int depth = 0;
        bool inString = false;
        for (; i < json.size(); ++i) {
            const char c = json[i];
            if (inString) {
                if (c == '\\') {
                    ++i;
                } else if (c == '"') {
                    inString = false;
                    if (depth == 0) return i + 1;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return json.size();
    }
    while (i < json.size() && std::string_view(",]} \t\r\n").find(json[i]) == std::string_view::npos) ++i;
    return i;
}

// A shallow walk over the top-level members that returns views into object, so object must outlive
// the result. Keys are the raw text between their quotes, with escapes left undecoded. Text that
// is not an object gives no members, and the walk stops after a member not followed by a comma.
std::vector<std::pair<std::string_view, std::string_view>> JsonMembers(std::string_view object) {
    std::vector<std::pair<std::string_view, std::string_view>> members;
    const auto skipSpace = [&](std::size_t i) {
        while (i < object.size() && std::string_view(" \t\r\n").find(object[i]) != std::string_view::npos)
            ++i;
        return i;
    };
    std::size_t i = skipSpace(0);
    if (i >= object.size() || object[i] != '{') return members;
    for (i = skipSpace(i + 1); i < object.size() && object[i] == '"'; i = skipSpace(i + 1)) {
        const std::size_t keyEnd = JsonValueEnd(object, i);
        // keyEnd is one past the closing quote, so both quotes are cut off.
        const std::string_view key = object.substr(i + 1, keyEnd - i - 2);
        // The character after the key is skipped unchecked, taken to be the colon.
        i = skipSpace(skipSpace(keyEnd) + 1);  // past the colon
        const std::size_t valueEnd = JsonValueEnd(object, i);
        members.emplace_back(key, object.substr(i, valueEnd - i));
        i = skipSpace(valueEnd);
        if (i >= object.size() || object[i] != ',') break;
    }
    return members;
}

// The value is re-serialised by Qt's parser without spaces: { "a" : 1 } becomes [{"a":1}] and then
// {"a":1}. An output shorter than two bytes gives null.
std::string CompactJson(std::string_view json) {
    // Wrapped in a list, any value is a JSON document; the brackets come off again.
    const QByteArray wrapped = "[" + QByteArray(json.data(), static_cast<qsizetype>(json.size())) + "]";
    const QByteArray compact = QJsonDocument::fromJson(wrapped).toJson(QJsonDocument::Compact);
    return compact.size() < 2 ? std::string("null") : compact.mid(1, compact.size() - 2).toStdString();
}

}  // namespace marksheet
