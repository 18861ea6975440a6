// The clipboard watcher: the main window's place in the clipboard viewer chain, the
// recognition of copied and typed addresses, and where recognised texts are handed on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace tw {


// Longest clipboard text looked at as an address, and the limit for logging clipboard texts.
constexpr size_t kMaxAddressLength = 512;
constexpr size_t kMaxLoggedClipboardText = 1024;

// A text that begins with http://, ftp://, news: or gopher:// (any letter case) and holds no
// carriage return.
bool IsAddress(std::string_view text);

// The address a copied or typed text stands for: the text without the blanks, tabs and line
// ends around it and without one enclosing pair of <>, "" or '' (as mail programs write
// links), when what is left is one line without blanks that IsAddress accepts; otherwise the
// empty text. A paragraph, several lines, or words around an address give nothing.
std::string RecognisedAddress(const std::string& text);

// The clipboard-change notice: passes it on along the chain, then acts on the clipboard.
intptr_t ClipboardChanged();
// The chain-change notice: keeps NextViewer right or passes the notice on.
intptr_t ClipboardChainChanged(WindowHandle removed, WindowHandle next);

}  // namespace tw
