// What every Marksheet program says the same way: its exit statuses, its version, a refused command
// line, and Qt's own messages on standard error.
#pragma once

#include <string>
#include <string_view>

namespace marksheet {

/// Exit statuses, the same for every program.
enum ExitStatus : int {
    ExitOk = 0,            ///< done: every sheet read or scored, the form written
    ExitSomeFailed = 1,    ///< something could not be read, decoded or written; no sheet found
    ExitUsage = 2,         ///< a command line that cannot be run (a bad key to the scorer included)
    ExitSomeWarnings = 3,  ///< done, but some sheets need a look (warnings)
};

/// A run ended by a signal exits with this plus the signal's number, as shells report it: 130 for
/// SIGINT (Ctrl-C), 143 for SIGTERM.
inline constexpr int ExitBySignalBase = 128;

/// Says one line on standard error under the program's name: "marksheet-read: text". Every message a
/// program gives a person goes through here, so that all of them read the same way.
void Say(std::string_view program, std::string_view text);

/// The --version text, one line with its line end: "marksheet-read (Marksheet) 0.1".
std::string VersionText(std::string_view program);

/// A refused command line, two lines with their line ends: the problem under the program's name,
/// then where the options are explained ("Try 'marksheet-read --help'."). No usage text follows:
/// the problem stays the last thing on the screen.
std::string RefusalText(std::string_view program, std::string_view problem);

/// Sends Qt's own messages through the program's voice. Qt's debug, info and warning messages (a
/// runtime folder it would like, a font it substitutes) are no concern of whoever runs the program
/// and are dropped; critical and fatal ones are said on standard error under the program's name
/// ("marksheet-read: Qt: ..."). `program` must outlive the process (a string literal).
void SayQtMessagesAs(const char* program);

}  // namespace marksheet
