#include "platform/win32/Win32Platform.h"

#include <cstring>
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <stdexcept>
#include <vector>

#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/HelpText.h"
#include "platform/win32/SchannelTls.h"
#include "platform/win32/Win32Internal.h"
#include "util/Text.h"

namespace tw {

using namespace win32;

namespace {

// How many characters of a help page the pop-up shows.
constexpr size_t kPopupTextLimit = 600;

// The day of the week stays 0, since GetDateFormatA works it out from the date.
SYSTEMTIME toSystemTime(double when) {
    DateTimeParts p = DecodeDateTime(when);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(p.year);
    st.wMonth = static_cast<WORD>(p.month);
    st.wDay = static_cast<WORD>(p.day);
    st.wHour = static_cast<WORD>(p.hour);
    st.wMinute = static_cast<WORD>(p.minute);
    st.wSecond = static_cast<WORD>(p.second);
    st.wMilliseconds = static_cast<WORD>(p.millisecond);
    return st;
}

bool exists(const std::string& path) {
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

std::string helpPage(int context) {
    return Concat({programFolder(), "help\\", std::to_string(context), ".html"});
}


HWND windowOf(Form& form) {
    realize(form);
    return formWindow(form);
}

// Collects the result of EnumWindows for activateRunningCopy. The one window to bring forward is
// kept apart from the list of those that get the message, and visit returns TRUE throughout so
// that the enumeration goes on to the end.
struct FindCopy {
    std::string title;
    HWND found = nullptr;
    bool foundVisible = false;
    std::vector<HWND> all;  // every window of that title in other processes

    static BOOL CALLBACK visit(HWND h, LPARAM lp) {
        auto* self = reinterpret_cast<FindCopy*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == GetCurrentProcessId()) return TRUE;  // our own windows have the title too
        char title[256] = {};
        GetWindowTextA(h, title, sizeof(title));
        if (self->title != title) return TRUE;
        self->all.push_back(h);
        bool visible = IsWindowVisible(h) != FALSE;
        // The first match is taken, and a visible one may replace a hidden one once: hidden A,
        // visible B, visible C gives B.
        if (!self->found || (visible && !self->foundVisible)) {
            self->found = h;
            self->foundVisible = visible;
        }
        return TRUE;
    }
};

}  // namespace

std::string win32::programFolder() {
    std::string path = executablePathOfProcess();
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileVersionOf(const std::string& path) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0) return {};
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len) || !info ||
        len < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    char text[32];
    const int n = wsprintfA(text, "%u.%u.%u.%u", HIWORD(info->dwFileVersionMS),
                            LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                            LOWORD(info->dwFileVersionLS));
    return std::string(text, static_cast<size_t>(n));
}

std::string win32::executablePathOfProcess() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A result equal to the buffer size means the path was cut, so the buffer doubles, from
        // 260 to 520 and so on. A failed call returns 0 and ends as an empty string.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

Win32Platform::Win32Platform() {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_PROGRESS_CLASS |
                                              ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // The shell's "open" may need COM (apartment-threaded, as the UI thread is).
    comInitialized_ =
        SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    createAppWindow();
    setFormRealizer(&realize);
    previous_ = installedPlatform();
    setPlatform(this);
}

Win32Platform::~Win32Platform() {
    setFormRealizer(nullptr);
    destroyAppWindow();
    if (mutex_) CloseHandle(mutex_);
    // Must be paired only with a CoInitializeEx that succeeded. S_FALSE, for COM already running
    // on this thread, counts as success and needs the pairing too.
    if (comInitialized_) CoUninitialize();
    setPlatform(previous_);
}

void Win32Platform::setEndProcessHandler(std::function<void()> handler) {
    endProcessHandler_ = std::move(handler);
}

// --- Dialogs and sound ---

int Win32Platform::messageBox(const std::string& text, const std::string& caption, unsigned style) {
    // Null keeps none of the windows enabled, as the box belongs to the hidden application window.
    // They come back when the disabler is destroyed, after the answer.
    WindowDisabler disabler(nullptr);
    UINT flags = style | MB_SETFOREGROUND;
    // Above a form raised topmost for the moment, or it would hide behind it.
    if (anyTopmostFormShown()) flags |= MB_TOPMOST;
    return MessageBoxA(appWindow(), text.c_str(), caption.c_str(), flags);
}

int Win32Platform::messageDlg(const std::string& text, MsgDlgType type, unsigned buttons,
                              int helpContext) {
    HWND owner = activeOwner();
    WindowDisabler disabler(owner);
    return showMessageDialog(owner, text, type, buttons, helpContext);
}

