// The answer key: which letters are right for each question, what each question is worth, and how a
// key is read from its text, its file or a filled-in key sheet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "recognition/SheetGeometry.h"

namespace marksheet {

/// The most points a question, or a wrong letter's penalty, may be worth: beyond any test's scale,
/// small enough that no sum of 100 of them loses its fractions.
inline constexpr double MaxPoints = 1e6;

/// Options as bits: A is bit 0 ... E is bit 4.
using OptionSet = std::uint8_t;
inline constexpr int OptionCount = 5;
inline constexpr std::string_view OptionLetters = "ABCDE";
/// The option a letter names: A is 0 ... E is 4; -1 for anything else.
constexpr int OptionIndex(char letter) {
    const auto at = OptionLetters.find(letter);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

/// One question of the key.
struct KeyItem {
    enum class Kind {
        NotScored,  ///< '.': the question counts for nothing
        Letters,    ///< a letter or a bracketed set of letters: a sheet choosing one of them is right
        Voided,     ///< '*': every sheet gets the point, whatever it chose
    };
    Kind kind = Kind::NotScored;
    OptionSet accepted = 0;  ///< Letters: the accepted options
    double weight = 1;       ///< points for a right answer (from the key file's second line)
    friend bool operator==(const KeyItem&, const KeyItem&) = default;
};

/// A whole key: item q-1 is question q; questions past the end are not scored.
struct AnswerKey {
    std::vector<KeyItem> items;
    /// True when some scored question is worth other than 1 point.
    bool Weighted() const;
    /// Questions that count (letters or voided).
    int ScoredCount() const;
    /// The points a sheet that is right everywhere earns.
    double MaxScore() const;
    /// The key written back as key text, e.g. "AB.[AC]*".
    std::string Text() const;
};

/// Why a key cannot be used.
enum class KeyProblem {
    BadCharacter,    ///< not a letter A-E, '.', '*' or a bracketed set
    BadBracket,      ///< an unclosed, empty or nested bracket, or a letter twice in one
    TooManyItems,    ///< more items than the sheet has questions
    NothingScored,   ///< the key scores no question
    BadWeight,       ///< a weight that is no number, negative, or in the wrong count
    FileUnreadable,  ///< the key file exists but cannot be read
    PictureUnread,   ///< the key sheet is a picture that could not be read
    ShortKey,        ///< the key ends long before the questions the sheets answer
};

/// A key problem with its sentence for the user, which names the position (1-based character or
/// question) or the file.
struct KeyError {
    KeyProblem problem = KeyProblem::BadCharacter;
    std::string detail;
};

/// Parses key text (one item per question from question 1). Trailing spaces, tabs and a CR are
/// ignored, so a line written on any system reads the same.
std::variant<AnswerKey, KeyError> ParseKeyText(std::string_view text);

/// Sets the weights from a comma-separated line, one number per key item (items not scored take a
/// placeholder, whose value is ignored); an empty field keeps the default 1.
std::variant<AnswerKey, KeyError> ApplyWeights(AnswerKey key, std::string_view line);

/// Builds the key from the letters a key sheet gives question by question ('A'..'E', or 0 where the
/// key sheet gives none: not scored). Questions after the last letter are not scored.
AnswerKey KeyFromLetters(std::string_view lettersByQuestion);

/// Text for one item: "A", "[AC]", "*" or ".".
std::string KeyItemText(const KeyItem& item);

/// True when the option letter ('A'..'E') is one the item accepts (voided items accept everything).
bool KeyAccepts(const KeyItem& item, char letter);

}  // namespace marksheet
