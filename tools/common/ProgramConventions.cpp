// What every Marksheet program says the same way.
#include "tools/common/ProgramConventions.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace marksheet {
namespace {

const char* qtMessagesProgram = "marksheet";

void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtCriticalMsg && type != QtFatalMsg) return;
    std::fprintf(stderr, "%s: Qt: %s\n", qtMessagesProgram, text.toUtf8().constData());
}

}  // namespace

void Say(std::string_view program, std::string_view text) {
    std::string line;
    line.reserve(program.size() + text.size() + 3);
    line.append(program).append(": ").append(text).append("\n");
    // One write per line, so that the lines of workers and the main thread never interleave mid-line.
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string VersionText(std::string_view program) {
    return std::string(program) + " (Marksheet) " + MARKSHEET_VERSION + "\n";
}

std::string RefusalText(std::string_view program, std::string_view problem) {
    const std::string name(program);
    return name + ": " + std::string(problem) + "\nTry '" + name + " --help'.\n";
}

void SayQtMessagesAs(const char* program) {
    qtMessagesProgram = program;
    qInstallMessageHandler(QtMessage);
}

}  // namespace marksheet
