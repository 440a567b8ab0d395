#pragma once
// A block of its own for every test, so tests never meet each other or a running program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "virtual_block.h"

#ifdef _WIN32
#include <process.h>
#define VHIDTEST_PID _getpid()
#else
#include <unistd.h>
#define VHIDTEST_PID getpid()
#endif

namespace vhidtest {

inline void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline std::string freshBlockName() {
    static int serial = 0;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("tolvane-test-") + std::to_string(static_cast<long>(VHIDTEST_PID)) + "-" +
           (test ? test->name() : "x") + "-" + std::to_string(++serial);
}

// Opens a fresh block under a new name and points TOLVANE_VIRTUAL_CONTROLLER at it.
class BlockFixture : public ::testing::Test {
protected:
    void SetUp() override {
        name = freshBlockName();
        tolvane::vhid::removeSharedBlock(name);
        setVariable(tolvane::vhid::blockNameVariable, name);
        std::string error;
        ASSERT_TRUE(tolvane::vhid::openVirtualBlock(name, shared, block, error)) << error;
    }
    void TearDown() override {
        tolvane::vhid::closeSharedBlock(shared);
        tolvane::vhid::removeSharedBlock(name);
    }

    std::string name;
    tolvane::vhid::SharedBlock shared;
    tolvane::vhid::VirtualBlock* block = nullptr;
};

}  // namespace vhidtest
