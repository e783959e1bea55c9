// Fractions made whole numbers the one way the sheet's geometry and the picture's placement both use.
#pragma once

#include <cstdint>

namespace marksheet {

/// Truncation toward zero through 64 bits, keeping the low 32 bits.
constexpr std::int32_t Truncate(double value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

}  // namespace marksheet
