#pragma once
// The application object as the logic sees it: one process-wide front end, and thread-aware
// helpers so the I/O thread never touches a control itself.
#include <string>

#include "platform/frontend.h"

namespace platform {

void setFrontEnd(FrontEnd* frontEnd);
FrontEnd& frontEnd();
bool hasFrontEnd();

// Shows a text in a control; from the I/O thread it is posted to the window thread.
void showText(Control control, const std::string& text);

// A modal dialog. On the window thread it is shown at once; on any other thread it is posted
// to the window thread and the caller waits for the answer.
DialogAnswer askDialog(const std::string& text, DialogButtons buttons);

// Runs a task on the window thread: at once there, posted from anywhere else.
void onWindowThread(std::function<void()> task);

}  // namespace platform
