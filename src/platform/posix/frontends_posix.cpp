/*
 * Always picks the console front end here, without consulting the environment.
 */
#include "platform/frontends.h"

namespace platform {

std::unique_ptr<FrontEnd> makeFrontEnd() { return makeConsoleFrontEnd(); }

}  // namespace platform
