#include "entry/run_program.h"

#include <malloc.h>
#include <sys/resource.h>
#include <windows.h>

#include <cstdio>
#include <exception>
#include <new>

#include "d3dx/font_faces.h"
#include "window/window_system.h"

namespace quenlith::entry {

int runProgram() {
    // Under a cap on the address space, each thread's allocator arena reserves 64 MB of it,
    // used or not: with a device's workers that was most of a 500 MB to 1 GB cap, and whether
    // a large stage fit depended on which workers made theirs first. One arena then.
    struct rlimit space;
    if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
    int code = 1;
    // The platform's calls throw nothing to a Windows program; what runs out under them
    // (memory for a frame or a mesh that no smaller way could draw) ends the run here with
    // one line and exit code 1, not with the runtime's abort.
    try {
        d3dx::prepareFontFaces();
        wchar_t commandLine[] = L"";
        code = wWinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quenlith: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quenlith: %s\n", e.what());
    }
    platform::closeDisplay();
    return code;
}

int runProgramHeadless(platform::HeadlessObserver* observer, const device::Options& options) {
    platform::HeadlessRun headless(observer);
    const device::ProgramDeviceOptions deviceOptions(options);
    return runProgram();
}

}  // namespace quenlith::entry
