// Where the key comes from: a key sheet picture read with the batch reader, a key file, or the text
// on the command line.
#include "KeySheet.h"

#include <sys/stat.h>

#include "Picture.h"
#include "ReadSheet.h"
#include "ReadWholeFile.h"
#include "ResultFormat.h"
#include "SheetWarnings.h"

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
            return true;
    }
    return true;
}

}  // namespace

std::variant<AnswerKey, KeyError> LoadKey(const std::string& argument, std::vector<std::string>& notes) {
    struct stat info {};
    if (::stat(argument.c_str(), &info) != 0) {
        auto parsed = ParseKeyText(argument);
        if (auto* error = std::get_if<KeyError>(&parsed)) {
            // A name with a slash or an extension was meant as a file more likely than as a key.
            if (LooksLikeFileName(argument))
                error->message =
                    "'" + LineSafe(argument) + "' is no file, and as key text: " + error->message;
            else
                error->message = "key text: " + error->message;
        }
        return parsed;
    }
    const std::string name = "key '" + LineSafe(argument) + "'";
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode))
        return KeyError{.problem = KeyProblem::FileUnreadable, .message = name + " is not a file"};
    auto content = ReadWholeFile(argument);
    if (auto* failure = std::get_if<FileReadFailure>(&content))
        return KeyError{.problem = KeyProblem::FileUnreadable,
                        .message = name + ": cannot read it: " + failure->message};
    const auto& bytes = std::get<std::vector<std::uint8_t>>(content);

    if (DetectPictureFormat(bytes) != PictureFormat::Unknown) {
        const SheetResult sheet = ReadSheetBytes(argument, bytes);
        if (sheet.status != SheetStatus::Ok)
            return KeyError{.problem = KeyProblem::PictureUnread,
                            .message = name + ": the key sheet cannot be read: " + sheet.reason};
        // A key sheet carries no candidate number: only what touches the answers is worth saying.
        for (const SheetWarning& warning : sheet.warnings)
            if (AboutAnswers(warning)) notes.push_back(name + ": warning: " + WarningSentence(warning));
        AnswerKey key = KeyFromLetters(std::string_view(sheet.questions.data(), sheet.questions.size()));
        if (key.ScoredCount() == 0)
            return KeyError{.problem = KeyProblem::NothingScored,
                            .message = name + ": the key sheet has no answer marked"};
        notes.push_back(name + ": key read from the sheet: " + key.Text());
        return key;
    }

    const std::string text(bytes.begin(), bytes.end());
    const std::size_t end = text.find('\n');
    auto parsed = ParseKeyText(std::string_view(text).substr(0, end));
    if (auto* error = std::get_if<KeyError>(&parsed)) {
        error->message = name + ", line 1: " + error->message;
        return parsed;
    }
    if (end != std::string::npos) {
        std::string_view weights = std::string_view(text).substr(end + 1);
        weights = weights.substr(0, weights.find('\n'));
        if (weights.find_first_not_of(" \t\r") != std::string_view::npos) {
            parsed = ApplyWeights(std::move(std::get<AnswerKey>(parsed)), weights);
            if (auto* error = std::get_if<KeyError>(&parsed))
                error->message = name + ", line 2: " + error->message;
        }
    }
    return parsed;
}

}  // namespace marksheet
