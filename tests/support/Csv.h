// CSV as the programs write it, parsed back for the tests by RFC 4180: quoted fields may hold CR, LF,
// commas and doubled quotes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marksheet::testing {

/// The records of a CSV text, each a list of fields. `crlfOnly`, when given, tells whether every
/// record ended in CR LF (a last record without a line end counts as ended).
inline std::vector<std::vector<std::string>> ParseCsv(std::string_view text, bool* crlfOnly = nullptr) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields(1);
    bool quoted = false;
    if (crlfOnly) *crlfOnly = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                fields.back() += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                fields.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            records.push_back(std::move(fields));
            fields.assign(1, {});
            ++i;
        } else if (c == '\n' || c == '\r') {
            if (crlfOnly) *crlfOnly = false;
            records.push_back(std::move(fields));
            fields.assign(1, {});
        } else {
            fields.back() += c;
        }
    }
    if (fields.size() > 1 || !fields[0].empty()) records.push_back(std::move(fields));
    return records;
}

/// The fields of one record given without its line end.
inline std::vector<std::string> ParseCsvRecord(std::string_view line) {
    std::vector<std::vector<std::string>> records = ParseCsv(line);
    return records.empty() ? std::vector<std::string>(1) : std::move(records.front());
}

}  // namespace marksheet::testing
