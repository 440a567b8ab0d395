// Program entry: title, main window, HID binding, controller cycle, then the message loop.
#include <exception>
#include <memory>

#include "app/Umain.h"
#include "controller/Uboard.h"
#include "controller/Udevice.h"
#include "controller/Uiothread.h"
#include "platform/application.h"
#include "platform/frontends.h"

int main() {
    using namespace tolvane;
    std::unique_ptr<platform::FrontEnd> frontEnd = platform::makeFrontEnd();
    platform::setFrontEnd(frontEnd.get());
    frontEnd->setTitle("Tolvane");
    try {
        frontEnd->createMainWindow(MainForm.events());
        DeviceDM.DataModuleCreate();
        BoardDM.DataModuleCreate();
        frontEnd->run();
    } catch (const std::exception& e) {
        frontEnd->showException(e.what());
    } catch (...) {
        frontEnd->showException("Unknown exception");
    }
    // The window has closed, so the I/O thread's loop has ended; let it finish before the
    // simulator link is closed under it.
    IOThread.keepRunning = false;
    IOThread.join();
    BoardDM.DataModuleDestroy();
    return 0;
}
