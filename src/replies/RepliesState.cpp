#include "replies/RepliesState.h"

namespace tw::replies {

RepliesState& Replies() {
    static RepliesState state;
    return state;
}

}  // namespace tw::replies
