// Reading a sheet picture's file whole, by the same safe rules for the window and the batch reader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "picture/PictureLimits.h"

namespace marksheet {

/// Why a file's bytes could not be had.
enum class FileReadProblem {
    CannotOpen,      ///< missing, no permission, ... (the detail is the system's words)
    Directory,       ///< a folder ("Is a directory")
    NotRegularFile,  ///< a pipe, device or socket: it could block or never end
    TooLarge,        ///< larger than MaxSheetFileBytes
    ReadFailed,      ///< the read itself broke off (the detail is the system's words)
    OutOfMemory,     ///< no memory for the bytes
};

std::string_view FileReadProblemName(FileReadProblem problem);  ///< e.g. "TooLarge"


/// Why a file's bytes could not be had, with the sentence the outputs give for it.
struct FileReadError {
    FileReadProblem problem = FileReadProblem::CannotOpen;
    std::string detail;  ///< e.g. "No such file or directory"
};

using FileReadResult = std::variant<std::vector<std::uint8_t>, FileReadError>;

/// The whole content of a regular file of at most MaxSheetFileBytes (an empty file gives no bytes and
/// no error), or why not. Never blocks on a named pipe; the path is a byte string, in any encoding.
FileReadResult ReadWholeFile(const std::string& path);

}  // namespace marksheet
