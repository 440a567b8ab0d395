/*
 * Switches the controlling terminal to raw input and the alternate screen, and puts it back on
 * close. open() saves the old settings and signal actions before replacing them, and close() needs
 * both. The state lives at file scope because a signal handler gets no object, so all Terminal
 * objects share it. Signals and a lost input only set flags, which the caller has to poll through
 * stopRequested().
 */
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "view_terminal.h"

namespace tolvane::panel {

namespace {

// The type a handler may write without a race with the code it interrupts.
volatile sig_atomic_t stopSignal = 0;
// Set by read(), never by the handler, so a plain bool is enough.
bool inputGone = false;  // the terminal went away without a hang-up signal reaching us
void onStopSignal(int signal) { stopSignal = signal; }

const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];
termios savedTerminal;

}  // namespace

bool terminalAvailable(std::string& why) {
    if (!isatty(STDIN_FILENO)) {
        why = "standard input is not a terminal";
        return false;
    }
    if (!isatty(STDOUT_FILENO)) {
        why = "standard output is not a terminal";
        return false;
    }
    return true;
}

bool Terminal::open(std::string& error) {
    if (opened) return true;
    if (!terminalAvailable(error)) return false;
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
        error = std::string("tcgetattr: ") + std::strerror(errno);
        return false;
    }
    termios raw = savedTerminal;
    // Keys one by one without echo; Ctrl-C still raises SIGINT, which ends the view cleanly.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    // Enter now arrives as a carriage return, and Ctrl-S and Ctrl-Q as ordinary bytes.
    raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    // Ctrl-Z and Ctrl-\ would leave the shell with a raw terminal.
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    // With both at 0 a read never blocks; poll() in read() does the waiting.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
        error = std::string("tcsetattr: ") + std::strerror(errno);
        return false;
    }
    // Cleared before the handlers go in, so an earlier session's stop does not end this one.
    stopSignal = 0;
    inputGone = false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(stopSignals[i], &action, &previousActions[i]);
    opened = true;
    write("\x1b[?1049h\x1b[?25l\x1b[2J");
    return true;
}

void Terminal::close() {
    if (!opened) return;
    write("\x1b[0m\x1b[?25h\x1b[?1049l");
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    // Handlers go last, so a Ctrl-C during the restore cannot cut it short.
    for (int i = 0; i < 3; ++i) sigaction(stopSignals[i], &previousActions[i], nullptr);
    opened = false;
}

std::string Terminal::read(int timeoutMs) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A signal also ends the wait with an empty result, letting the caller check stopRequested().
    if (poll(&p, 1, timeoutMs) <= 0) return {};
    if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) inputGone = true;
        return {};
    }
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // After POLLIN, zero bytes means end of input rather than nothing typed.
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) inputGone = true;
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

void Terminal::write(const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // May write only part, hence the loop; other errors drop the rest.
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

bool Terminal::stopRequested() const { return stopSignal != 0 || inputGone; }

void Terminal::size(int& columns, int& rows) const {
    winsize w{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) == 0) {
        columns = w.ws_col;
        rows = w.ws_row;
    } else {
        columns = rows = 0;
    }
}

}  // namespace tolvane::panel
