// Reading a whole sheet in one call: the number reading, then the answer reading, then the checks
// over both, returned as one structured result.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "recognition/SheetGeometry.h"
#include "recognition/SheetReader.h"
#include "recognition/SheetSurface.h"

namespace marksheet {

/// The four printed corner marks the readers look for.
enum class GridCorner { NumberTopLeft, NumberBottomRight, AnswerTopLeft, AnswerBottomRight };

/// Something a reading did that a teacher should look at; the text read stays as it is.
struct SheetWarning {
    enum class Kind {
        CornerMissing,      ///< a corner mark was not found, the grid edges are guesses
        ColumnWithoutInk,   ///< a number column has no dark sample at all (it reads as 0)
        Tie,                ///< the best count of a column or question is shared by another row
        AnswersLeftUnread,  ///< a block after the stop has a question whose darkest row is an option
        WeakMark,           ///< the winning cell is faint against the sheet's filled cells
        DoubleMark,         ///< a second cell is nearly as dark as the winning one
        MarksNotFound,      ///< the batch reader's preparation was wanted but the corner marks were not found
        OffPicture,  ///< the preparation found boxes of a number column or question outside the scanned picture
        StrayInk,    ///< the preparation found much ink outside the boxes of a number column or answer block
        PhotoBlurred,   ///< a photographed page too blurred for its boxes to be told apart with certainty
        PhotoTooSmall,  ///< a photographed page too small in its picture for its boxes to be judged
    };
    Kind kind = Kind::CornerMissing;
    GridCorner corner = GridCorner::NumberTopLeft;  ///< CornerMissing
    int column = 0;    ///< number column 1..9 (ColumnWithoutInk, Tie, WeakMark, DoubleMark, OffPicture, StrayInk)
    int question = 0;  ///< question 1..100 (Tie, WeakMark, DoubleMark, OffPicture in the answer grid)
    int block = 0;     ///< answer block 1..20 (AnswersLeftUnread, StrayInk in the answer grid)
    /// 1-based grid rows: sharing the best count (Tie), the winner (WeakMark), winner and runner-up
    /// upper first (DoubleMark)
    std::vector<int> rows;
    friend bool operator==(const SheetWarning&, const SheetWarning&) = default;
};

/// Warnings of one sheet, in a fixed order: missing corners, number columns without ink, ties in the
/// number grid, ties in the answers, blocks left unread, then weak and double marks of the number
/// grid and of the questions read (MarkDoubts.h). blocksLeftUnread lists the blocks (1..20)
/// after the stop in which some question's darkest row is an option row.
std::vector<SheetWarning> CollectWarnings(const NumberReading& number, const AnswerReading& answers,
                                          const std::vector<int>& blocksLeftUnread);

/// Everything one reading of a sheet gives.
struct SheetReading {
    std::string number;   ///< the digits the number reader appended (the window's number box)
    std::string answers;  ///< the letters the answer reader appended (the window's answer box)
    /// Letter per question ('A'..'E'), or 0 where the question gave no letter or was not reached.
    std::array<char, QuestionCount> questions{};
    std::optional<int> stoppedAfterBlock;  ///< the block (1..20) after which the answer reading stopped
    /// True when every number column lacked ink: the nine zeros are defaults, no candidate number.
    bool numberBlank = false;
    NumberReading numberReading;  ///< corners found, located grid, counts and digit per column
    AnswerReading answerReading;  ///< corners found, located grid, counts and winning row per question
    std::vector<SheetWarning> warnings;
};

/// Reads the sheet shown on the surface as a freshly started window would with one press: a fresh
/// reader, the number reading, then the answer reading, then the checks (which count on the finished
/// surface without drawing). The overlay is drawn on the surface as the readers go.
SheetReading ReadWholeSheet(SheetSurface& surface);

}  // namespace marksheet
