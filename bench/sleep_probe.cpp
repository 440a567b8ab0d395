// Windows only: how long Sleep(N) really takes and how finely GetTickCount moves, before and
// after timeBeginPeriod(1). Built by hand (see docs/performance.md), run on Windows or wine:
//   i686-w64-mingw32-g++-posix -O2 -static bench/sleep_probe.cpp -lwinmm -o sleep_probe.exe
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <initializer_list>

namespace {

double nowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return 1000.0 * static_cast<double>(c.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void probe(const char* label) {
    for (DWORD ms : {1u, 9u, 24u, 39u}) {
        constexpr int n = 100;
        const double t0 = nowMs();
        for (int i = 0; i < n; ++i) Sleep(ms);
        std::printf("%s: Sleep(%lu) takes %.2f ms\n", label, static_cast<unsigned long>(ms), (nowMs() - t0) / n);
    }
    // The smallest step of GetTickCount over a stretch of busy waiting.
    DWORD last = GetTickCount(), smallest = 0xFFFFFFFF;
    const double end = nowMs() + 500;
    while (nowMs() < end) {
        const DWORD t = GetTickCount();
        if (t != last) {
            if (t - last < smallest) smallest = t - last;
            last = t;
        }
    }
    std::printf("%s: GetTickCount moves in steps of at least %lu ms\n", label, static_cast<unsigned long>(smallest));
}

}  // namespace

int main() {
    probe("default resolution");
    if (timeBeginPeriod(1) != TIMERR_NOERROR) std::printf("timeBeginPeriod(1) refused\n");
    probe("after timeBeginPeriod(1)");
    timeEndPeriod(1);
    return 0;
}
