#include "seat/UserSeat.h"

#include "platform/Platform.h"

namespace tw {

namespace {

class EmptySeat final : public UserSeat {
public:
    int ask(const std::string&, int, unsigned buttons) override {
        return buttons == kMbYesNo ? mrNo : mrOk;
    }
    void notice(const std::string&) override {}
    void progressStart(const std::string&) override {}
    void progressStep(int) override {}
    void progressEnd() override {}
    void refresh(SeatPage) override {}
};

EmptySeat emptySeat;
UserSeat* current = nullptr;

}  // namespace

int UserSeat::ask(const char* text, int kind, unsigned buttons) {
    return ask(std::string(text), kind, buttons);
}

void UserSeat::notice(const char* text) {
    notice(std::string(text));
}

UserSeat& seat() {
    return current ? *current : emptySeat;
}

UserSeat* setSeat(UserSeat* next) {
    UserSeat* previous = current;
    current = next;
    return previous;
}

}  // namespace tw
