// When the shared picture corpus (outside the project) may be missing: on a developer's machine a test
// that needs it skips with a message; under CI=true its absence is a failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace marksheet::testing {

inline bool CorpusMayBeMissing() {
    const char* ci = std::getenv("CI");
    return ci == nullptr || std::string_view(ci) != "true";
}

}  // namespace marksheet::testing

/// Leaves the current test: skipped outside CI, failed under CI=true.
#define MARKSHEET_NO_CORPUS(message)                                             \
    do {                                                                         \
        if (::marksheet::testing::CorpusMayBeMissing()) GTEST_SKIP() << message; \
        FAIL() << message << " (CI=true: the picture corpus must be present)";   \
    } while (false)
