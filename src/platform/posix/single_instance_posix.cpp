#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/paths.h"
#include "platform/single_instance.h"

namespace platform {

struct InstanceMark {
    int fd;
};

InstanceMark* createInstanceMark(const char* name, bool& alreadyExisted) {
    alreadyExisted = false;
    // The name may hold slashes; the lock file's name must not.
    std::string file = runtimeDirectory() + "/";
    for (const char* p = name; *p; ++p) file += (*p == '/' || *p == ' ') ? '_' : *p;
    file += ".lock";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    // The kernel drops the lock with the process, so a crashed holder never blocks us.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) alreadyExisted = true;
    return new InstanceMark{fd};
}

void closeInstanceMark(InstanceMark* mark) {
    if (!mark) return;
    close(mark->fd);
    delete mark;
}

}  // namespace platform
