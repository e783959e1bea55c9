// Reading the batch reader's JSON Lines back: one record per sheet, checked field by field.
#include "batch/ResultRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <system_error>

#include "batch/ResultFormat.h"
#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

// Builds the error whose detail starts with the place, e.g. "results.jsonl:7: 'file' is not a
// string".
RecordError Bad(RecordProblem problem, const std::string& place, const std::string& what) {
    return RecordError{.problem = problem, .detail = place + ": " + what};
}

std::string Quoted(const char* field) {
    return std::string("'") + field + "'";
}

// Compares the value's text with each status's written name; a value that is not a string converts
// to empty text and so matches none of them.
std::optional<SheetStatus> StatusFromName(const QJsonValue& name) {
    for (SheetStatus status : {SheetStatus::Ok, SheetStatus::Unreadable, SheetStatus::Undecodable})
        if (name.toString().toStdString() == StatusName(status)) return status;
    return std::nullopt;
}

// A whole number from low to high, written as a JSON number; none for anything else.
std::optional<int> WholeNumber(const QJsonValue& value, int low, int high) {
    // Qt holds every JSON number as a double, so only doubles can qualify.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // The negated range test also turns away NaN; 3.5 fails the floor test, and 0 fails when low
    // is 1.
    if (!(number >= low && number <= high) || number != std::floor(number)) return std::nullopt;
    return static_cast<int>(number);
}

// A value kept as its text in the line; in Qt's compact form where the line's own text was not found
// (a key written with escapes, say), so that what is written again is always JSON.
std::string AsWritten(std::string_view written, const QJsonValue& value) {
    // Empty text means the member's text was not found in the line.
    if (!written.empty()) return std::string(written);
    // Qt writes only arrays and objects as documents, so the value is wrapped in a one-item array
    // and the brackets are cut off: "[{"a":1}]" becomes "{"a":1}".
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2).toStdString();
}

// A value of a warning as a token shows it: a list's items joined by "/", a string without its quotes.
std::string TokenValue(const QJsonValue& value) {
    // Numbers, booleans and objects take their compact JSON text; a list such as [3,4] gives
    // "3/4".
    if (value.isString()) return value.toString().toStdString();
    if (!value.isArray()) return AsWritten({}, value);
    std::string text;
    const QJsonArray items = value.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) text += (i ? "/" : "") + TokenValue(items[i]);
    return text;
}

// A warning this reader cannot take apart: its code, then each other member in key order.
std::string UnknownToken(const QJsonObject& object) {
    // The code comes first, then the other members in the order QJsonObject iterates them:
    // {"code":"x","b":2,"a":"y"} gives "x:a=y:b=2".
    std::string token = object.value(QLatin1String("code")).toString().toStdString();
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != QLatin1String("code"))
            token += ":" + it.key().toStdString() + "=" + TokenValue(it.value());
    return token;
}

// The warning when it is one this reader writes, exactly as it writes it (so writing the record
// again gives the same object); none for a code it does not know or places it does not write.
std::optional<SheetWarning> KnownWarning(const QJsonObject& object) {
    const std::optional<SheetWarning::Kind> kind =
        WarningKindFromCode(object.value(QLatin1String("code")).toString().toStdString());
    // An unrecognised code makes the warning unknown, so it is kept as written and not dropped.
    if (!kind) return std::nullopt;
    SheetWarning w;
    w.kind = *kind;
    // Absent members read as 0 through toInt, which is what the round-trip check below expects for
    // fields a warning does not carry.
    const auto number = [&](const char* key) { return object.value(QLatin1String(key)).toInt(); };
    w.column = number("column"), w.question = number("question"), w.block = number("block");
    for (const QJsonValue row : object.value(QLatin1String("rows")).toArray()) w.rows.push_back(row.toInt());
    if (*kind == SheetWarning::Kind::CornerMissing) {
        const auto corner = CornerFromCode(object.value(QLatin1String("corner")).toString().toStdString());
        // A missing-corner warning whose corner name is not recognised is kept as an unknown
        // warning instead.
        if (!corner) return std::nullopt;
        w.corner = *corner;
    }
    // Writes the typed warning again and compares it with the object read; an extra member, an
    // altered value or a missing one makes it unknown, so writing the record again loses nothing.
    const QJsonDocument again = QJsonDocument::fromJson(QByteArray::fromStdString(WarningJson(w)));
    if (again.object() != object) return std::nullopt;
    return w;
}

// The record's warnings: those this reader knows typed, the others kept as their token and as written.
void ReadWarnings(const QJsonArray& list, std::string_view written, SheetResult& record) {
    // Starts at the list's '[' in the written text; the caller has checked that every item is an
    // object, so each warning's text starts at the next '{' and the items come in the same order
    // as Qt's array.
    std::size_t at = std::min(written.find('['), written.size());
    for (const QJsonValue warning : list) {
        while (at < written.size() && written[at] != '{') ++at;
        const std::size_t end = JsonValueEnd(written, at);
        const QJsonObject object = warning.toObject();
        if (std::optional<SheetWarning> known = KnownWarning(object))
            record.warnings.push_back(std::move(*known));
        else
            record.unknownWarnings.push_back(
                {.token = UnknownToken(object), .json = AsWritten(written.substr(at, end - at), object)});
        // Moves past this object so the next scan finds the following warning's '{', not a nested
        // one.
        at = end;
    }
}

}  // namespace

