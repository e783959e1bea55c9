// Measured figures and points written with a fixed number of decimals, the same in every output.
#pragma once

#include <string>

namespace marksheet {

/// `value` with `decimals` decimals in the C locale's notation whatever the program's locale ('.'
/// before the decimals, never ','); -0.00 is written 0.00, as it says a sign the value does not have.
std::string FormatFixed(double value, int decimals);

}  // namespace marksheet