void Win32Platform::beep() {
    MessageBeep(MB_OK);
}

void Win32Platform::processMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Leave it for the loop that owns the program's run.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        dispatchMessage(msg);
    }
}

// --- Clipboard ---

namespace {
// Another program may hold the clipboard for a moment: a clipboard manager, or the owner of
// a text rendered on request while it renders it for someone else (wine's bridge to the X
// clipboard does so on a loaded machine for a few hundred milliseconds). Up to a second.
bool openClipboard() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (OpenClipboard(appWindow())) return true;
        Sleep(20);
    }
    return false;
}

// Whether this thread's outermost clipboard use got the clipboard open.
thread_local bool clipboardOpen = false;

// The clipboard open for one read or emptying. Only the outermost use on the thread opens and
// closes it: a use nested inside it (a clipboard change handled while GetClipboardData waits
// for the owner's WM_RENDERFORMAT, or while EmptyClipboard waits for its WM_DESTROYCLIPBOARD)
// would otherwise close the clipboard under the outer one, whose GetClipboardData then gives
// nothing and whose EmptyClipboard empties nothing.
class OpenedClipboard {
public:
    OpenedClipboard() {
        if (use_.outermost()) clipboardOpen = openClipboard();
    }
    ~OpenedClipboard() {
        if (use_.outermost() && clipboardOpen) {
            clipboardOpen = false;
            CloseClipboard();
        }
    }
    OpenedClipboard(const OpenedClipboard&) = delete;
    OpenedClipboard& operator=(const OpenedClipboard&) = delete;
    bool isOpen() const { return clipboardOpen; }

private:
    ClipboardUse use_;
};
}  // namespace

std::string Win32Platform::clipboardText() {
    OpenedClipboard clipboard;
    if (!clipboard.isOpen()) return {};
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            size_t limit = GlobalSize(data);
            size_t n = 0;
            while (n < limit && p[n] != '\0') ++n;
            text.assign(p, n);
            GlobalUnlock(data);
        }
    }
    return text;
}

void Win32Platform::emptyClipboard() {
    OpenedClipboard clipboard;
    if (clipboard.isOpen()) EmptyClipboard();
}

bool Win32Platform::setClipboardText(const std::string& text) {
    OpenedClipboard clipboard;
    if (!clipboard.isOpen() || !EmptyClipboard()) return false;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!memory) return false;
    char* bytes = static_cast<char*>(GlobalLock(memory));
    std::memcpy(bytes, text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    if (SetClipboardData(CF_TEXT, memory)) return true;
    GlobalFree(memory);
    return false;
}

// --- Time ---

double Win32Platform::now() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    DateTimeParts p;
    p.year = st.wYear;
    p.month = st.wMonth;
    p.day = st.wDay;
    p.hour = st.wHour;
    p.minute = st.wMinute;
    p.second = st.wSecond;
    p.millisecond = st.wMilliseconds;
    return EncodeDateTime(p);
}

int Win32Platform::utcOffsetMinutes() {
    // UTC now turned into local time by the zone's rules, daylight saving included.
    SYSTEMTIME utc;
    SYSTEMTIME local;
    GetSystemTime(&utc);
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return 0;
    FILETIME u;
    FILETIME l;
    if (!SystemTimeToFileTime(&utc, &u) || !SystemTimeToFileTime(&local, &l)) return 0;
    const auto ticks = [](const FILETIME& f) {
        return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) |
                                      f.dwLowDateTime);
    };
    // FILETIME counts steps of 100 ns, 600,000,000 to the minute. Local 14:00 against UTC 12:00
    // differs by 72,000,000,000 steps and gives 120; west of UTC the result is negative.
    const long long minutes = (ticks(l) - ticks(u)) / 600000000LL;
    return static_cast<int>(minutes);
}

unsigned Win32Platform::ansiCodePage() {
    return GetACP();
}

std::string Win32Platform::formatShortDate(double when) {
    SYSTEMTIME st = toSystemTime(when);
    char buf[128] = {};
    int n = GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, buf, sizeof(buf));
    return n > 0 ? std::string(buf) : std::string();
}

std::string Win32Platform::formatLongTime(double when) {
    SYSTEMTIME st = toSystemTime(when);
    char buf[128] = {};
    int n = GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &st, nullptr, buf, sizeof(buf));
    return n > 0 ? std::string(buf) : std::string();
}

// --- Screen, mouse, windows ---

