#pragma once
// The front end the program runs with. Linux: the console front end. Windows: the native window,
// or the console front end when TOLVANE_FRONTEND=console (as the end-to-end tests under wine do).
#include <memory>

#include "platform/frontend.h"

namespace platform {

std::unique_ptr<FrontEnd> makeConsoleFrontEnd();
std::unique_ptr<FrontEnd> makeFrontEnd();

}  // namespace platform
