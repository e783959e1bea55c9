// Where the key comes from: a key sheet picture read with the batch reader, a key file, or the text
// on the command line.
#include "tools/score/KeySheet.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>

#include "batch/PageSources.h"
#include "batch/ReadSheet.h"
#include "batch/ResultFormat.h"
#include "batch/SheetWarnings.h"
#include "picture/Picture.h"
#include "picture/ReadWholeFile.h"

namespace marksheet {
namespace {

// A slash, or an extension with a lower-case letter or a digit (".jpg", ".txt"): key text has
// neither, so such an argument was meant as a file that is not there.
bool LooksLikeFileName(const std::string& argument) {
    if (argument.find('/') != std::string::npos) return true;
    const std::size_t dot = argument.rfind('.');
    if (dot == std::string::npos || dot + 1 == argument.size()) return false;
    for (std::size_t i = dot + 1; i < argument.size(); ++i)
        if ((argument[i] >= 'a' && argument[i] <= 'z') || (argument[i] >= '0' && argument[i] <= '9'))
            return true;
    return false;
}

bool AboutAnswers(const SheetWarning& warning) {
    switch (warning.kind) {
        case SheetWarning::Kind::CornerMissing:
            return warning.corner == GridCorner::AnswerTopLeft ||
                   warning.corner == GridCorner::AnswerBottomRight;
        case SheetWarning::Kind::ColumnWithoutInk:
            return false;
        case SheetWarning::Kind::Tie:
        case SheetWarning::Kind::WeakMark:
        case SheetWarning::Kind::DoubleMark:
        case SheetWarning::Kind::OffPicture:
            return warning.question > 0;
        case SheetWarning::Kind::StrayInk:
            return warning.block > 0;
        case SheetWarning::Kind::AnswersLeftUnread:
        case SheetWarning::Kind::MarksNotFound:
        case SheetWarning::Kind::PhotoBlurred:
        case SheetWarning::Kind::PhotoTooSmall:
            return true;
    }
    return true;
}

// The candidate number left empty: the reader says so of every one of its columns.
bool NumberLeftEmpty(const SheetResult& record) {
    std::bitset<NumberColumns + 1> empty;
    for (const SheetWarning& warning : record.warnings)
        if (warning.kind == SheetWarning::Kind::ColumnWithoutInk && warning.column >= 1 &&
            warning.column <= NumberColumns)
            empty.set(static_cast<std::size_t>(warning.column));
    return empty.count() == static_cast<std::size_t>(NumberColumns);
}

}  // namespace

std::vector<std::size_t> FindKeySheetRecords(const std::string& keyArgument,
                                             const std::vector<SheetResult>& records) {
    std::vector<std::size_t> found;
    struct stat key {};
    if (::stat(keyArgument.c_str(), &key) != 0 || !S_ISREG(key.st_mode)) return found;
    auto content = ReadWholeFile(keyArgument);
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&content);
    if (!bytes || DetectPictureFormat(*bytes) == PictureFormat::Unknown) return found;
    // One stat per record: the same file is the same device and inode, whatever path names it; a
    // copy has the same size, and only then are its bytes read and compared.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SheetResult& record = records[i];
        if (record.page) continue;  // a page of a PDF or TIFF is never the key picture file
        struct stat info {};
        if (::stat(record.file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (info.st_dev == key.st_dev && info.st_ino == key.st_ino) {
            found.push_back(i);
        } else if (info.st_size == key.st_size) {
            auto other = ReadWholeFile(record.file);
            const auto* otherBytes = std::get_if<std::vector<std::uint8_t>>(&other);
            if (otherBytes && *otherBytes == *bytes) found.push_back(i);
        }
    }
    return found;
}

std::vector<std::size_t> FindKeySheetsByContent(const AnswerKey& key,
                                                const std::vector<SheetResult>& records) {
    // The key's letters as a sheet would give them; a key no sheet can equal (sets, voided questions)
    // finds none.
    std::array<char, QuestionCount> letters{};
    for (std::size_t q = 0; q < key.items.size() && q < letters.size(); ++q) {
        const KeyItem& item = key.items[q];
        if (item.kind == KeyItem::Kind::NotScored) continue;
        if (item.kind != KeyItem::Kind::Letters || std::popcount(item.accepted) != 1) return {};
        letters[q] = OptionLetters[static_cast<std::size_t>(std::countr_zero(item.accepted))];
    }
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const SheetResult& record = records[i];
        if (record.Ok() && NumberLeftEmpty(record) && record.questions == letters) found.push_back(i);
    }
    return found;
}

