/* A Simple MAPI provider for tests: MAPISendMail writes what it is given to
   "mapi_received.txt" beside this DLL and answers SUCCESS_SUCCESS, or the number in
   "mapi_answer.txt" there when that file exists. */
#include <windows.h>
#include <mapi.h>
#include <stdio.h>
#include <string.h>

static HMODULE self;

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) self = module;
    return TRUE;
}

static void beside(char* path, const char* name) {
    GetModuleFileNameA(self, path, MAX_PATH);
    char* slash = strrchr(path, '\\');
    strcpy(slash ? slash + 1 : path, name);
}

__declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR uiParam,
                                                lpMapiMessage message, FLAGS flags,
                                                ULONG reserved) {
    (void)session; (void)uiParam; (void)reserved;
    char path[MAX_PATH + 32];
    int answer = 0;
    beside(path, "mapi_answer.txt");
    FILE* in = fopen(path, "rb");
    if (in) {
        if (fscanf(in, "%d", &answer) != 1) answer = 2;
        fclose(in);
    }
    beside(path, "mapi_received.txt");
    FILE* out = fopen(path, "ab");
    if (!out) return MAPI_E_FAILURE;
    fprintf(out, "FLAGS %lu\n", (unsigned long)flags);
    for (ULONG i = 0; i < message->nRecipCount; ++i)
        fprintf(out, "RECIP %lu %s\n", (unsigned long)message->lpRecips[i].ulRecipClass,
                message->lpRecips[i].lpszAddress ? message->lpRecips[i].lpszAddress : "");
    fprintf(out, "SUBJECT %s\n", message->lpszSubject ? message->lpszSubject : "");
    fprintf(out, "BODY\n%s", message->lpszNoteText ? message->lpszNoteText : "");
    fprintf(out, "\nEND\n");
    fclose(out);
    return (ULONG)answer;
}
