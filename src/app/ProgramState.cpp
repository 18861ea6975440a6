#include "app/ProgramState.h"

namespace tw {

ProgramState state;

}  // namespace tw
