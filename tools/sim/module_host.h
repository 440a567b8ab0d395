#pragma once
// Puts a SimModule where the client looks for the simulator: on Win32 a top-level window of the
// module's class handling the registered messages, on POSIX the listening socket that stands for
// that window. Control commands of tolvane-sim arrive the same way, under their own message.
#include <memory>
#include <string>

#include "sim_module.h"

namespace tolvane::simmodule {

class ModuleHost {
public:
    explicit ModuleHost(SimModule& module);
    ~ModuleHost();
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // Creates the window or socket; false with a message when another module holds the class
    // or the system refuses.
    bool open(std::string& error);
    // Answers messages until stop(); runs the flight model every 100 ms.
    void run();
    // From any thread, and from a signal handler on POSIX.
    void stop();

    // Open and run on a thread of its own (tests and embedding hosts); stop() then join().
    bool start(std::string& error);
    void join();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// SIGINT/SIGTERM (console control events on Win32) stop this host.
void stopOnTerminationRequest(ModuleHost& host);

}  // namespace tolvane::simmodule
