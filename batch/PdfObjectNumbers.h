// The object numbers a PDF's bytes name, found before the PDF library parses them: the library sizes
// its table of objects by the largest number a file names, at about 80 bytes an entry, before it knows
// whether any such object exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marksheet {

/// Finds the largest object number (or table size) a PDF's bytes name, in any of the places the PDF
/// library sizes its table by: an object's header ("20 0 obj", wherever it stands, as the library's
/// repair of a damaged file takes it), a cross-reference table's sections ("20 3" then its entries),
/// the /Size of a trailer or a cross-reference stream, and a cross-reference stream's /Index pairs.
/// Bytes come in pieces of any size (a file read a block at a time); the answer does not depend on
/// where they are cut, but for one case: where an object's header cannot be told for certain (digits
/// or whitespace before an "obj" running back beyond the 4 kB kept to look back on), its number counts
/// as too large. The file is then refused, never the library left to take what it names.
class PdfObjectNumberScan {
public:
    void Feed(std::span<const std::uint8_t> bytes);
    /// The largest number found, the bytes having ended.
    std::int64_t Largest();

private:
    enum class TokenKind { Integer, Word, Name, OpenArray, CloseArray, Other };
    void Scan(bool ended);
    void ScanObjectHeaders();
    void ScanNamesAndTables(bool ended);
    void BackToObjectHeader(std::size_t obj);
    void Byte(std::uint8_t c);
    void EndToken();
    void Token(TokenKind kind);
    bool Idle() const;
    void Note(std::int64_t number);
    void NoteSectionHeaders();
    void LeaveTable();

    // Bytes kept: a stretch already scanned to look back on, then those not yet scanned.
    std::vector<std::uint8_t> kept;
    std::size_t headersScanned = 0;  // object headers looked for up to here
    std::size_t namesScanned = 0;    // names and tables looked for (or run through) up to here
    bool keptFromStart = true;       // kept[0] is the file's first byte

    // A small tokenizer, run from a /Size, an /Index or an "xref" for as long as what it reads matters.
    enum class Reading { Between, Integer, Word, Name, Comment } reading = Reading::Between;
    enum class Expecting { Nothing, SizeValue, IndexArray, IndexPairs } expecting = Expecting::Nothing;
    bool running = false;
    std::int64_t value = 0;
    char letters[8] = {};
    int letterCount = 0;
    bool indexHasFirst = false;
    std::int64_t indexFirst = 0;
    bool inTable = false;                     // after "xref": section headers and entries
    std::vector<std::int64_t> tableIntegers;  // integers since the last entry's "n" or "f"

    std::int64_t largest = 0;
};

/// The largest object number the scan finds in `bytes` (one piece).
std::int64_t LargestPdfObjectNumber(std::span<const std::uint8_t> bytes);

}  // namespace marksheet
