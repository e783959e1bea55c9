// The answer key: parsing key text and weights, and writing a key back as text.
#include "tools/score/AnswerKey.h"

#include <cstdio>

#include "base/WholeNumber.h"

namespace marksheet {
namespace {

// A letter of key text: people type keys in either case.
int KeyOptionIndex(char letter) {
    // Lowercase 'a' to 'e' are folded to uppercase. Any other character goes to OptionIndex
    // unchanged, and the callers treat a negative index as not an option.
    return OptionIndex(letter >= 'a' && letter <= 'e' ? static_cast<char>(letter - 'a' + 'A') : letter);
}

// Spaces and tabs between items only group them for the eye, as the report writes its key.
bool GroupingSpace(char c) {
    return c == ' ' || c == '\t';
}

KeyError Problem(KeyProblem problem, std::string message) {
    return KeyError{.problem = problem, .detail = std::move(message)};
}

// A character for a message: printable ASCII as it is, anything else as its byte value.
std::string Shown(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Characters 0x21 to 0x7E are shown quoted and the space by name. Anything else is shown as
    // its hex byte, so a tab becomes "byte 0x09".
    if (byte >= 0x21 && byte < 0x7F) return std::string("'") + c + "'";
    if (c == ' ') return "a space";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", byte);
    return text;
}

std::string_view TrimEnd(std::string_view text) {
    // Trailing '\r' is dropped with the spaces and tabs, so a key or weights line read with
    // Windows line endings parses the same.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string_view Trim(std::string_view text) {
    text = TrimEnd(text);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

}  // namespace

bool AnswerKey::Weighted() const {
    // Weights of not-scored items are ignored; any scored item whose weight differs from 1 makes
    // the key weighted.
    for (const KeyItem& item : items)
        if (item.kind != KeyItem::Kind::NotScored && item.weight != 1) return true;
    return false;
}

int AnswerKey::ScoredCount() const {
    int count = 0;
    // Each scored item adds the bool as 1. Voided items count as scored.
    for (const KeyItem& item : items) count += item.kind != KeyItem::Kind::NotScored;
    return count;
}

double AnswerKey::MaxScore() const {
    // Voided items add their weight too, since every sheet earns them.
    double points = 0;
    for (const KeyItem& item : items)
        if (item.kind != KeyItem::Kind::NotScored) points += item.weight;
    return points;
}

std::string AnswerKey::Text() const {
    std::string text;
    for (const KeyItem& item : items) text += KeyItemText(item);
    return text;
}

// Positions in messages are 1-based in the text as given, because only the end is trimmed. For
// example, "AB [ac] . *" gives five items: A, B, the set {A,C}, not scored, and voided, with the
// '[' at position 4.
std::variant<AnswerKey, KeyError> ParseKeyText(std::string_view text) {
    text = TrimEnd(text);
    AnswerKey key;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (GroupingSpace(text[i])) continue;
        const std::string position = "position " + std::to_string(i + 1);
        // The count is checked before the next item is read. Only a non-space character after
        // QuestionCount items is refused, so trailing spaces after a full key are fine.
        if (key.items.size() == static_cast<std::size_t>(QuestionCount))
            return Problem(KeyProblem::TooManyItems,
                           "the key goes on past question " + std::to_string(QuestionCount) + " at " +
                               position + ": a sheet has " + std::to_string(QuestionCount) + " questions");
        const char c = text[i];
        KeyItem item;
        if (c == '.') {
            item.kind = KeyItem::Kind::NotScored;
        } else if (c == '*') {
            item.kind = KeyItem::Kind::Voided;
        } else if (const int option = KeyOptionIndex(c); option >= 0) {
            item.kind = KeyItem::Kind::Letters;
            item.accepted = static_cast<OptionSet>(1u << option);
        } else if (c == '[') {
            // The bracket ends at the first ']' after it. Letters inside may be either case and
            // may be spaced. A nested '[' is reported as a bracket problem, and any other
            // non-letter as a bad character.
            const std::size_t close = text.find(']', i + 1);
            if (close == std::string_view::npos)
                return Problem(KeyProblem::BadBracket, "the '[' at " + position + " is never closed");
            item.kind = KeyItem::Kind::Letters;
            for (std::size_t j = i + 1; j < close; ++j) {
                if (GroupingSpace(text[j])) continue;
                const int inner = KeyOptionIndex(text[j]);
                const std::string where = "position " + std::to_string(j + 1);
                if (inner < 0)
                    return Problem(text[j] == '[' ? KeyProblem::BadBracket : KeyProblem::BadCharacter,
                                   Shown(text[j]) + " at " + where +
                                       " is no option letter: inside brackets only A to E may stand");
                const auto bit = static_cast<OptionSet>(1u << inner);
                if (item.accepted & bit)
                    return Problem(KeyProblem::BadBracket,
                                   Shown(text[j]) + " at " + where + " stands twice in one bracket");
                item.accepted |= bit;
            }
            if (item.accepted == 0)
                return Problem(KeyProblem::BadBracket,
                               "the brackets at " + position + " hold no letter (write A to E inside)");
            // Jumping to the ']' lets the loop's increment resume just after the bracket.
            i = close;
        } else {
            return Problem(KeyProblem::BadCharacter,
                           Shown(c) + " at " + position +
                               " is no key item: write a letter A to E, '.' (not scored), '*' (every "
                               "sheet gets the point) or letters in brackets such as [AC]");
        }
        key.items.push_back(item);
    }
    // An empty key, or one of only '.', is refused. A key with a voided item still passes.
    if (key.ScoredCount() == 0)
        return Problem(KeyProblem::NothingScored, key.items.empty()
                                                      ? "the key is empty: it scores no question"
                                                      : "the key scores no question (every item is '.')");
    return key;
}

// Weights are comma-separated, one field per key item. For a three-item key, "1,,2" sets the first
// weight to 1, leaves the second as it was, and sets the third to 2. A weight given for a
// not-scored item is still checked but not stored.
std::variant<AnswerKey, KeyError> ApplyWeights(AnswerKey key, std::string_view line) {
    line = TrimEnd(line);
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        // With no comma left, `npos` as the length takes the rest of the line. An empty line
        // therefore yields one empty field.
        fields.push_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (fields.size() != key.items.size())
        return Problem(KeyProblem::BadWeight, "the weights line has " + std::to_string(fields.size()) +
                                                  " fields for " + std::to_string(key.items.size()) +
                                                  " key items: give one per item");
    for (std::size_t q = 0; q < fields.size(); ++q) {
        const std::string_view field = Trim(fields[q]);
        if (field.empty()) continue;
        const std::optional<double> weight = ParseDecimalNumber(field, 0, MaxPoints);
        if (!weight)
            return Problem(KeyProblem::BadWeight, "the weight of question " + std::to_string(q + 1) + ", '" +
                                                      std::string(field) +
                                                      "', is no number of points (0 or more)");
        if (key.items[q].kind != KeyItem::Kind::NotScored) key.items[q].weight = *weight;
    }
    // Checked after all fields are applied, so weights that are all 0 are refused as a whole.
    if (key.MaxScore() <= 0) return Problem(KeyProblem::NothingScored, "the weights leave no point to earn");
    return key;
}

AnswerKey KeyFromLetters(std::string_view lettersByQuestion) {
    AnswerKey key;
    for (char letter : lettersByQuestion) {
        KeyItem item;
        // Only the letters OptionIndex accepts become scored items; there is no case folding here.
        // Any other character leaves the item as KeyItem starts it.
        if (const int option = OptionIndex(letter); option >= 0) {
            item.kind = KeyItem::Kind::Letters;
            item.accepted = static_cast<OptionSet>(1u << option);
        }
        key.items.push_back(item);
    }
    while (!key.items.empty() && key.items.back().kind == KeyItem::Kind::NotScored) key.items.pop_back();
    return key;
}

std::string KeyItemText(const KeyItem& item) {
    switch (item.kind) {
        case KeyItem::Kind::NotScored:
            return ".";
        case KeyItem::Kind::Voided:
            return "*";
        case KeyItem::Kind::Letters: {
            std::string letters;
            for (int o = 0; o < OptionCount; ++o)
                if (item.accepted & (1u << o)) letters += OptionLetters[o];
            // A single letter is written bare and several letters in brackets in A to E order.
            // This is the form ParseKeyText accepts, so Text parses back to the same items;
            // weights are not written.
            return letters.size() == 1 ? letters : "[" + letters + "]";
        }
    }
    // Reached only for a kind value outside the three handled.
    return "?";
}

bool KeyAccepts(const KeyItem& item, char letter) {
    // A voided item accepts whatever character is passed.
    if (item.kind == KeyItem::Kind::Voided) return true;
    const int option = OptionIndex(letter);
    return item.kind == KeyItem::Kind::Letters && option >= 0 && (item.accepted & (1u << option));
}

}  // namespace marksheet
