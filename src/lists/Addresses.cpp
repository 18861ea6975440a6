#include "lists/Addresses.h"

#include <algorithm>
#include <cctype>

#include "base/fileutil.h"
#include "platform/Platform.h"
#include "seat/UserSeat.h"
#include "util/FirstWord.h"
#include "util/Text.h"

namespace tw {

namespace {

}  // namespace

std::string NormaliseAddress(const std::string& address) {
    if (address.find("mailserver:") != std::string::npos) return address;
    const std::string lower = LowerAscii(address);
    // Web addresses, http or https: an address that carries another one requests that one.
    const bool secure = lower.rfind("https://", 0) == 0;
    if (!secure && lower.rfind("http://", 0) != 0) return address;
    if (size_t ftp = lower.find("ftp://"); ftp != std::string::npos) return address.substr(ftp);
    if (size_t inner = std::min(lower.find("http://", 1), lower.find("https://", 1));
        inner != std::string::npos)
        return address.substr(inner);
    if (size_t hash = address.find('#'); hash != std::string::npos) return address.substr(0, hash);
    return address;
}

bool IsDuplicate(const std::string& address, const std::vector<std::string>& entries,
                 ListKind kind) {
    const bool found = std::any_of(entries.begin(), entries.end(), [&](const std::string& e) {
        const std::string_view request = kind == ListKind::History ? FirstWord(e) : e;
        return EqualNoCase(request, address);
    });
    if (!found) return false;
    platform().beep();
    seat().notice("Duplicate Request");
    return true;
}

}  // namespace tw
