// The process entry of the program on this platform: no arguments reach the program.
#include <windows.h>

int main() {
    wchar_t commandLine[] = L"";
    return wWinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
}
