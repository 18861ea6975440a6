#include "app/FormCall.h"

namespace tw {

[[gnu::noinline]] void SetCall(SmallFunction<void()>& event, FormCall call) noexcept {
    event = call;
}

}  // namespace tw
