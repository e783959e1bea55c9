// The system's own words for an error number.
#include "base/SystemReason.h"

#include <system_error>

namespace marksheet {

std::string SystemReason(int error) {
    // The C++ library's generic category words the error without a shared buffer.
    return std::generic_category().message(error);
}

}  // namespace marksheet
