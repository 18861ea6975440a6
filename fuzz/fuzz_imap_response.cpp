// Fuzzes the IMAP reader of replies: greetings, capability lists, sign-in answers, SELECT's
// codes, SEARCH results, FETCH responses with nested lists and literals, continuation
// requests, BYE, all as a server may say them; see support/FetchFuzz.h for the checks.
#include "support/FetchFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tw::fuzz::FuzzOneCheck(tw::mail::ReplySource::Imap, data, size);
    return 0;
}
