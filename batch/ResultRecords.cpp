// Reading the batch reader's JSON Lines back: one record per sheet, checked field by field.
#include "batch/ResultRecords.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "batch/ResultFormat.h"

namespace marksheet {
namespace {

RecordError Bad(RecordProblem problem, const std::string& place, const std::string& what) {
    return RecordError{.problem = problem, .detail = place + ": " + what};
}

std::string Quoted(const char* field) {
    return std::string("'") + field + "'";
}

}  // namespace

std::string_view RecordProblemName(RecordProblem problem) {
    switch (problem) {
        case RecordProblem::Unreadable:
            return "unreadable";
        case RecordProblem::NotJson:
            return "not_json";
        case RecordProblem::MissingField:
            return "missing_field";
        case RecordProblem::BadField:
            return "bad_field";
        case RecordProblem::NoRecords:
            return "no_records";
    }
    return "unknown";
}

std::variant<ReadingRecord, RecordError> ParseRecord(std::string_view line, const std::string& place) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Bad(RecordProblem::NotJson, place,
                   "not a JSON record (" + parseError.errorString().toStdString() + " at character " +
                       std::to_string(parseError.offset + 1) + ")");
    if (!document.isObject())
        return Bad(RecordProblem::NotJson, place, "not a JSON object, so no reading record");
    const QJsonObject object = document.object();

    ReadingRecord record;
    auto need = [&](const char* field) -> std::optional<RecordError> {
        if (!object.contains(QLatin1String(field)))
            return Bad(RecordProblem::MissingField, place,
                       "the record has no " + Quoted(field) + " field (is it marksheet-read --format json?)");
        return std::nullopt;
    };
    for (const char* field : {"file", "status", "number", "questions"})
        if (auto missing = need(field)) return *missing;

    const QJsonValue file = object.value(QLatin1String("file"));
    if (!file.isString()) return Bad(RecordProblem::BadField, place, "'file' is not a string");
    record.file = file.toString().toStdString();
    const QJsonValue status = object.value(QLatin1String("status"));
    if (!status.isString() || status.toString().isEmpty())
        return Bad(RecordProblem::BadField, place, "'status' is not a status name");
    record.status = status.toString().toStdString();

    const QJsonValue number = object.value(QLatin1String("number"));
    if (number.isString())
        record.number = number.toString().toStdString();
    else if (!number.isNull())
        return Bad(RecordProblem::BadField, place, "'number' is neither a string nor null");
    else if (record.Ok())
        return Bad(RecordProblem::BadField, place, "'number' is null on a sheet whose status is ok");

    const QJsonValue questions = object.value(QLatin1String("questions"));
    if (!questions.isArray() || questions.toArray().size() != QuestionCount)
        return Bad(RecordProblem::BadField, place,
                   "'questions' is not a list of " + std::to_string(QuestionCount) + " entries");
    const QJsonArray letters = questions.toArray();
    for (int q = 0; q < QuestionCount; ++q) {
        const QJsonValue entry = letters.at(q);
        if (entry.isNull()) continue;
        const QString letter = entry.toString();
        if (!entry.isString() || letter.size() != 1 || letter[0] < u'A' || letter[0] > u'E')
            return Bad(RecordProblem::BadField, place,
                       "question " + std::to_string(q + 1) + " is neither a letter A to E nor null");
        record.questions[static_cast<std::size_t>(q)] = static_cast<char>(letter[0].unicode());
    }

    if (object.contains(QLatin1String("warnings"))) {
        const QJsonValue warnings = object.value(QLatin1String("warnings"));
        if (!warnings.isArray()) return Bad(RecordProblem::BadField, place, "'warnings' is not a list");
        const QJsonArray list = warnings.toArray();
        for (const QJsonValue warning : list)
            if (!warning.isObject() || !warning.toObject().value(QLatin1String("code")).isString())
                return Bad(RecordProblem::BadField, place, "a warning is not an object with a 'code'");
        // Kept only when there is something: most sheets have no warning, and an empty list held
        // per sheet would still cost memory in a batch of 100,000.
        if (!list.isEmpty()) record.warnings = list;
    }
    if (object.contains(QLatin1String("prepared"))) {
        record.prepared = object.value(QLatin1String("prepared"));
        if (!record.prepared.isNull() && !record.prepared.isObject())
            return Bad(RecordProblem::BadField, place, "'prepared' is neither an object nor null");
    }
    if (object.contains(QLatin1String("page"))) {
        const QJsonValue page = object.value(QLatin1String("page"));
        if (page.isDouble())
            record.page = page.toDouble();
        else if (!page.isNull())
            return Bad(RecordProblem::BadField, place, "'page' is neither a number nor null");
    }
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isString())
        record.error = error.toString().toStdString();
    else if (!error.isNull() && !error.isUndefined())
        return Bad(RecordProblem::BadField, place, "'error' is neither a string nor null");
    return record;
}

