// The corrections file: one correction a line, appended with fsync, read back and applied in order.
#include "batch/Corrections.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/SystemReason.h"
#include "batch/ResultFormat.h"
#include "recognition/SheetGeometry.h"

namespace marksheet {
namespace {

// 0 stands for a blank answer and becomes JSON null; any other letter becomes a one-character
// string, so 'C' gives "C".
QJsonValue LetterValue(char letter) {
    return letter ? QJsonValue(QString(QChar(letter))) : QJsonValue(QJsonValue::Null);
}

// The path goes through LineSafe before it becomes the error's place, as the other places in these
// messages do.
CorrectionsError SystemFailure(CorrectionsProblem problem, const std::string& path, int error) {
    return {.problem = problem, .systemError = error, .place = LineSafe(path), .detail = {}};
}

// Writes all of `bytes`, going on after a short write or an interrupted call.
bool WriteAll(int fd, std::string_view bytes) {
    // Each pass drops from the front the bytes that write reported: for example, 10 written of 40
    // leaves 30 for the next call. EINTR retries the same bytes; any other failure returns false
    // with errno left for the caller.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string CorrectionsErrorMessage(const CorrectionsError& error) {
    switch (error.problem) {
        case CorrectionsProblem::IsFolder:
            return error.place + ": cannot read the corrections: it is a folder";
        case CorrectionsProblem::CannotRead:
            return error.place + ": cannot read the corrections: " + SystemReason(error.systemError);
        case CorrectionsProblem::BadLine:
            return error.place + ": " + error.detail;
        case CorrectionsProblem::CannotOpen:
        case CorrectionsProblem::CannotReadEnd:
        case CorrectionsProblem::CannotMend:
        case CorrectionsProblem::CannotWrite:
        case CorrectionsProblem::CannotSync:
            return SystemReason(error.systemError);
        case CorrectionsProblem::NotOpen:
            return "the corrections file is not open";
    }
    // Reached only for a problem value outside the listed enumerators, since every case returns.
    return "unknown corrections problem";
}

std::string CorrectionLine(const Correction& c) {
    // QJsonObject keeps its keys sorted, so the line's key order is alphabetical rather than the
    // order of these inserts.
    QJsonObject object;
    object.insert(QLatin1String("file"), QString::fromStdString(c.file));
    // A correction without a page writes "page": null, which ParseCorrection reads back as no
    // page, the same as a missing key.
    object.insert(QLatin1String("page"), c.page ? QJsonValue(*c.page) : QJsonValue(QJsonValue::Null));
    switch (c.field) {
        case CorrectionField::Question:
            object.insert(QLatin1String("question"), c.question);
            object.insert(QLatin1String("letter"), LetterValue(c.letter));
            break;
        case CorrectionField::Number:
            object.insert(QLatin1String("number"), QString::fromStdString(c.number));
            break;
        case CorrectionField::Reviewed:
            object.insert(QLatin1String("reviewed"), true);
            break;
        case CorrectionField::Excluded:
            object.insert(QLatin1String("excluded"), c.excluded);
            break;
    }
    // c.was is JSON text. Wrapping it in brackets lets any value, even a bare string, number or
    // null, parse as the array's one element. Text that does not parse gives an empty array, and
    // "was" is written as null.
    const QJsonArray was = QJsonDocument::fromJson(QByteArray::fromStdString("[" + c.was + "]")).array();
    object.insert(QLatin1String("was"), was.isEmpty() ? QJsonValue(QJsonValue::Null) : was.at(0));
    object.insert(QLatin1String("at"), QString::fromStdString(c.at));
    // Compact output has no line breaks, which keeps one correction to one line of the file.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// The checks run in a fixed order and stop at the first failure, so a line with several faults
// reports only one: JSON syntax, object, 'file', 'page', exactly one field key, that field's
// value, then 'at'.
std::variant<Correction, CorrectionsError> ParseCorrection(std::string_view line, const std::string& place) {
    const auto bad = [&](std::string what) {
        return CorrectionsError{.problem = CorrectionsProblem::BadLine,
                                .systemError = 0,
                                .place = place,
                                .detail = std::move(what)};
    };
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(line.data(), static_cast<qsizetype>(line.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return bad("not a JSON correction (" + parseError.errorString().toStdString() + " at character " +
                   std::to_string(parseError.offset + 1) + ")");
    if (!document.isObject()) return bad("not a JSON object, so no correction");
    const QJsonObject object = document.object();

    Correction c;
    const QJsonValue file = object.value(QLatin1String("file"));
    if (!file.isString()) return bad("'file' is missing or not a string");
    c.file = file.toString().toStdString();
    const QJsonValue page = object.value(QLatin1String("page"));
    // Any JSON number is taken as the page, fractions included; a missing key and null both leave
    // the page empty.
    if (page.isDouble())
        c.page = page.toDouble();
    else if (!page.isNull() && !page.isUndefined())
        return bad("'page' is neither a number nor null");

    const bool hasQuestion = object.contains(QLatin1String("question"));
    const bool hasNumber = object.contains(QLatin1String("number"));
    const bool hasReviewed = object.contains(QLatin1String("reviewed"));
    const bool hasExcluded = object.contains(QLatin1String("excluded"));
    // Each bool adds 0 or 1, so the sum is the number of field keys present. 0 fails, and so does
    // 2, e.g. a line with both 'number' and 'reviewed'.
    if (hasQuestion + hasNumber + hasReviewed + hasExcluded != 1)
        return bad(
            "a correction sets exactly one of 'question' (with 'letter'), 'number', 'reviewed' or "
            "'excluded'");
    if (hasQuestion) {
        c.field = CorrectionField::Question;
        const QJsonValue question = object.value(QLatin1String("question"));
        const double n = question.toDouble(-1);
        if (!question.isDouble() || n != std::floor(n) || n < 1 || n > QuestionCount)
            return bad("'question' is not a question number from 1 to " + std::to_string(QuestionCount));
        c.question = static_cast<int>(n);
        // The 'letter' key must be present even for a blank, where it is null; an absent key is
        // refused rather than taken as blank.
        if (!object.contains(QLatin1String("letter")))
            return bad("a question's correction has no 'letter' (null for blank)");
        const QJsonValue letter = object.value(QLatin1String("letter"));
        const QString text = letter.toString();
        // A non-string gives empty text and fails the size check; lower-case letters and letters
        // after E are refused.
        if (letter.isString() && text.size() == 1 && text[0] >= u'A' && text[0] <= u'E')
            c.letter = static_cast<char>(text[0].unicode());
        else if (!letter.isNull())
            return bad("'letter' is neither a letter A to E nor null");
    } else if (hasNumber) {
        c.field = CorrectionField::Number;
        const QJsonValue number = object.value(QLatin1String("number"));
        if (!number.isString() || !IsCandidateNumber(number.toString().toStdString()))
            return bad("'number' is not a candidate number of " + std::to_string(NumberColumns) + " digits");
        c.number = number.toString().toStdString();
    } else if (hasReviewed) {
        c.field = CorrectionField::Reviewed;
        // Only true is accepted, so no line can take a recorded review back.
        if (object.value(QLatin1String("reviewed")) != QJsonValue(true)) return bad("'reviewed' is not true");
    } else {
        c.field = CorrectionField::Excluded;
        const QJsonValue excluded = object.value(QLatin1String("excluded"));
        if (!excluded.isBool()) return bad("'excluded' is neither true nor false");
        c.excluded = excluded.toBool();
    }
    // The value of 'was' comes from the line's own text through JsonMembers rather than from the
    // parsed object; when the key is absent, was stays "null".
    for (const auto& [key, value] : JsonMembers(line))
        if (key == "was") c.was = CompactJson(value);
    const QJsonValue at = object.value(QLatin1String("at"));
    // 'at' is optional: absent or null leaves it empty. Only its type is checked, not that it
    // holds a time.
    if (at.isString())
        c.at = at.toString().toStdString();
    else if (!at.isUndefined() && !at.isNull())
        return bad("'at' is not a time");
    return c;
}

std::variant<CorrectionsRead, CorrectionsError> ReadCorrections(const std::string& path) {
    std::error_code ignored;
    // A folder gets its own problem with no system error, before any attempt to read it as a file.
    if (std::filesystem::is_directory(path, ignored))
        return CorrectionsError{
            .problem = CorrectionsProblem::IsFolder, .systemError = 0, .place = LineSafe(path), .detail = {}};
    std::ifstream in(path, std::ios::binary);
    if (!in) return SystemFailure(CorrectionsProblem::CannotRead, path, errno);
    std::ostringstream whole;
    whole << in.rdbuf();
    if (in.bad()) return SystemFailure(CorrectionsProblem::CannotRead, path, errno);
    const std::string text = whole.str();

    CorrectionsRead read;
    std::size_t start = 0, lineNumber = 0;
    // Lines end at '\n', and a '\r' before it is dropped, so CRLF files read the same. Every line
    // is counted, blank ones included, so a place such as fixes.jsonl:7 matches an editor's line
    // numbers.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const bool lastWithoutEnd = end == std::string::npos;
        std::string_view line(text.data() + start, (lastWithoutEnd ? text.size() : end) - start);
        ++lineNumber;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string place = LineSafe(path) + ":" + std::to_string(lineNumber);
        // Lines of only spaces and tabs give no correction, but they still count toward the line
        // numbers.
        if (line.find_first_not_of(" \t") != std::string_view::npos) {
            auto parsed = ParseCorrection(line, place);
            if (auto* error = std::get_if<CorrectionsError>(&parsed)) {
                // Only a last line with no '\n' after it may be bad without failing the read; a
                // bad line anywhere else, including a last line that ends in '\n', stops the read
                // with its error.
                if (!lastWithoutEnd) return std::move(*error);
                // Appends are whole lines: a broken one at the very end is a write a crash cut short.
                read.notes.push_back(place +
                                     ": a half-written last line (a crash while writing?) is left out");
                break;
            }
            // corrections and lines grow together, so lines[i] is the line of corrections[i].
            read.corrections.push_back(std::move(std::get<Correction>(parsed)));
            read.lines.push_back(lineNumber);
        }
        if (lastWithoutEnd) break;
        start = end + 1;
    }
    return read;
}

CorrectionsFile::~CorrectionsFile() {
    if (fd >= 0) ::close(fd);
}

std::optional<CorrectionsError> CorrectionsFile::Open(const std::string& filePath) {
    // Any earlier descriptor is closed first, so the same object can be opened again on another
    // path.
    if (fd >= 0) ::close(fd), fd = -1;
    path = filePath;
    std::error_code ignored;
    // Existence is checked before open because O_CREAT hides whether the file was just made; the
    // answer decides below whether the folder is synced.
    const bool existed = std::filesystem::exists(path, ignored);
    // O_RDWR lets MendLastLine read with pread and cut with ftruncate; O_APPEND still puts every
    // write at the file's end.
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return SystemFailure(CorrectionsProblem::CannotOpen, path, errno);
    if (auto failure = MendLastLine()) {
        // Left open, the next correction could be glued to the fragment that was not cut off.
        ::close(fd), fd = -1;
        return failure;
    }
    if (!existed) {
        // A new file survives a power cut only once its folder's entry is on disk too.
        const std::filesystem::path folder = std::filesystem::absolute(path, ignored).parent_path();
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return std::nullopt;
}

// The tail is read in growing windows of 4096, 16384, 65536 bytes and so on, until a window holds
// a '\n' or reaches the start. For example, a 10000-byte file with no line end is read from 4096
// before its end, then whole.
std::optional<CorrectionsError> CorrectionsFile::MendLastLine() {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return SystemFailure(CorrectionsProblem::CannotReadEnd, path, errno);
    // An empty file has no last line to mend.
    if (status.st_size == 0) return std::nullopt;
    // The last line is at most a few hundred bytes; more is read only for a long file name.
    const off_t size = status.st_size;
    std::string tail;
    for (off_t want = 4096;; want *= 4) {
        // from is where the window starts; taking the max with 0 keeps it at the file's start once
        // want exceeds the size.
        const off_t from = std::max<off_t>(0, size - want);
        tail.assign(static_cast<std::size_t>(size - from), '\0');
        const ssize_t got = ::pread(fd, tail.data(), tail.size(), from);
        // A short read sets no error number of its own.
        if (got != static_cast<ssize_t>(tail.size()))
            return SystemFailure(CorrectionsProblem::CannotReadEnd, path, got < 0 ? errno : EIO);
        // A file ending in '\n' needs nothing, whatever comes before.
        if (tail.back() == '\n') return std::nullopt;
        const std::size_t lineEnd = tail.rfind('\n');
        // There is no line end in a window that does not reach the start, so the last line may
        // begin earlier: the window grows and the read repeats.
        if (lineEnd == std::string::npos && from > 0) continue;
        // With no '\n' anywhere, the whole file is one unfinished line starting at 0.
        const std::size_t lineStart = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        const std::string_view last(tail.data() + lineStart, tail.size() - lineStart);
        // A whole correction that lost only its line end keeps it; a cut one goes, so that the next
        // line is not joined to it.
        if (std::holds_alternative<Correction>(ParseCorrection(last, path))) {
            if (!WriteAll(fd, "\n")) return SystemFailure(CorrectionsProblem::CannotMend, path, errno);
        } else if (::ftruncate(fd, from + static_cast<off_t>(lineStart)) != 0) {
            return SystemFailure(CorrectionsProblem::CannotMend, path, errno);
        }
        // Either repair is flushed before Open returns, so the mended end is on disk before any
        // new line follows it.
        if (::fsync(fd) != 0) return SystemFailure(CorrectionsProblem::CannotSync, path, errno);
        return std::nullopt;
    }
}

std::optional<CorrectionsError> CorrectionsFile::Append(const Correction& correction) {
    if (fd < 0)
        return CorrectionsError{
            .problem = CorrectionsProblem::NotOpen, .systemError = 0, .place = LineSafe(path), .detail = {}};
    const std::string line = CorrectionLine(correction) + "\n";
    if (!WriteAll(fd, line)) return SystemFailure(CorrectionsProblem::CannotWrite, path, errno);
    // fdatasync flushes the data and the size needed to read it back; metadata such as times may
    // wait.
    if (::fdatasync(fd) != 0) return SystemFailure(CorrectionsProblem::CannotSync, path, errno);
    return std::nullopt;
}

std::string CorrectionTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime writes the offset as +0100; ISO 8601's extended form, as the date uses, is +01:00.
    std::string out = text;
    // A ':' goes before the last two characters, the offset's minutes: "+0100" becomes "+01:00".
    if (out.size() >= 5) out.insert(out.size() - 2, ":");
    return out;
}

CorrectionsOutcome ApplyCorrections(std::vector<SheetResult>& records,
                                    const std::vector<Correction>& corrections) {
    CorrectionsOutcome outcome;
    std::map<SheetKey, std::size_t> byKey;
    // Records are found by file and page through a map built once. With two records of the same
    // key, emplace keeps the first, so corrections reach only that one.
    for (std::size_t i = 0; i < records.size(); ++i) byKey.emplace(KeyOf(records[i]), i);
    // touched is keyed by record index, so the sheets come out in record order whatever order the
    // corrections came in.
    std::map<std::size_t, AppliedCorrections> touched;
    for (std::size_t n = 0; n < corrections.size(); ++n) {
        const Correction& c = corrections[n];
        const auto found = byKey.find(KeyOf(c));
        if (found == byKey.end()) {
            outcome.unknown.push_back({.index = n, .sheet = KeyOf(c)});
            continue;
        }
        SheetResult& record = records[found->second];
        auto [entry, fresh] = touched.try_emplace(found->second);
        AppliedCorrections& applied = entry->second;
        // The first correction for a record saves its letters before any change, so readQuestions
        // stays the letters as read even after several corrections.
        if (fresh) {
            applied.record = found->second;
            applied.readQuestions = record.questions;
        }
        // Every correction that found its record counts, several per sheet included.
        ++outcome.applied;
        switch (c.field) {
            case CorrectionField::Question:
                // ParseCorrection allows only 1..QuestionCount, hence the minus one for the array
                // index.
                record.questions[static_cast<std::size_t>(c.question - 1)] = c.letter;
                // A question corrected twice is listed once and keeps the later correction's
                // letter.
                if (std::find(applied.questions.begin(), applied.questions.end(), c.question) ==
                    applied.questions.end())
                    applied.questions.push_back(c.question);
                break;
            case CorrectionField::Number:
                // Only the first number correction sets readNumber, so it holds the number as
                // read, not an earlier correction.
                if (!applied.readNumber) applied.readNumber = record.number;
                record.number = c.number;
                break;
            case CorrectionField::Reviewed:
                // The warnings are cleared on the record itself, so they stay gone for every later
                // correction and for the caller.
                record.reviewed = applied.reviewed = true;
                record.warnings.clear();
                record.unknownWarnings.clear();
                break;
            case CorrectionField::Excluded:
                // Only the summary changes, not the record, and the last such line wins: true then
                // false leaves the sheet in.
                applied.excluded = c.excluded;
                break;
        }
    }
    for (auto& [index, applied] : touched) {
        // Questions were gathered in correction order; sorting gives question order, so 7, 2, 12
        // becomes 2, 7, 12.
        std::sort(applied.questions.begin(), applied.questions.end());
        outcome.sheets.push_back(std::move(applied));
    }
    return outcome;
}

std::string SheetName(const SheetKey& sheet) {
    std::string name = "'" + LineSafe(sheet.file) + "'";
    if (sheet.page) {
        char page[32];
        // %g writes the page without trailing zeros, so 3.0 shows as "page 3" and 2.5 as "page
        // 2.5".
        std::snprintf(page, sizeof page, "%g", *sheet.page);
        name += " page " + std::string(page);
    }
    return name;
}

}  // namespace marksheet