Size Win32Platform::screenSize() {
    return Size{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

Point Win32Platform::cursorPos() {
    POINT p{};
    GetCursorPos(&p);
    return Point{p.x, p.y};
}

void Win32Platform::setTopmost(Form& form, bool topmost) {
    HWND h = windowOf(form);
    // Comes before the window check, so that show() runs even when the form has no window.
    if (topmost) form.show();
    if (!h) return;
    // The flags make the zero position and size ignored, and keep this call from taking the
    // activation away from the window the user works in.
    SetWindowPos(h, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (topmost ? SWP_SHOWWINDOW : 0));
}

void Win32Platform::bringToFront(Form& form) {
    HWND h = windowOf(form);
    if (!h) return;
    SetForegroundWindow(h);
    BringWindowToTop(h);
}

int Win32Platform::showModal(Form& form) {
    HWND h = windowOf(form);
    form.modalResult = mrNone;
    if (!h) {
        // Without windows nobody could answer: the run ends at once.
        form.modalResult = mrCancel;
        return form.modalResult;
    }
    bool quit = false;
    int quitCode = 0;
    {
        // The inner block sets the disabler's lifetime: it must end before form.hide() below.
        WindowDisabler disabler(h);
        form.show();
        SetForegroundWindow(h);
        // The loop also ends when the form is hidden or its window destroyed without a result,
        // which counts as cancel below.
        while (form.modalResult == mrNone && form.visible() && IsWindow(h)) {
            MSG msg;
            BOOL r = GetMessageA(&msg, nullptr, 0, 0);
            if (r == 0) {
                quit = true;
                quitCode = static_cast<int>(msg.wParam);
                break;
            }
            if (r < 0) break;
            dispatchMessage(msg);
        }
        // The other windows come back before this one goes, so that one of them is activated.
    }
    if (form.modalResult == mrNone) form.modalResult = mrCancel;
    form.hide();
    // GetMessageA has taken WM_QUIT off the queue, so the loop outside this call needs a new one,
    // with the same exit code, to end as well.
    if (quit) PostQuitMessage(quitCode);
    return form.modalResult;
}

// --- Help ---

// Opens a help page in the browser; says why when it cannot, rather than nothing.
void Win32Platform::openHelpPage(const std::string& path) {
    std::string why;
    if (!exists(path)) {
        why = "There is no file " + path;
    } else if (openInShell(path, why)) {
        return;
    }
    messageDlg("The help could not be opened: " + why, MsgDlgType::Error, mbOK, 0);
}

void Win32Platform::helpContents() {
    openHelpPage(programFolder() + "help\\index.html");
}

void Win32Platform::helpContext(int context) {
    std::string page = helpPage(context);
    openHelpPage(exists(page) ? page : programFolder() + "help\\index.html");
}

void Win32Platform::helpPopup(int context, Point at) {
    std::string html;
    readWholeFile(helpPage(context), html);
    std::string text = ShortenText(HtmlToPlainText(html), kPopupTextLimit);
    // Covers a page that yields no text, so the pop-up is not an empty box.
    if (text.empty()) text = "No help is available for this item.";
    showHelpPopup(activeOwner(), text, POINT{at.x, at.y});
}

// --- Clipboard viewer chain and raw messages ---

WindowHandle Win32Platform::joinClipboardChain(Form& form) {
    HWND h = windowOf(form);
    if (!h) return 0;
    // Returns the next viewer in the chain, or 0 when there is none. The caller must keep it, pass
    // the chain's messages on to it and hand it back to leaveClipboardChain.
    return reinterpret_cast<WindowHandle>(SetClipboardViewer(h));
}

void Win32Platform::leaveClipboardChain(Form& form, WindowHandle next) {
    // Uses formWindow rather than windowOf: a form that has no window is not in the chain, and
    // leaving must not create one.
    HWND h = formWindow(form);
    if (h) ChangeClipboardChain(h, reinterpret_cast<HWND>(next));
}

intptr_t Win32Platform::sendMessage(WindowHandle to, unsigned msg, uintptr_t wParam,
                                    intptr_t lParam) {
    if (!to) return 0;
    // Waits until the receiving window has handled the message, so a receiver that hangs holds up
    // this thread too.
    return SendMessageA(reinterpret_cast<HWND>(to), msg, wParam, lParam);
}

// --- Process start ---

std::string Win32Platform::executablePath() {
    return executablePathOfProcess();
}

std::vector<std::string> Win32Platform::commandLineParams() {
    std::vector<std::string> args = SplitCommandLine(GetCommandLineA());
    // The first argument is the program itself, not a parameter.
    if (!args.empty()) args.erase(args.begin());
    return args;
}

std::string Win32Platform::fileVersion() {
    return FileVersionOf(executablePathOfProcess());
}

std::string Win32Platform::appDataFolder() {
    char path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr,
                                SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

std::string Win32Platform::windowsFolder() {
    char path[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(path, MAX_PATH);
    // When the buffer is too small the call returns the size needed instead of a length, so n must
    // be checked against MAX_PATH before it is used as one.
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string();
}

// True when the named mutex existed already, so another copy runs. Nobody takes ownership of the
// mutex; its existence is the signal, so the handle must stay open as long as the claim holds. A
// mutex that cannot be created gives false, and the start goes on as for a first copy.
bool Win32Platform::claimInstanceMutex(const std::string& name) {
    if (mutex_) CloseHandle(mutex_);
    mutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
    // GetLastError must follow CreateMutexA directly: the call succeeds for an existing mutex too,
    // and only the error code tells the two apart.
    return mutex_ && GetLastError() == ERROR_ALREADY_EXISTS;
}

void Win32Platform::releaseInstanceMutex() {
    if (mutex_) CloseHandle(mutex_);
    mutex_ = nullptr;
}

void Win32Platform::activateRunningCopy(const std::string& windowTitle) {
    FindCopy find;
    find.title = windowTitle;
    EnumWindows(FindCopy::visit, reinterpret_cast<LPARAM>(&find));
    if (!find.found) return;
    // The running copy's main window is usually hidden: ask it to show itself. Every window
    // of that title hears it (its hidden application window and an open message box share
    // the title); only the main window acts on it. This copy was just started by the user and
    // may hand the running copy the right to come to the foreground.
    DWORD pid = 0;
    GetWindowThreadProcessId(find.found, &pid);
    // Must come before the messages are posted, so that the running copy already has the right
    // when it reacts to them.
    if (pid) AllowSetForegroundWindow(pid);
    const UINT show = registerWindowMessage(kShowWindowMessageName);
    for (HWND h : find.all) PostMessageA(h, show, 0, 0);
    // A minimized window needs SW_RESTORE; bringing it to the foreground alone would leave it
    // minimized.
    if (IsIconic(find.found)) {
        ShowWindow(find.found, SW_RESTORE);
    } else {
        SetForegroundWindow(find.found);
        BringWindowToTop(find.found);
    }
}

unsigned Win32Platform::registerWindowMessage(const std::string& name) {
    return RegisterWindowMessageA(name.c_str());
}

// --- Processes ---

bool Win32Platform::startProgram(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;  // CreateProcessA may write into it
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        return false;
    }
    // Closing the handles does not end the new process; it only frees what this program holds.
    // True means the process was created, not that it finished or succeeded.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool Win32Platform::openInShell(const std::string& path, std::string& why) {
    // ShellExecute gives a number above 32 when it started the viewer, an error code otherwise.
    const auto code = reinterpret_cast<INT_PTR>(
        ShellExecuteA(appWindow(), "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code > 32) return true;
    switch (code) {
        case SE_ERR_NOASSOC:
            why = "No program is set to open files of this type";
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            why = "The file is no longer there";
            break;
        case SE_ERR_ACCESSDENIED:
            why = "Access is denied";
            break;
        default:
            why = Concat({"Windows could not open it (error ", std::to_string(code), ")"});
            break;
    }
    why += ": " + path;
    return false;
}

void Win32Platform::terminate() {
    // Only sets the quit request: the running loop gets WM_QUIT once its posted messages are used
    // up, and code after this call still runs.
    PostQuitMessage(0);
}

void Win32Platform::endProcess() {
    // Keeps the handler from running twice. If it calls endProcess itself, the inner call skips it
    // and goes straight on to the exit.
    static bool ending = false;
    if (!ending) {
        ending = true;
        if (endProcessHandler_) {
            try {
                endProcessHandler_();
            } catch (...) {
                // The process ends in any case.
            }
        }
    }
    // ExitProcess does not return and unwinds no stack, so destructors of objects still on it do
    // not run. Without this step the icons could linger in the notification area.
    removeAllTrayIcons();
    ExitProcess(0);
}

std::unique_ptr<Connection> Win32Platform::startTls(std::unique_ptr<Connection> plain,
                                                    const std::string& host, int timeoutMs) {
    // The TLS connection takes over the plain one, so the caller must not use its pointer
    // afterwards.
    return std::make_unique<SchannelTls>(std::move(plain), host, timeoutMs);
}

}  // namespace tw
