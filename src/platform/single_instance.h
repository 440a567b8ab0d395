#pragma once
// The system-wide mark that only one instance drives the controller.
// Win32: a named semaphore. POSIX: an flock on a lock file in the runtime directory, which the
// kernel releases when the process dies, so a crash never locks the controller out.

namespace platform {

struct InstanceMark;

// Creates (or opens) the mark. Returns nullptr when it could not be created at all; otherwise
// alreadyExisted tells whether another holder had it first (ERROR_ALREADY_EXISTS).
InstanceMark* createInstanceMark(const char* name, bool& alreadyExisted);
void closeInstanceMark(InstanceMark* mark);

}  // namespace platform
