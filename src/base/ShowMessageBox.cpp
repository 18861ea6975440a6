#include "base/ShowMessageBox.h"

#include "base/BaseState.h"
#include "platform/Platform.h"

namespace tw {

namespace {

unsigned IconOfKind(int kind) {
    switch (kind) {
        case 0:
            return kMbIconExclamation;
        case 1:
            return kMbIconStop;
        case 2:
            return kMbIconInformation;
        case 3:
            return kMbIconQuestion;
        default:
            return 0;
    }
}

}  // namespace

int ShowMessageBox(std::string_view text, int kind, unsigned buttons) {
    return platform().messageBox(std::string(text), ApplicationTitle, buttons + IconOfKind(kind));
}

}  // namespace tw
