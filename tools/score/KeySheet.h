// Where the key comes from: a key sheet picture read with the batch reader, a key file, or the text
// on the command line.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "batch/ResultRecords.h"
#include "tools/score/AnswerKey.h"

namespace marksheet {

/// Loads the key named by --key. A picture the reader knows is read as a sheet and its letters
/// question by question make the key; another existing file gives the key text on its first line
/// and optional weights on its second; anything else is the key text itself. Notes for the user
/// (say, warnings of the key sheet's reading) are appended to `notes`.
std::variant<AnswerKey, KeyError> LoadKey(const std::string& argument, std::vector<std::string>& notes);

/// The records that are the key sheet itself, scanned with the class: when `keyArgument` is a key
/// sheet picture, the records of the same file (the same path, or a file of the same bytes). They
/// are no candidate's sheet. Indexes in record order.
std::vector<std::size_t> FindKeySheetRecords(const std::string& keyArgument,
                                             const std::vector<SheetResult>& records);

/// The records that are a key sheet by what they hold, whatever file they came from (a second scan of
/// the key, a copy among the class's scans): read, the candidate number left empty in every column,
/// and question by question exactly the key's letters (a question the key does not score left blank).
/// A sheet without a number that answers otherwise is a student's. Indexes in record order.
std::vector<std::size_t> FindKeySheetsByContent(const AnswerKey& key,
                                                const std::vector<SheetResult>& records);

/// The key's last scored question against how far the sheets answer (the last answered question of the
/// median read sheet): a key that ends before half of that is refused, since a key sheet read short, or
/// a key text cut off, would score every sheet wrong. nullopt when the key is long enough, or no sheet
/// was read.
std::optional<KeyError> CheckKeyLength(const AnswerKey& key, const std::vector<SheetResult>& records);

}  // namespace marksheet
