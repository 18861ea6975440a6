/* Puts the bytes of a file on the Windows clipboard as CF_TEXT, exactly as they are, for the
   end-to-end tests: text set through the X selection reaches a wine program with its LF line
   ends turned into CR LF, as a mail program on Windows would not always do.

     set_clipboard_text.exe FILE

   Prints "set" and exits with 0, or exits with 2 when the file cannot be read or the
   clipboard cannot be taken within 10 seconds. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    FILE* in;
    long size;
    HGLOBAL memory;
    char* bytes;
    int tries;
    HWND owner;
    if (argc != 2) return 2;
    in = fopen(argv[1], "rb");
    if (!in) return 2;
    fseek(in, 0, SEEK_END);
    size = ftell(in);
    fseek(in, 0, SEEK_SET);
    memory = GlobalAlloc(GMEM_MOVEABLE, (SIZE_T)size + 1);
    if (!memory) return 2;
    bytes = (char*)GlobalLock(memory);
    if (fread(bytes, 1, (size_t)size, in) != (size_t)size) return 2;
    bytes[size] = '\0';
    GlobalUnlock(memory);
    fclose(in);
    /* The clipboard needs an owner window for SetClipboardData to take the data. */
    owner = CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    /* Another program may hold the clipboard for a moment. */
    for (tries = 0; !OpenClipboard(owner); ++tries) {
        if (tries == 200) return 2;
        Sleep(50);
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_TEXT, memory)) {
        CloseClipboard();
        return 2;
    }
    CloseClipboard();
    printf("set\n");
    fflush(stdout);
    return 0;
}
