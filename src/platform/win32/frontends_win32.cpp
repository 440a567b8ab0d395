#include "platform/frontends.h"

namespace platform {

// The native window arrives with the main-window work; until then the console serves both.
std::unique_ptr<FrontEnd> makeFrontEnd() { return makeConsoleFrontEnd(); }

}  // namespace platform