std::variant<std::size_t, RecordError> ReadRecords(std::istream& in, const std::string& name,
                                                   std::vector<ReadingRecord>& records) {
    std::string line;
    std::size_t lineNumber = 0, count = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        auto parsed = ParseRecord(line, LineSafe(name) + ":" + std::to_string(lineNumber));
        if (auto* error = std::get_if<RecordError>(&parsed)) return std::move(*error);
        records.push_back(std::move(std::get<ReadingRecord>(parsed)));
        ++count;
    }
    if (in.bad())
        return RecordError{
            .problem = RecordProblem::Unreadable,
            .detail = LineSafe(name) + ": reading failed after line " + std::to_string(lineNumber)};
    return count;
}

std::variant<std::vector<ReadingRecord>, RecordError> ReadAllResults(const std::vector<std::string>& paths,
                                                                     std::vector<std::string>& notes) {
    std::vector<ReadingRecord> records;
    // A record has at least 500 bytes (its 100 questions alone), so the files' sizes bound the count:
    // reserving it spares the copies, and the memory peak, of a growing list.
    std::uintmax_t bytes = 0;
    for (const std::string& path : paths) {
        std::error_code failed;
        const std::uintmax_t size = path == "-" ? 0 : std::filesystem::file_size(path, failed);
        if (!failed) bytes += size;
    }
    records.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(bytes / 500 + 1, 10'000'000)));
    for (const std::string& path : paths) {
        std::variant<std::size_t, RecordError> read;
        std::string name = path;
        if (path == "-") {
            name = "standard input";
            read = ReadRecords(std::cin, name, records);
        } else {
            std::error_code ignored;
            if (std::filesystem::is_directory(path, ignored))
                return RecordError{.problem = RecordProblem::Unreadable,
                                   .detail = LineSafe(path) +
                                             ": cannot read the results: it is a folder (give the "
                                             "JSON Lines files marksheet-read --format json wrote)"};
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                const std::string reason = std::generic_category().message(errno);
                return RecordError{.problem = RecordProblem::Unreadable,
                                   .detail = LineSafe(path) + ": cannot read the results: " + reason};
            }
            read = ReadRecords(in, name, records);
        }
        if (auto* error = std::get_if<RecordError>(&read)) return std::move(*error);
        if (std::get<std::size_t>(read) == 0 && paths.size() > 1)
            notes.push_back(LineSafe(name) + ": no records (an empty shard?)");
    }
    if (records.empty()) {
        const std::string where = paths.size() == 1
                                      ? (paths[0] == "-" ? "standard input" : LineSafe(paths[0]))
                                      : "the results given";
        return RecordError{
            .problem = RecordProblem::NoRecords,
            .detail = where + ": no records (expected JSON Lines from marksheet-read --format json)"};
    }
    return records;
}

std::string WarningText(const QJsonValue& warning) {
    const QJsonObject object = warning.toObject();
    std::string text = object.value(QLatin1String("code")).toString().toStdString();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("code")) continue;
        text += ":" + it.key().toStdString() + "=";
        const QJsonValue value = it.value();
        if (value.isArray()) {
            const QJsonArray items = value.toArray();
            for (qsizetype i = 0; i < items.size(); ++i)
                text += (i ? "/" : "") + QJsonDocument(QJsonArray{items[i]})
                                             .toJson(QJsonDocument::Compact)
                                             .mid(1)
                                             .chopped(1)
                                             .toStdString();
        } else if (value.isString()) {
            text += value.toString().toStdString();
        } else {
            text += QJsonDocument(QJsonArray{value})
                        .toJson(QJsonDocument::Compact)
                        .mid(1)
                        .chopped(1)
                        .toStdString();
        }
    }
    return text;
}

}  // namespace marksheet
