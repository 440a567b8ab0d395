/*
 * Copies two build-time macros into the caller's strings and reports success.
 */
#include "platform/version.h"

namespace platform {

bool readVersionStrings(std::string& product, std::string& version) {
    product = TOLVANE_PRODUCT_NAME;
    version = TOLVANE_PRODUCT_VERSION;
    return true;
}

}  // namespace platform
