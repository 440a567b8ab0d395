// The backend over the system's own HID stack, on whatever this machine has attached: it lists
// without failing, and an open that fails says why in the form the user is shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hid_backend.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tolvane::hid;

namespace {

TEST(NativeSystemBackend, ListsWhatIsAttachedAndCannotOpenWhatIsNot) {
    auto backend = makeSystemBackend();
    for (const DeviceInfo& device : backend->enumerate()) EXPECT_FALSE(device.path.empty());

    DeviceInfo missing;
#ifdef _WIN32
    missing.path = "\\\\?\\hid#vid_ffff&pid_ffff#0#{4d1e55b2-f16f-11cf-88cb-001111000030}";
#else
    missing.path = "/dev/hidraw-tolvane-missing";
#endif
    const OpenResult result = backend->open(missing);
    EXPECT_EQ(result.connection, nullptr);
    EXPECT_EQ(result.error, OpenError::Other);
#ifdef _WIN32
    // Win32 errors read "operation: (0x........) the system's text".
    EXPECT_EQ(result.text.rfind("CreateFileA: (0x", 0), 0u) << result.text;
    EXPECT_EQ(result.text.find(") "), 24u) << result.text;
    EXPECT_GT(result.text.size(), 26u) << result.text;
    EXPECT_NE(result.text.back(), '\n');
#else
    EXPECT_NE(result.text.find(missing.path), std::string::npos) << result.text;
#endif
}

#ifndef _WIN32
TEST(NativeSystemBackend, ANodeWithoutAccessRightsPointsAtTheUdevRule) {
    if (geteuid() == 0) GTEST_SKIP() << "root may open anything";
    char path[] = "/tmp/tolvane-hidraw-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    chmod(path, 0);
    DeviceInfo node;
    node.path = path;
    const OpenResult result = makeSystemBackend()->open(node);
    unlink(path);
    EXPECT_EQ(result.connection, nullptr);
    EXPECT_EQ(result.error, OpenError::PermissionDenied);
    EXPECT_NE(result.text.find("70-tolvane-controller.rules"), std::string::npos) << result.text;
}
#endif

}  // namespace