std::variant<SheetResult, RecordError> ParseRecord(std::string_view line, const std::string& place) {
    QJsonParseError parseError{};
    // The line's bytes are wrapped without being copied; the document is parsed from them at once.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())), &parseError);
    // Qt's offset counts from 0, so 1 is added to give the character as a user counts it.
    if (parseError.error != QJsonParseError::NoError)
        return Bad(RecordProblem::NotJson, place,
                   "not a JSON record (" + parseError.errorString().toStdString() + " at character " +
                       std::to_string(parseError.offset + 1) + ")");
    if (!document.isObject())
        return Bad(RecordProblem::NotJson, place, "not a JSON object, so no reading record");
    const QJsonObject object = document.object();

    SheetResult record;
    auto need = [&](const char* field) -> std::optional<RecordError> {
        if (!object.contains(QLatin1String(field)))
            return Bad(RecordProblem::MissingField, place,
                       "the record has no " + Quoted(field) + " field (is it marksheet-read --format json?)");
        return std::nullopt;
    };
    // All four required fields are checked before any value, so a missing field is reported ahead
    // of a malformed one.
    for (const char* field : {"file", "status", "number", "questions"})
        if (auto missing = need(field)) return *missing;

    const QJsonValue file = object.value(QLatin1String("file"));
    if (!file.isString()) return Bad(RecordProblem::BadField, place, "'file' is not a string");
    record.file = file.toString().toStdString();
    const std::optional<SheetStatus> status = StatusFromName(object.value(QLatin1String("status")));
    if (!status)
        return Bad(RecordProblem::BadField, place,
                   "'status' is not a status name (ok, unreadable, undecodable)");
    record.status = *status;

    // "number" must be present but may be null, and only when the sheet is not ok, e.g. on an
    // unreadable sheet.
    const QJsonValue number = object.value(QLatin1String("number"));
    if (number.isString())
        record.number = number.toString().toStdString();
    else if (!number.isNull())
        return Bad(RecordProblem::BadField, place, "'number' is neither a string nor null");
    else if (record.Ok())
        return Bad(RecordProblem::BadField, place, "'number' is null on a sheet whose status is ok");
    const QJsonValue answers = object.value(QLatin1String("answers"));
    if (answers.isString())
        record.answers = answers.toString().toStdString();
    else if (!answers.isNull() && !answers.isUndefined())
        return Bad(RecordProblem::BadField, place, "'answers' is neither a string nor null");

    const QJsonValue questions = object.value(QLatin1String("questions"));
    // Exactly QuestionCount entries are required; a null entry leaves that question at the
    // record's default.
    if (!questions.isArray() || questions.toArray().size() != QuestionCount)
        return Bad(RecordProblem::BadField, place,
                   "'questions' is not a list of " + std::to_string(QuestionCount) + " entries");
    const QJsonArray letters = questions.toArray();
    for (int q = 0; q < QuestionCount; ++q) {
        const QJsonValue entry = letters.at(q);
        if (entry.isNull()) continue;
        const QString letter = entry.toString();
        // Only one capital letter from A to E passes; "a", "AB" and numbers are rejected, and the
        // isString test runs first.
        if (!entry.isString() || letter.size() != 1 || letter[0] < u'A' || letter[0] > u'E')
            return Bad(RecordProblem::BadField, place,
                       "question " + std::to_string(q + 1) + " is neither a letter A to E nor null");
        // The letter is known to lie between A and E, so narrowing it to a char keeps it.
        record.questions[static_cast<std::size_t>(q)] = static_cast<char>(letter[0].unicode());
    }
    const QJsonValue stopped = object.value(QLatin1String("stopped_at"));
    // A block number runs from 1 to rows times columns; absent or null leaves no block, while 0 or
    // a fraction is an error.
    if (const std::optional<int> block = WholeNumber(stopped, 1, AnswerBlockRows * AnswerBlockColumns))
        record.stoppedAfterBlock = block;
    else if (!stopped.isNull() && !stopped.isUndefined())
        return Bad(RecordProblem::BadField, place, "'stopped_at' is neither a block number nor null");

    // Members kept as written (the preparation's figures, warnings of a newer reader) are taken from
    // the line itself: Qt's values would write them back in another form.
    const auto members = JsonMembers(line);
    // Gives the written text of the last member with that key, or empty text when the line has
    // none.
    const auto written = [&](std::string_view key) {
        std::string_view text;
        for (const auto& [name, value] : members)
            if (name == key) text = value;
        return text;
    };
    // Every warning is checked before any is read, so a bad list is reported before ReadWarnings
    // adds anything.
    if (object.contains(QLatin1String("warnings"))) {
        const QJsonValue warnings = object.value(QLatin1String("warnings"));
        if (!warnings.isArray()) return Bad(RecordProblem::BadField, place, "'warnings' is not a list");
        const QJsonArray list = warnings.toArray();
        for (const QJsonValue warning : list)
            if (!warning.isObject() || !warning.toObject().value(QLatin1String("code")).isString())
                return Bad(RecordProblem::BadField, place, "a warning is not an object with a 'code'");
        if (!list.isEmpty()) ReadWarnings(list, written("warnings"), record);
    }
    if (object.contains(QLatin1String("prepared"))) {
        const QJsonValue prepared = object.value(QLatin1String("prepared"));
        // The figures are kept as their text in the line, so they are written back unchanged.
        if (prepared.isObject())
            record.prepared = AsWritten(written("prepared"), prepared);
        else if (!prepared.isNull())
            return Bad(RecordProblem::BadField, place, "'prepared' is neither an object nor null");
    }
    if (object.contains(QLatin1String("page"))) {
        const QJsonValue page = object.value(QLatin1String("page"));
        // A page number is any whole number from 1 up; null or absent leaves it unset.
        if (const std::optional<int> number = WholeNumber(page, 1, std::numeric_limits<int>::max()))
            record.page = number;
        else if (!page.isNull())
            return Bad(RecordProblem::BadField, place, "'page' is neither a page number nor null");
    }
    // The line's "error" member becomes the record's reason; it may be absent or null.
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isString())
        record.reason = error.toString().toStdString();
    else if (!error.isNull() && !error.isUndefined())
        return Bad(RecordProblem::BadField, place, "'error' is neither a string nor null");
    return record;
}

