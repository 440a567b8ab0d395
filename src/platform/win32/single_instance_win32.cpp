/*
 * Marks a running instance with a named semaphore, which Windows keeps while a handle to it is
 * open.
 */
#include <windows.h>

#include "platform/single_instance.h"

namespace platform {

struct InstanceMark {
    HANDLE semaphore;
};

InstanceMark* createInstanceMark(const char* name, bool& alreadyExisted) {
    alreadyExisted = false;
    HANDLE h = CreateSemaphoreA(nullptr, 0, 1, name);
    // Read before another call can replace it; an existing name still yields a valid handle.
    const DWORD error = GetLastError();
    if (!h) return nullptr;
    alreadyExisted = error == ERROR_ALREADY_EXISTS;
    return new InstanceMark{h};
}

void closeInstanceMark(InstanceMark* mark) {
    if (!mark) return;
    CloseHandle(mark->semaphore);
    delete mark;
}

}  // namespace platform
