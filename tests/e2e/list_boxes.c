/* Prints the items of every list box of a program's top-level windows, for the end-to-end
   tests that read the program's lists (history, replies) as the user sees them:

     list_boxes.exe TITLE

   For each top-level window whose title is TITLE, each list box among its child windows (in
   the order the window holds them, hidden pages too) gives a line "LISTBOX <control id>",
   then a line "ITEM <text>" per item, in the system's ANSI code page. Exits with 0, or 1 when
   no window has that title; 2 on bad usage. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static const char* wanted;
static int windows_found;

static BOOL CALLBACK print_list_box(HWND child, LPARAM unused) {
    char cls[64];
    LRESULT count, i;
    (void)unused;
    if (!GetClassNameA(child, cls, sizeof cls) || lstrcmpiA(cls, "ListBox") != 0) return TRUE;
    printf("LISTBOX %ld\n", (long)GetDlgCtrlID(child));
    count = SendMessageW(child, LB_GETCOUNT, 0, 0);
    for (i = 0; i < count; ++i) {
        /* Wide messages: across processes wine hands the text over in UTF-16 whatever the
           list box's own kind, so the buffer is sized for that. */
        LRESULT length = SendMessageW(child, LB_GETTEXTLEN, (WPARAM)i, 0);
        wchar_t* wide;
        char* text;
        int size;
        if (length == LB_ERR) continue;
        wide = (wchar_t*)calloc((size_t)length * 2 + 2, sizeof(wchar_t));
        if (!wide) return FALSE;
        SendMessageW(child, LB_GETTEXT, (WPARAM)i, (LPARAM)wide);
        size = WideCharToMultiByte(CP_ACP, 0, wide, -1, NULL, 0, NULL, NULL);
        text = (char*)calloc((size_t)size + 1, 1);
        if (text) {
            WideCharToMultiByte(CP_ACP, 0, wide, -1, text, size, NULL, NULL);
            printf("ITEM %s\n", text);
            free(text);
        }
        free(wide);
    }
    return TRUE;
}

static BOOL CALLBACK visit_window(HWND window, LPARAM unused) {
    char title[256];
    (void)unused;
    if (GetWindowTextA(window, title, sizeof title) && lstrcmpA(title, wanted) == 0) {
        ++windows_found;
        EnumChildWindows(window, print_list_box, 0);
    }
    return TRUE;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: list_boxes TITLE\n");
        return 2;
    }
    wanted = argv[1];
    EnumWindows(visit_window, 0);
    fflush(stdout);
    return windows_found ? 0 : 1;
}
