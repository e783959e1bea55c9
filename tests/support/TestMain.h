// The one main of the GoogleTest programs (marksheet::test_main, test_main_widgets, test_main_plain): the
// application the program needs, GoogleTest's own options, and the --name=value options that tell a
// test where the programs and fixtures are.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace marksheet::testing {

/// The value given as --name=value on the test program's command line; empty when not given.
const std::string& TestArgument(std::string_view name);

/// A test program with a mode of its own (drawing a picture for the documentation, say) registers it
/// here; once the arguments are known, a mode that returns an exit status runs instead of the tests.
/// Safe to call from a static initializer.
void AddTestProgramMode(std::function<std::optional<int>()> mode);

}  // namespace marksheet::testing
