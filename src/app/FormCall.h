#pragma once
// An event handler of the main window that calls one function with the window. All such
// handlers are of this one type, so they share one caller (a lambda each would bring a caller
// of its own), and an Event keeps the two pointers in place without allocating.
#include "util/SmallFunction.h"

namespace tw {

class TfrmProps;

struct FormCall {
    void (*fn)(TfrmProps&);
    TfrmProps* form;
    void operator()() const { fn(*form); }
};

// Sets `event` to make `call`: one call wherever a handler is set, instead of making and
// copying the handler at each such place.
void SetCall(SmallFunction<void()>& event, FormCall call) noexcept;

}  // namespace tw
