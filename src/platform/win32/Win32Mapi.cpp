// Hands a mail to the default mail program with Simple MAPI, and the folder choice of the
// "Browse..." button.
#include <windows.h>

#include <mapi.h>
#include <shlobj.h>

#include <vector>

#include "platform/win32/Win32Platform.h"
#include "util/Text.h"

namespace tw {

namespace {

// mapi32.dll is loaded when first needed and kept: loading it may start the mail program's
// own machinery, which a resident program should do once, not for every request.
LPMAPISENDMAIL SendMailEntry(std::string& why) {
    static HMODULE module = nullptr;
    static LPMAPISENDMAIL entry = nullptr;
    if (entry) return entry;
    if (!module) module = LoadLibraryA("mapi32.dll");
    if (!module) {
        why = "mapi32.dll could not be loaded: no mail program is set up for Simple MAPI";
        return nullptr;
    }
    // Through void*: a FARPROC and the entry's own type differ in their parameters.
    entry = reinterpret_cast<LPMAPISENDMAIL>(
        reinterpret_cast<void*>(GetProcAddress(module, "MAPISendMail")));
    if (!entry) why = "mapi32.dll has no MAPISendMail";
    return entry;
}

// A text value of the registry, empty when it is missing.
std::string RegistryText(HKEY root, const std::string& key, const char* value) {
    char text[1024] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return {};
    return text;
}

// The mail program Simple MAPI hands mails to: the default value of Software\Clients\Mail,
// the user's own choice first, then the machine's; the named client must say which DLL
// takes Simple MAPI calls (DLLPath). Read in this process's own registry view, as mapi32.dll
// reads it. Without one, Windows' mapi32.dll shows a message box of its own (no default mail
// client) before it fails the call; the program says so in its own warning instead.
bool MailProgramSetUp() {
    const std::string clients = "Software\\Clients\\Mail";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::string name = RegistryText(root, clients, nullptr);
        if (name.empty()) continue;
        const std::string client = Concat({clients, "\\", name});
        return !RegistryText(root, client, "DLLPath").empty() ||
               !RegistryText(HKEY_LOCAL_MACHINE, client, "DLLPath").empty();
    }
    return false;
}

int CALLBACK BrowseStart(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data)
        SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

}  // namespace

int Win32Platform::mapiSendMail(const MapiMail& mail, std::string& why) {
    if (!MailProgramSetUp()) {
        why = "No mail program is set up on this computer";
        return MAPI_E_NOT_SUPPORTED;
    }
    LPMAPISENDMAIL send = SendMailEntry(why);
    if (!send) return MAPI_E_FAILURE;
    // The recipients in the order to, cc, bcc (MAPI_TO, MAPI_CC, MAPI_BCC are 1, 2, 3). MAPI
    // takes non-const strings but only reads them; the "SMTP:" addresses are built first, all
    // in one buffer, so that the pointers into it stay put.
    const std::vector<std::string>* lists[] = {&mail.to, &mail.cc, &mail.bcc};
    std::string addresses;
    std::size_t count = 0;
    for (const auto* list : lists) {
        for (const auto& a : *list) {
            addresses += "SMTP:";
            addresses += a;
            addresses += '\0';
            ++count;
        }
    }
    std::vector<MapiRecipDesc> recips(count);
    char* address = addresses.data();
    std::size_t i = 0;
    for (ULONG recipClass = MAPI_TO; recipClass <= MAPI_BCC; ++recipClass) {
        for (const auto& a : *lists[recipClass - MAPI_TO]) {
            MapiRecipDesc& r = recips[i++];
            r.ulRecipClass = recipClass;
            r.lpszName = const_cast<char*>(a.c_str());
            r.lpszAddress = address;
            address += a.size() + 6;  // "SMTP:", the address, its 0
        }
    }
    MapiMessage message = {};
    message.lpszSubject = const_cast<char*>(mail.subject.c_str());
    message.lpszNoteText = const_cast<char*>(mail.body.c_str());
    message.nRecipCount = static_cast<ULONG>(count);
    message.lpRecips = recips.data();
    // No MAPI_DIALOG and no MAPI_LOGON_UI: the mail goes to the outbox without a window.
    const ULONG result = send(0, 0, &message, 0, 0);
    return static_cast<int>(result);
}

std::optional<std::string> Win32Platform::browseForFolder(const std::string& title,
                                                          const std::string& start) {
    BROWSEINFOA info = {};
    info.hwndOwner = GetActiveWindow();
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = BrowseStart;
    info.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    if (!chosen) return std::nullopt;
    char path[MAX_PATH] = {};
    const BOOL ok = SHGetPathFromIDListA(chosen, path);
    CoTaskMemFree(chosen);
    if (!ok) return std::nullopt;
    return std::string(path);
}

}  // namespace tw
