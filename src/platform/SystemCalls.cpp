#include "platform/SystemCalls.h"

#ifdef _WIN32
#include <windows.h>

#include <ntsecapi.h>
#else
#include <chrono>
#include <random>
#include <thread>
#endif

namespace tw {

#ifdef _WIN32

unsigned SystemRandom32() {
    // The system's cryptographic source (what the C runtime's rand_s calls too).
    unsigned value = 0;
    RtlGenRandom(&value, sizeof value);
    return value;
}

void PauseMilliseconds(unsigned milliseconds) { Sleep(milliseconds); }

#else

unsigned SystemRandom32() {
    std::random_device random;
    return random();
}

void PauseMilliseconds(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

#endif

}  // namespace tw
