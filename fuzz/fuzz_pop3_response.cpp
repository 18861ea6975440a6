// Fuzzes the POP3 reader of replies: greetings, CAPA lists, sign-in answers, UIDL listings,
// heads from TOP, whole mails from RETR with their dot-stuffing, all as a server may say
// them; see support/FetchFuzz.h for the checks.
#include "support/FetchFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tw::fuzz::FuzzOneCheck(tw::mail::ReplySource::Pop3, data, size);
    return 0;
}
