/* Stores a password in the Windows Credential Manager as `cmdkey /generic:` does, for the
   end-to-end tests of the sign-ins of fetching replies:

     store_credential.exe SERVICE HOST USER PASSWORD

   writes the generic credential "Tarnwick:SERVICE:HOST" (SERVICE is SMTP, IMAP or POP3) with
   the user name and the password as UTF-16LE. Prints "OK" and exits with 0, or prints
   "ERROR: " and the error number and exits with 1; 2 on bad usage. */
#include <windows.h>
#include <wincred.h>
#include <stdio.h>
#include <string.h>

static wchar_t* widen(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    wchar_t* wide = (wchar_t*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)n * sizeof(wchar_t));
    if (wide) MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n);
    return wide;
}

int main(int argc, char** argv) {
    char target[1024];
    wchar_t* wtarget;
    wchar_t* wuser;
    wchar_t* wpass;
    CREDENTIALW cred;
    if (argc != 5) {
        fprintf(stderr, "usage: store_credential SERVICE HOST USER PASSWORD\n");
        return 2;
    }
    if (strlen(argv[1]) + strlen(argv[2]) + 11 > sizeof target) return 2;
    sprintf(target, "Tarnwick:%s:%s", argv[1], argv[2]);
    wtarget = widen(target);
    wuser = widen(argv[3]);
    wpass = widen(argv[4]);
    if (!wtarget || !wuser || !wpass) return 2;
    memset(&cred, 0, sizeof cred);
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = wtarget;
    cred.UserName = wuser;
    cred.CredentialBlobSize = (DWORD)(wcslen(wpass) * sizeof(wchar_t));
    cred.CredentialBlob = (BYTE*)wpass;
    cred.Persist = CRED_PERSIST_ENTERPRISE;
    if (!CredWriteW(&cred, 0)) {
        printf("ERROR: CredWriteW failed (%lu)\n", GetLastError());
        return 1;
    }
    printf("OK\n");
    return 0;
}
