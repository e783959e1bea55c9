// The sheets under review: records, corrections, and which sheets still need a look.
#include "tools/review/ReviewSheets.h"

#include <QJsonObject>
#include <map>

#include "batch/SheetWarnings.h"

namespace marksheet {
namespace {

QJsonValue LetterValue(char letter) {
    return letter ? QJsonValue(QString(QChar(letter))) : QJsonValue(QJsonValue::Null);
}

}  // namespace

ReviewSheets::ReviewSheets(std::vector<ReadingRecord> read, Roster classList)
    : records(std::move(read)),
      current(records),
      corrected(records.size(), false),
      excluded(records.size(), false),
      roster(std::move(classList)) {}

std::vector<std::size_t> ReviewSheets::Replay(const std::vector<Correction>& corrections) {
    std::map<SheetKey, std::size_t> byKey;
    for (std::size_t i = 0; i < records.size(); ++i) byKey.emplace(KeyOf(records[i]), i);
    std::vector<std::size_t> unknown;
    for (std::size_t n = 0; n < corrections.size(); ++n) {
        const auto found = byKey.find(KeyOf(corrections[n]));
        if (found == byKey.end())
            unknown.push_back(n);
        else
            Apply(found->second, corrections[n]);
    }
    return unknown;
}

std::optional<CorrectionsError> ReviewSheets::OpenCorrections(const std::string& path) {
    return file.Open(path);
}

void ReviewSheets::Apply(std::size_t sheet, const Correction& c) {
    ReadingRecord& record = current[sheet];
    switch (c.field) {
        case CorrectionField::Question:
            record.questions[static_cast<std::size_t>(c.question - 1)] = c.letter;
            corrected[sheet] = true;
            break;
        case CorrectionField::Number:
            record.number = c.number;
            corrected[sheet] = true;
            break;
        case CorrectionField::Reviewed:
            record.reviewed = true;
            break;
        case CorrectionField::Excluded:
            excluded[sheet] = c.excluded;
            break;
    }
}

bool ReviewSheets::UnknownNumber(std::size_t sheet) const {
    const ReadingRecord& r = current[sheet];
    return !roster.entries.empty() && r.Ok() && !roster.Find(r.number);
}

const RosterEntry* ReviewSheets::Student(std::size_t sheet) const {
    const ReadingRecord& r = current[sheet];
    return r.Ok() ? roster.Find(r.number) : nullptr;
}

std::vector<const RosterEntry*> ReviewSheets::NearMatches(std::size_t sheet) const {
    if (!UnknownNumber(sheet)) return {};
    std::vector<const RosterEntry*> near = roster.OneDigitAway(current[sheet].number);
    if (near.size() > NearMatchLimit) near.resize(NearMatchLimit);
    return near;
}

bool ReviewSheets::NeedsLook(std::size_t sheet) const {
    const ReadingRecord& r = current[sheet];
    if (r.reviewed || excluded[sheet]) return false;
    return !r.Ok() || !r.warnings.isEmpty() || UnknownNumber(sheet);
}

std::string ReviewSheets::Reasons(std::size_t sheet) const {
    const ReadingRecord& r = current[sheet];
    if (!r.Ok()) return r.status;
    std::string reasons;
    std::set<std::string> codes;
    for (const QJsonValue warning : r.warnings) {
        const std::string code = warning.toObject().value(QLatin1String("code")).toString().toStdString();
        if (codes.insert(code).second)
            reasons += (reasons.empty() ? "" : ", ") + std::string(WarningCodeLabel(code));
    }
    if (UnknownNumber(sheet))
        reasons += std::string(reasons.empty() ? "" : ", ") + "number on no roster line";
    return reasons;
}

FlaggedPlaces ReviewSheets::Flagged(std::size_t sheet) const {
    FlaggedPlaces places;
    const ReadingRecord& r = current[sheet];
    places.wholeSheet = !r.Ok();
    for (const QJsonValue warning : r.warnings) {
        const QJsonObject w = warning.toObject();
        if (w.contains(QLatin1String("question")))
            places.questions.insert(w.value(QLatin1String("question")).toInt());
        else if (w.contains(QLatin1String("column")))
            places.numberColumns.insert(w.value(QLatin1String("column")).toInt());
        else if (w.contains(QLatin1String("block"))) {
            const int block = w.value(QLatin1String("block")).toInt();
            for (int q = 1; q <= QuestionsPerBlock; ++q)
                places.questions.insert((block - 1) * QuestionsPerBlock + q);
        } else {
            places.wholeSheet = true;
        }
    }
    if (UnknownNumber(sheet))
        for (int c = 1; c <= NumberColumns; ++c) places.numberColumns.insert(c);
    return places;
}

std::size_t ReviewSheets::RemainingCount() const {
    std::size_t count = 0;
    for (std::size_t i = 0; i < records.size(); ++i) count += NeedsLook(i);
    return count;
}

std::vector<std::size_t> ReviewSheets::Order(SheetFilter filter) const {
    std::vector<std::size_t> order;
    if (filter == SheetFilter::Corrected) {
        for (std::size_t i = 0; i < records.size(); ++i)
            if (corrected[i] || current[i].reviewed || excluded[i]) order.push_back(i);
        return order;
    }
    for (std::size_t i = 0; i < records.size(); ++i)
        if (NeedsLook(i)) order.push_back(i);
    if (filter == SheetFilter::All)
        for (std::size_t i = 0; i < records.size(); ++i)
            if (!NeedsLook(i)) order.push_back(i);
    return order;
}

std::optional<std::size_t> ReviewSheets::NextNeedingLook(std::size_t sheet) const {
    for (std::size_t step = 1; step < records.size(); ++step) {
        const std::size_t i = (sheet + step) % records.size();
        if (NeedsLook(i)) return i;
    }
    return std::nullopt;
}

std::optional<CorrectionsError> ReviewSheets::Record(std::size_t sheet, Correction c) {
    c.file = records[sheet].file;
    c.page = records[sheet].page;
    c.at = CorrectionTime();
    // On disk first: a correction the reviewer sees is one a crash cannot take back.
    if (auto failure = file.Append(c)) return failure;
    Apply(sheet, c);
    return std::nullopt;
}

std::optional<CorrectionsError> ReviewSheets::SetAnswer(std::size_t sheet, int question, char letter) {
    const char before = current[sheet].questions[static_cast<std::size_t>(question - 1)];
    if (before == letter) return std::nullopt;
    Correction c;
    c.field = CorrectionField::Question, c.question = question, c.letter = letter,
    c.was = LetterValue(before);
    return Record(sheet, std::move(c));
}

std::optional<CorrectionsError> ReviewSheets::SetNumber(std::size_t sheet, const std::string& number) {
    const std::string& before = current[sheet].number;
    if (before == number) return std::nullopt;
    Correction c;
    c.field = CorrectionField::Number, c.number = number;
    c.was = before.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(before));
    return Record(sheet, std::move(c));
}

std::optional<CorrectionsError> ReviewSheets::MarkReviewed(std::size_t sheet) {
    if (current[sheet].reviewed) return std::nullopt;
    Correction c;
    c.field = CorrectionField::Reviewed, c.was = QJsonValue(false);
    return Record(sheet, std::move(c));
}

std::optional<CorrectionsError> ReviewSheets::SetExcluded(std::size_t sheet, bool exclude) {
    if (excluded[sheet] == exclude) return std::nullopt;
    Correction c;
    c.field = CorrectionField::Excluded, c.excluded = exclude, c.was = QJsonValue(bool(excluded[sheet]));
    return Record(sheet, std::move(c));
}

std::string DefaultCorrectionsPath(const std::string& firstResults) {
    std::string stem = firstResults;
    const std::size_t slash = stem.rfind('/');
    const std::size_t dot = stem.rfind('.');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The extension goes; a name's leading dot (".results") is no extension.
    if (dot != std::string::npos && dot > nameStart) stem.erase(dot);
    return stem + ".corrections.jsonl";
}

}  // namespace marksheet
