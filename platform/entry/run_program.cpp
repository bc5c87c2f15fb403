#include "entry/run_program.h"

#include <windows.h>

#include "d3dx/font_faces.h"
#include "window/window_system.h"

namespace quenlith::entry {

int runProgram() {
    d3dx::prepareFontFaces();
    wchar_t commandLine[] = L"";
    const int code = wWinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
    platform::closeDisplay();
    return code;
}

int runProgramHeadless(platform::HeadlessObserver* observer, const device::Options& options) {
    platform::HeadlessRun headless(observer);
    const device::ProgramDeviceOptions deviceOptions(options);
    return runProgram();
}

}  // namespace quenlith::entry
