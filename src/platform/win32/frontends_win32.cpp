#include "platform/frontends.h"
#include "platform/library.h"

namespace platform {

// The native window (win32_frontend.cpp).
std::unique_ptr<FrontEnd> makeNativeFrontEnd();

// The console front end on request: the end-to-end tests under wine read its lines.
std::unique_ptr<FrontEnd> makeFrontEnd() {
    if (environmentValue("TOLVANE_FRONTEND") == "console") return makeConsoleFrontEnd();
    return makeNativeFrontEnd();
}

}  // namespace platform
