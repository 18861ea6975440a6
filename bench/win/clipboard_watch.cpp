// Joins the clipboard viewer chain as Tarnwick does and prints, for every clipboard change,
// when wine told it (WM_DRAWCLIPBOARD) and when it had read the text:
//   "change NOTIFIED_UNIX_SECONDS TEXT_READ_UNIX_SECONDS TEXT"
// The latency benchmark compares these with the moment the X selection changed hands: the
// part of a request's latency that lies in wine's clipboard, before Tarnwick sees anything.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HWND NextViewer = nullptr;

double UnixSeconds() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const unsigned long long ticks =
        (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (ticks - 116444736000000000ULL) / 1e7;  // 100 ns ticks since 1601
}

std::string ClipboardText(HWND window) {
    std::string text;
    if (!OpenClipboard(window)) return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_DRAWCLIPBOARD: {
            const double notified = UnixSeconds();
            const std::string text = ClipboardText(window);
            std::printf("change %.6f %.6f %s\n", notified, UnixSeconds(), text.c_str());
            std::fflush(stdout);
            if (NextViewer) SendMessageA(NextViewer, msg, wParam, lParam);
            return 0;
        }
        case WM_CHANGECBCHAIN:
            if (reinterpret_cast<HWND>(wParam) == NextViewer) {
                NextViewer = reinterpret_cast<HWND>(lParam);
            } else if (NextViewer) {
                SendMessageA(NextViewer, msg, wParam, lParam);
            }
            return 0;
        case WM_DESTROY:
            ChangeClipboardChain(window, NextViewer);
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcA(window, msg, wParam, lParam);
}

}  // namespace

int main() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ClipboardWatch";
    if (!RegisterClassA(&windowClass)) return 1;
    HWND window = CreateWindowA("ClipboardWatch", "Clipboard watch", WS_OVERLAPPEDWINDOW, 0, 0,
                                100, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    NextViewer = SetClipboardViewer(window);
    std::printf("ready %.6f\n", UnixSeconds());
    std::fflush(stdout);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
