// A PDF's object numbers found without parsing it: the few places that name them are found by their
// keywords, and only there is the text read as tokens.
#include "batch/PdfObjectNumbers.h"

#include <algorithm>
#include <cstring>

namespace marksheet {
namespace {

// Far beyond any limit, and far from overflowing when a section's first number and count are added.
constexpr std::int64_t Saturated = std::int64_t{1} << 60;

// Bytes kept to look back on from an "obj": whitespace and digits running longer than this before one
// make its number unknown.
constexpr std::size_t LookBack = 4096;

bool IsWhitespace(std::uint8_t c) {
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(std::uint8_t c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

bool IsDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

std::int64_t MoreDigits(std::int64_t value, std::uint8_t digit) {
    return value >= Saturated / 10 ? Saturated : std::min(value * 10 + (digit - '0'), Saturated);
}

// Where `needle` next stands in bytes [from, to), or `to`.
std::size_t Next(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t to,
                 std::uint8_t needle) {
    if (from >= to) return to;
    const void* found = std::memchr(bytes.data() + from, needle, to - from);
    return found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes.data()) : to;
}

bool StandsAt(const std::vector<std::uint8_t>& bytes, std::size_t at, const char* word) {
    const std::size_t length = std::strlen(word);
    return at + length <= bytes.size() && std::memcmp(bytes.data() + at, word, length) == 0;
}

}  // namespace

void PdfObjectNumberScan::Feed(std::span<const std::uint8_t> bytes) {
    kept.insert(kept.end(), bytes.begin(), bytes.end());
    Scan(false);
    // Forget what is scanned, but for the stretch an "obj" to come may need to look back on.
    const std::size_t forget = std::min(headersScanned, namesScanned) > LookBack
                                   ? std::min(headersScanned, namesScanned) - LookBack
                                   : 0;
    if (forget == 0) return;
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(forget));
    headersScanned -= forget;
    namesScanned -= forget;
    keptFromStart = false;
}

std::int64_t PdfObjectNumberScan::Largest() {
    Scan(true);
    if (running) {
        EndToken();
        if (inTable) LeaveTable();
        if (expecting == Expecting::IndexPairs && indexHasFirst) Note(indexFirst);
        running = false;
    }
    return largest;
}

void PdfObjectNumberScan::Scan(bool ended) {
    ScanObjectHeaders();
    ScanNamesAndTables(ended);
}

void PdfObjectNumberScan::ScanObjectHeaders() {
    for (std::size_t j = Next(kept, headersScanned, kept.size(), 'j'); j < kept.size();
         j = Next(kept, j + 1, kept.size(), 'j'))
        if (j >= 2 && kept[j - 2] == 'o' && kept[j - 1] == 'b') BackToObjectHeader(j - 2);
    headersScanned = kept.size();
}

// An object's header as the library's repair reads it: digits, whitespace, digits, whitespace, "obj".
void PdfObjectNumberScan::BackToObjectHeader(std::size_t obj) {
    std::size_t at = obj;
    bool cut = false;  // a run reached the start of what is kept, and the file goes on before it
    const auto back = [&](bool (*kind)(std::uint8_t)) {
        const std::size_t end = at;
        while (at > 0 && kind(kept[at - 1])) --at;
        cut = cut || (at == 0 && !keptFromStart && end > 0 && kind(kept[0]));
        return end - at;
    };
    if (back(IsWhitespace) == 0 || cut) {
        if (cut) Note(Saturated);
        return;
    }
    if (back(IsDigit) == 0 || cut) {
        if (cut) Note(Saturated);
        return;
    }
    if (back(IsWhitespace) == 0 || cut) {
        if (cut) Note(Saturated);
        return;
    }
    const std::size_t numberEnd = at;
    if (back(IsDigit) == 0) return;
    if (cut) {
        Note(Saturated);
        return;
    }
    std::int64_t number = 0;
    for (std::size_t i = at; i < numberEnd; ++i) number = MoreDigits(number, kept[i]);
    Note(number);
}

// Runs the tokenizer from each /Size, /Index and "xref" for as long as what it reads names objects.
// A keyword cut by the end of what is kept waits for the next bytes.
void PdfObjectNumberScan::ScanNamesAndTables(bool ended) {
    std::size_t slash = Next(kept, namesScanned, kept.size(), '/');
    std::size_t x = Next(kept, namesScanned, kept.size(), 'x');
    while (namesScanned < kept.size()) {
        if (running) {
            while (namesScanned < kept.size() && running) {
                Byte(kept[namesScanned++]);
                running = !Idle();
            }
            continue;
        }
        if (slash < namesScanned) slash = Next(kept, namesScanned, kept.size(), '/');
        if (x < namesScanned) x = Next(kept, namesScanned, kept.size(), 'x');
        const std::size_t at = std::min(slash, x);
        if (at == kept.size()) {
            namesScanned = at;
            return;
        }
        const std::size_t wanted = at == slash ? 6 : 4;
        if (at + wanted > kept.size() && !ended) {
            namesScanned = at;
            return;
        }
        const bool start = at == slash ? StandsAt(kept, at + 1, "Size") || StandsAt(kept, at + 1, "Index")
                                       : StandsAt(kept, at, "xref") &&
                                             (at > 0 ? IsWhitespace(kept[at - 1]) || IsDelimiter(kept[at - 1])
                                                     : keptFromStart);
        if (start) {
            reading = Reading::Between;
            expecting = Expecting::Nothing;
            running = true;
            namesScanned = at;
        } else {
            namesScanned = at + 1;
        }
    }
}

bool PdfObjectNumberScan::Idle() const {
    return reading == Reading::Between && expecting == Expecting::Nothing && !inTable;
}

void PdfObjectNumberScan::Byte(std::uint8_t c) {
    if (reading == Reading::Comment) {
        if (c == '\n' || c == '\r') reading = Reading::Between;
        return;
    }
    if (IsWhitespace(c)) {
        EndToken();
        return;
    }
    if (IsDelimiter(c)) {
        EndToken();
        if (c == '%') {
            reading = Reading::Comment;
        } else if (c == '/') {
            reading = Reading::Name;
            letterCount = 0;
        } else {
            Token(c == '[' ? TokenKind::OpenArray : c == ']' ? TokenKind::CloseArray : TokenKind::Other);
        }
        return;
    }
    const bool digit = IsDigit(c);
    if (reading == Reading::Between) {
        reading = digit ? Reading::Integer : Reading::Word;
        value = digit ? c - '0' : 0;
        letterCount = 0;
        if (!digit) letters[letterCount++] = static_cast<char>(c);
    } else if (reading == Reading::Integer && digit) {
        value = MoreDigits(value, c);
    } else {
        // Digits running into letters make a word, known by its letters.
        if (reading == Reading::Integer) {
            reading = Reading::Word;
            letterCount = 0;
        }
        if (letterCount <= static_cast<int>(sizeof letters)) {
            if (letterCount < static_cast<int>(sizeof letters)) letters[letterCount] = static_cast<char>(c);
            ++letterCount;  // one past the letters kept: too long to be any word looked for
        }
    }
}

void PdfObjectNumberScan::EndToken() {
    const Reading was = reading;
    reading = Reading::Between;
    if (was == Reading::Integer) Token(TokenKind::Integer);
    if (was == Reading::Word) Token(TokenKind::Word);
    if (was == Reading::Name) Token(TokenKind::Name);
}

void PdfObjectNumberScan::Note(std::int64_t number) {
    largest = std::max(largest, std::min(number, Saturated));
}

// The integers a cross-reference table left without an entry's "n" or "f" after them were section
// headers: a first number and a count each.
void PdfObjectNumberScan::NoteSectionHeaders() {
    for (std::size_t i = 0; i < tableIntegers.size(); i += 2)
        Note(tableIntegers[i] + (i + 1 < tableIntegers.size() ? tableIntegers[i + 1] : 0));
    tableIntegers.clear();
}

void PdfObjectNumberScan::LeaveTable() {
    NoteSectionHeaders();
    inTable = false;
}

void PdfObjectNumberScan::Token(TokenKind kind) {
    const auto is = [&](const char* word) {
        const auto length = static_cast<int>(std::strlen(word));
        return letterCount == length && std::memcmp(letters, word, static_cast<std::size_t>(length)) == 0;
    };
    if (kind == TokenKind::Integer) {
        if (expecting == Expecting::SizeValue) {
            Note(value);
            expecting = Expecting::Nothing;
        } else if (expecting == Expecting::IndexPairs) {
            if (indexHasFirst)
                Note(indexFirst + value);
            else
                indexFirst = value;
            indexHasFirst = !indexHasFirst;
        } else {
            expecting = Expecting::Nothing;
        }
        if (inTable) {
            tableIntegers.push_back(value);
            // An entry is two integers and a letter; more integers in a row than a header's two and an
            // entry's two were headers of empty sections (or nothing the library reads), kept bounded.
            if (tableIntegers.size() > 4) {
                Note(tableIntegers[0] + tableIntegers[1]);
                tableIntegers.erase(tableIntegers.begin(), tableIntegers.begin() + 2);
            }
        }
        return;
    }
    if (kind == TokenKind::Word) {
        expecting = Expecting::Nothing;
        if (inTable && (is("n") || is("f"))) {
            // The last two integers were the entry; any before them, headers.
            tableIntegers.resize(tableIntegers.size() >= 2 ? tableIntegers.size() - 2 : 0);
            NoteSectionHeaders();
            return;
        }
        if (inTable) LeaveTable();
        if (is("xref")) inTable = true;
        return;
    }
    if (inTable) LeaveTable();
    if (kind == TokenKind::Name) {
        expecting = is("Size")    ? Expecting::SizeValue
                    : is("Index") ? Expecting::IndexArray
                                  : Expecting::Nothing;
        return;
    }
    if (kind == TokenKind::OpenArray && expecting == Expecting::IndexArray) {
        expecting = Expecting::IndexPairs;
        indexHasFirst = false;
        return;
    }
    if (kind == TokenKind::CloseArray && expecting == Expecting::IndexPairs && indexHasFirst)
        Note(indexFirst);
    expecting = Expecting::Nothing;
}

std::int64_t LargestPdfObjectNumber(std::span<const std::uint8_t> bytes) {
    PdfObjectNumberScan scan;
    scan.Feed(bytes);
    return scan.Largest();
}

}  // namespace marksheet
