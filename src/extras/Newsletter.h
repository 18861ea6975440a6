// The one-time newsletter question at start-up.
#pragma once

namespace tw {

// Asks whether the user wants the newsletter, only while that was never asked, and writes
// the answer (the newsletter state) to the settings file.
void AskNewsletter();

}  // namespace tw
