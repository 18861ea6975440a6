/* Ends the running Tarnwick.Exe with TerminateProcess at a chosen moment of its work on the
   program folder, as a crash or a killed task would, for the end-to-end fault tests.

     kill_while_writing.exe FOLDER TRIGGER DELAY-MICROSECONDS

   Opens the running Tarnwick.Exe first, then waits until the file TRIGGER in FOLDER exists
   (with a leading '-': until it is gone), then DELAY-MICROSECONDS more, and terminates the
   program. Prints "killed" and which temporary list files were there at that moment (or
   that the program ended before); exits with 0, or 2 when there was no program or the
   trigger did not come within 60 seconds. */
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>

static HANDLE OpenProgram(void) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    HANDLE found = NULL;
    if (snap == INVALID_HANDLE_VALUE) return NULL;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snap, &entry); more && !found;
         more = Process32Next(snap, &entry)) {
        if (_stricmp(entry.szExeFile, "Tarnwick.Exe") == 0)
            found = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    }
    CloseHandle(snap);
    return found;
}

static BOOL Exists(const char* folder, const char* name) {
    char path[MAX_PATH * 2];
    snprintf(path, sizeof path, "%s\\%s", folder, name);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: kill_while_writing FOLDER TRIGGER DELAY-MICROSECONDS\n");
        return 2;
    }
    const char* folder = argv[1];
    const char* trigger = argv[2];
    const BOOL untilGone = trigger[0] == '-';
    if (untilGone) ++trigger;
    const double delay = atof(argv[3]);

    HANDLE program = OpenProgram();
    if (!program) {
        printf("no program\n");
        return 2;
    }
    printf("waiting\n");
    fflush(stdout);
    const DWORD start = GetTickCount();
    for (unsigned polls = 1; Exists(folder, trigger) == untilGone; ++polls) {
        if (polls % 256 == 0 && WaitForSingleObject(program, 0) == WAIT_OBJECT_0) {
            /* The program was quicker than this helper: it ended on its own. */
            printf("ended before the kill\n");
            return 0;
        }
        if (GetTickCount() - start > 60000) {
            printf("no trigger\n");
            return 2;
        }
    }
    LARGE_INTEGER frequency, from, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&from);
    do {
        QueryPerformanceCounter(&now);
    } while ((now.QuadPart - from.QuadPart) * 1e6 / frequency.QuadPart < delay);
    TerminateProcess(program, 9);
    WaitForSingleObject(program, 10000);
    printf("killed History.Dat.tmp=%d Queue.Dat.tmp=%d\n", Exists(folder, "History.Dat.tmp"),
           Exists(folder, "Queue.Dat.tmp"));
    CloseHandle(program);
    return 0;
}
