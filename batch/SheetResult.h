// What the batch reader knows about one input file: its status, the text read and its warnings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "prepare/SheetPreparation.h"
#include "recognition/GridAddress.h"
#include "recognition/SheetGeometry.h"
#include "recognition/SheetReading.h"

namespace marksheet {

/// How far a file got: read, or why not.
enum class SheetStatus {
    Ok,           ///< decoded and read (possibly with warnings)
    Unreadable,   ///< the file could not be read (missing, a directory, no permission, too large)
    Undecodable,  ///< the bytes are no picture the canvas shows
};

/// The outcome for one input file.
struct SheetResult {
    std::string
        file;  ///< the name as given on the command line (bytes, not re-encoded); "#page=N" added for a page
    std::optional<int> page;  ///< the page of a PDF or TIFF (1-based); none for a file of one picture
    SheetStatus status = SheetStatus::Ok;
    std::string reason;   ///< why the file failed, as the outputs say it; only when status is not Ok
    std::string number;   ///< the digits the window would append to the number box
    std::string answers;  ///< the letters the window would append to the answer box
    /// Letter per question ('A'..'E'), or 0 where the question gave no letter or was not reached.
    std::array<char, QuestionCount> questions{};
    std::optional<int> stoppedAfterBlock;  ///< the block (1..20) after which the answer reading stopped
    /// Every number column lacked ink: the nine zeros are defaults, no candidate number.
    bool numberBlank = false;
    std::vector<SheetWarning> warnings;
    /// Where the readers located the two grids on the canvas (what a reviewer's picture draws and clicks).
    RegionGrid numberGrid, answerGrid;
    /// Set when the sheet was read prepared (found, straightened, its ink brought out): what was measured.
    std::optional<PreparationFacts> prepared;
    /// Set when the annotated canvas could not be written (the sentence saying so); the reading stands.
    std::optional<std::string> annotationError;
};

}  // namespace marksheet
