// A page for each student to take home: the test's title, the name and number, the score, every
// scored question with the answer given against the key, and the sheet as it was read.
#pragma once

#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/Roster.h"
#include "tools/score/Scoring.h"

namespace marksheet {

/// Everything the feedback pages show; a page for each scored record: in the roster's order when there
/// is a roster (sheets whose number is on no roster line after them, in record order, and a last page
/// naming the students on the roster without a scored sheet), else in record order.
struct FeedbackContent {
    const AnswerKey& key;
    std::string title;  ///< the test's title (UTF-8); empty: a plain heading
    const std::vector<SheetResult>& records;
    const std::vector<SheetScore>& scores;  ///< scores[i] belongs to records[i]
    const Roster* roster = nullptr;         ///< names by number; may be null
    /// The picture of a record's sheet as it was read; a null image leaves the page without one.
    std::function<QImage(const SheetResult&)> sheetPicture;
    /// The class's statistics: its mean is printed on every page when more than one sheet was scored.
    const TestStatistics* statistics = nullptr;
    bool showKey = true;  ///< false: the key's column is left out (the key stays private)
};

/// The records in page order (scored ones only), and the roster's students without a scored sheet.
struct FeedbackOrder {
    std::vector<std::size_t> pages;
    std::vector<const RosterEntry*> withoutSheet;
};
FeedbackOrder OrderFeedback(const FeedbackContent& content);

/// Writes the pages as one A4 PDF; `deliver` receives its bytes piece by piece and returns false to
/// stop (a write failed). Returns false when it stopped or the PDF writer failed.
bool FeedbackPdf(const FeedbackContent& content, const std::function<bool(std::string_view)>& deliver);

/// The sheet of a record read again through the batch road as the reader read it (prepared when the
/// record says it was), with the reading's marks drawn over it: for a prepared sheet, the
/// straightened view of the candidate's own page (the name and erasures as written); for one read
/// plain, the 400 x 500 canvas showing its picture. A null image when the file, or its page, cannot
/// be read any more.
QImage ReadSheetAgain(const SheetResult& record);

}  // namespace marksheet