std::variant<std::size_t, RecordError> ReadRecords(std::istream& in, const std::string& name,
                                                   std::vector<SheetResult>& records) {
    std::string line;
    std::size_t lineNumber = 0, count = 0;
    // Blank lines are skipped but still counted, so the numbers in messages match the file's own
    // lines.
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto parsed = ParseRecord(line, LineSafe(name) + ":" + std::to_string(lineNumber));
        // Stops at the first bad line; records already appended from earlier lines stay in the
        // vector.
        if (auto* error = std::get_if<RecordError>(&parsed)) return std::move(*error);
        records.push_back(std::move(std::get<SheetResult>(parsed)));
        ++count;
    }
    // Running out of lines at the end of the stream sets eof and fail; only bad() marks a true
    // read failure.
    if (in.bad())
        return RecordError{
            .problem = RecordProblem::Unreadable,
            .detail = LineSafe(name) + ": reading failed after line " + std::to_string(lineNumber)};
    return count;
}

std::variant<std::vector<SheetResult>, RecordError> ReadAllResults(const std::vector<std::string>& paths,
                                                                   std::vector<std::string>& notes) {
    std::vector<SheetResult> records;
    // A record has at least 500 bytes (its 100 questions alone), so the files' sizes bound the count:
    // reserving it spares the copies, and the memory peak, of a growing list.
    std::uintmax_t bytes = 0;
    // Standard input, and any file whose size cannot be read, adds nothing to the estimate.
    for (const std::string& path : paths) {
        std::error_code failed;
        const std::uintmax_t size = path == "-" ? 0 : std::filesystem::file_size(path, failed);
        if (!failed) bytes += size;
    }
    // 1,000,000 bytes reserves 2,001 records; the cap limits what a huge or misreported size can
    // reserve.
    records.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(bytes / 500 + 1, 10'000'000)));
    for (const std::string& path : paths) {
        std::variant<std::size_t, RecordError> read;
        std::string name = path;
        if (path == "-") {
            name = "standard input";
            read = ReadRecords(std::cin, name, records);
        } else {
            std::error_code ignored;
            // A folder is caught before opening, giving a clearer message than the open failure
            // would.
            if (std::filesystem::is_directory(path, ignored))
                return RecordError{.problem = RecordProblem::Unreadable,
                                   .detail = LineSafe(path) +
                                             ": cannot read the results: it is a folder (give the "
                                             "JSON Lines files marksheet-read --format json wrote)"};
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                // The reason comes from errno as set by the failed open, e.g. "No such file or
                // directory".
                const std::string reason = std::generic_category().message(errno);
                return RecordError{.problem = RecordProblem::Unreadable,
                                   .detail = LineSafe(path) + ": cannot read the results: " + reason};
            }
            read = ReadRecords(in, name, records);
        }
        if (auto* error = std::get_if<RecordError>(&read)) return std::move(*error);
        // The note is given only when several sources are merged; a single empty source ends in
        // the NoRecords error below.
        if (std::get<std::size_t>(read) == 0 && paths.size() > 1)
            notes.push_back(LineSafe(name) + ": no records (an empty shard?)");
    }
    if (records.empty()) {
        // Names the single source, or all of them together when there are several.
        const std::string where = paths.size() == 1
                                      ? (paths[0] == "-" ? "standard input" : LineSafe(paths[0]))
                                      : "the results given";
        return RecordError{
            .problem = RecordProblem::NoRecords,
            .detail = where + ": no records (expected JSON Lines from marksheet-read --format json)"};
    }
    return records;
}

}  // namespace marksheet
