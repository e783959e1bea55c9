// The one main of the GoogleTest programs: the application the program needs, GoogleTest's own options,
// then the test program's --name=value options. Built three ways: with a GUI application without a
// display (fonts for drawing forms and PDFs need one), with MARKSHEET_TEST_MAIN_WIDGETS a widgets
// application (tests of the window), with MARKSHEET_TEST_MAIN_PLAIN none (plain C++ under test).
#include "tests/support/TestMain.h"

#include <gtest/gtest.h>

#if defined(MARKSHEET_TEST_MAIN_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif !defined(MARKSHEET_TEST_MAIN_PLAIN)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif
#include <map>
#include <vector>

namespace marksheet::testing {
namespace {

std::map<std::string, std::string, std::less<>>& Arguments() {
    static std::map<std::string, std::string, std::less<>> arguments;
    return arguments;
}

std::vector<std::function<std::optional<int>()>>& Modes() {
    static std::vector<std::function<std::optional<int>()>> modes;
    return modes;
}

}  // namespace

const std::string& TestArgument(std::string_view name) {
    static const std::string none;
    const auto found = Arguments().find(name);
    return found == Arguments().end() ? none : found->second;
}

void AddTestProgramMode(std::function<std::optional<int>()> mode) {
    Modes().push_back(std::move(mode));
}

}  // namespace marksheet::testing

int main(int argc, char** argv) {
    using namespace marksheet::testing;
#if !defined(MARKSHEET_TEST_MAIN_PLAIN)
    // No display is needed, and none is used when there is one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // The program's own options are known before GoogleTest lists the tests: some tests are made one
    // per file of a folder given this way.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const std::size_t equals = arg.find('=');
        if (arg.starts_with("--") && !arg.starts_with("--gtest_") && equals != std::string_view::npos)
            Arguments()[std::string(arg.substr(2, equals - 2))] = std::string(arg.substr(equals + 1));
    }
#if !defined(MARKSHEET_TEST_MAIN_PLAIN)
    TestApplication application(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    for (const auto& mode : Modes())
        if (const std::optional<int> status = mode()) return *status;
    return RUN_ALL_TESTS();
}
