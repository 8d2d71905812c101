#include "platform/TestSteps.h"

#if QF_TEST_HOOKS

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Set before any work starts (at program start, or in a forked child before its work) and only
// read afterwards.
int gReportFd = -1;
char gStopName[128] = {};
long gStopCount = 0; // 0: no stop
std::atomic<long> gStopNameSeen{0};

void SetStop(const char* stopAt)
{
    gStopName[0] = '\0';
    gStopCount = 0;
    gStopNameSeen = 0;
    if (!stopAt || !*stopAt)
        return;
    const char* hash = std::strrchr(stopAt, '#');
    const size_t length = hash ? static_cast<size_t>(hash - stopAt) : std::strlen(stopAt);
    if (length == 0 || length >= sizeof gStopName)
        return;
    std::memcpy(gStopName, stopAt, length);
    gStopName[length] = '\0';
    gStopCount = hash ? std::strtol(hash + 1, nullptr, 10) : 1;
}

// A program started by a test finds its report file and stop step in its environment.
[[maybe_unused]] const bool gReadEnvironment = [] {
    const char* file = std::getenv("QF_TEST_STEP_FILE");
    if (file && *file)
        gReportFd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    SetStop(std::getenv("QF_TEST_STOP_AT"));
    return true;
}();

} // namespace

void ReportSteps(int fd, const char* stopAt)
{
    gReportFd = fd;
    SetStop(stopAt);
}

void ReachStep(const char* name)
{
    if (gReportFd >= 0) {
        // One write of a short line: lines of several threads never mix.
        char line[160];
        const size_t length = std::min(std::strlen(name), sizeof line - 1);
        std::memcpy(line, name, length);
        line[length] = '\n';
        [[maybe_unused]] const ssize_t written = ::write(gReportFd, line, length + 1);
    }
    if (gStopCount > 0 && std::strcmp(name, gStopName) == 0 && ++gStopNameSeen == gStopCount) {
        for (;;)
            ::pause();
    }
}

#endif
