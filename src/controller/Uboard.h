#pragma once
// The controller cycle: single instance, report reset, the I/O thread, and one pass (MainLoop)
// with its rate window, connection texts, error hold, re-initialisation and settling wait.
#include <cstdint>

#include "platform/clock.h"
#include "platform/single_instance.h"

namespace tolvane {

class TBoardDM {
public:
    void DataModuleCreate();
    void DataModuleDestroy();
    void MainLoop();

    bool readInputs();   // true on failure
    bool writeOutputs();  // true on failure
    void downloadToController();
    void checkReset();

    std::int32_t errorHold = 0;
    std::int32_t errorPasses = 151;
    platform::Tick settleDeadline = 0;
    bool settling = false;
    std::uint8_t writeCounter = 0;

    // Cycle state used only by MainLoop.
    std::int32_t passCount = 0;
    platform::Tick rateWindowStart = 0;
    bool rateWindowStarted = false;
    std::int32_t lastBoardCounter = 0;

    // Tests only: back to the state at program start.
    void reset();

private:
    platform::InstanceMark* instanceMark = nullptr;
};

extern TBoardDM BoardDM;

constexpr const char* InstanceMarkName = "ORV/System/Radio active";

}  // namespace tolvane
