// The system's own words for an error number.
#pragma once

#include <string>

namespace marksheet {

/// The system's own words for an error number, e.g. "No such file or directory". Safe to call from
/// any thread at once (strerror is not: it may hand every caller one shared buffer).
std::string SystemReason(int error);

}  // namespace marksheet