std::optional<KeyError> CheckKeyLength(const AnswerKey& key, const std::vector<SheetResult>& records) {
    int keyEnd = 0;
    for (std::size_t q = 0; q < key.items.size(); ++q)
        if (key.items[q].kind != KeyItem::Kind::NotScored) keyEnd = static_cast<int>(q) + 1;
    std::vector<int> lastAnswered;
    for (const SheetResult& record : records) {
        if (!record.Ok()) continue;
        int last = 0;
        for (std::size_t q = 0; q < record.questions.size(); ++q)
            if (record.questions[q]) last = static_cast<int>(q) + 1;
        lastAnswered.push_back(last);
    }
    if (lastAnswered.empty()) return std::nullopt;
    const auto middle = lastAnswered.begin() + static_cast<std::ptrdiff_t>(lastAnswered.size() / 2);
    std::nth_element(lastAnswered.begin(), middle, lastAnswered.end());
    const int classEnd = *middle;
    if (2 * keyEnd >= classEnd) return std::nullopt;
    return KeyError{.problem = KeyProblem::ShortKey,
                    .detail = "the key ends at question " + std::to_string(keyEnd) + ", but half of the " +
                              std::to_string(lastAnswered.size()) + " sheets read answer up to question " +
                              std::to_string(classEnd) +
                              " or further: a key read short would score every sheet wrong. Check the "
                              "key (a faint key sheet?), or give --allow-short-key to score only its " +
                              std::to_string(keyEnd) + (keyEnd == 1 ? " question" : " questions")};
}

std::variant<AnswerKey, KeyError> LoadKey(const std::string& argument, std::vector<std::string>& notes) {
    struct stat info {};
    if (::stat(argument.c_str(), &info) != 0) {
        auto parsed = ParseKeyText(argument);
        if (auto* error = std::get_if<KeyError>(&parsed)) {
            // A name with a slash or an extension was meant as a file more likely than as a key.
            if (LooksLikeFileName(argument))
                error->detail = "'" + LineSafe(argument) + "' is no file, and as key text: " + error->detail;
            else
                error->detail = "key text: " + error->detail;
        } else if (LooksLikeFileName(argument)) {
            // Lower-case key letters make "abcde.bad" good key text: say which was taken.
            notes.push_back("no file '" + LineSafe(argument) + "': read as key text " +
                            std::get<AnswerKey>(parsed).Text());
        }
        return parsed;
    }
    const std::string name = "key '" + LineSafe(argument) + "'";
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        return KeyError{.problem = KeyProblem::FileUnreadable, .detail = name + " is not a file"};
    auto content = ReadWholeFile(argument);
    if (auto* failure = std::get_if<FileReadError>(&content))
        return KeyError{.problem = KeyProblem::FileUnreadable,
                        .detail = name + ": cannot read it: " + failure->detail};
    const auto& bytes = std::get<std::vector<std::uint8_t>>(content);

    // A key sheet scanned to a PDF or TIFF is its only page.
    const PagedFormat paged = DetectPagedFormat(bytes);
    if (paged != PagedFormat::None) {
        auto pages = CountPages(argument, paged);
        if (const auto* failure = std::get_if<PageError>(&pages))
            return KeyError{.problem = KeyProblem::PictureUnread,
                            .detail = name + ": the key sheet cannot be read: " + PageErrorMessage(*failure)};
        if (std::get<int>(pages) != 1)
            return KeyError{.problem = KeyProblem::PictureUnread,
                            .detail = name + " has " + std::to_string(std::get<int>(pages)) +
                                      " pages: a key sheet is one page (scan the key on its own)"};
    }
    if (paged != PagedFormat::None || DetectPictureFormat(bytes) != PictureFormat::Unknown) {
        // Read as the batch reader reads the class's sheets: a key filled by hand, in pencil, scanned
        // slightly turned, gives the letters the reader would print for it.
        const SheetResult sheet =
            paged != PagedFormat::None
                ? ReadSheet(SheetPage{.name = argument, .path = argument, .format = paged, .page = 1})
                : ReadSheet(SheetBytes{argument, bytes});
        if (sheet.status != SheetStatus::Ok)
            return KeyError{.problem = KeyProblem::PictureUnread,
                            .detail = name + ": the key sheet cannot be read: " + sheet.reason};
        // A key sheet carries no candidate number: only what touches the answers is worth saying.
        for (const SheetWarning& warning : sheet.warnings)
            if (AboutAnswers(warning)) notes.push_back(name + ": warning: " + WarningSentence(warning));
        AnswerKey key = KeyFromLetters(std::string_view(sheet.questions.data(), sheet.questions.size()));
        if (key.ScoredCount() == 0)
            return KeyError{.problem = KeyProblem::NothingScored,
                            .detail = name + ": the key sheet has no answer marked"};
        notes.push_back(name + ": key read from the sheet: " + key.Text());
        return key;
    }

    const std::string text(bytes.begin(), bytes.end());
    const std::size_t end = text.find('\n');
    auto parsed = ParseKeyText(std::string_view(text).substr(0, end));
    if (auto* error = std::get_if<KeyError>(&parsed)) {
        error->detail = name + ", line 1: " + error->detail;
        return parsed;
    }
    if (end != std::string::npos) {
        std::string_view weights = std::string_view(text).substr(end + 1);
        weights = weights.substr(0, weights.find('\n'));
        if (weights.find_first_not_of(" \t\r") != std::string_view::npos) {
            parsed = ApplyWeights(std::move(std::get<AnswerKey>(parsed)), weights);
            if (auto* error = std::get_if<KeyError>(&parsed))
                error->detail = name + ", line 2: " + error->detail;
        }
    }
    return parsed;
}

}  // namespace marksheet
