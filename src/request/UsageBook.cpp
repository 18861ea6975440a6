#include "request/UsageBook.h"

#include <cstdlib>
#include <exception>
#include <vector>

#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "lists/ListsState.h"
#include "platform/DateTime.h"
#include "platform/Platform.h"
#include "platform/Profile.h"
#include "seat/UserSeat.h"

namespace tw {

namespace {

// [Usage] Noticed: "2027-01 80" once the 80 percent notice of January was shown, "2027-01 100"
// once the last one was; so a notice is not repeated at every request of the month.
constexpr const char* kNoticedKey = "Noticed";
constexpr const char* kNotWritten = "Usage.Dat not written: ";

[[gnu::noinline]] void NoticeWhenDue(std::uint64_t monthBytes) {
    const usage::UsageSettings settings = CurrentUsageSettings();
    // From nothing to the month's total: the highest mark reached.
    const usage::BudgetNotice reached = usage::NoticeDue(settings.budgetBytes(), 0, monthBytes);
    if (reached == usage::BudgetNotice::None) return;
    const int level = reached == usage::BudgetNotice::Reached ? 100 : 80;
    std::string mark = usage::MonthText(ThisMonth());
    mark += ' ';
    const std::string section = usage::kUsageSection;
    const std::string key = kNoticedKey;
    const std::string shown = profile().readString(baseState.app.SettingsFile, section, key, {});
    if (shown.compare(0, mark.size(), mark) == 0 && level <= std::atoi(shown.c_str() + mark.size()))
        return;
    mark += level == 100 ? "100" : "80";
    profile().writeString(baseState.app.SettingsFile, section, key, mark);
    const std::string text = usage::NoticeText(reached, settings, monthBytes);
    WriteLog(text);
    seat().trayNotice(text);
}

// A line of the log about Usage.Dat.
void LogUsage(const char* what, std::string_view detail) {
    std::string line = what;
    WriteLog(line += detail);
}

}  // namespace

std::string UsageFilePath() {
    return baseState.app.ProgramFolder + usage::kUsageFile;
}

usage::Month ThisMonth() {
    const DateTimeParts now = DecodeDateTime(platform().now());
    return {now.year, now.month};
}

usage::UsageSettings CurrentUsageSettings() {
    return usage::ReadUsageSettings(profile(), baseState.app.SettingsFile);
}

std::uint64_t MonthUsageBytes() {
    const usage::UsageFileContents contents = usage::LoadUsageFile(UsageFilePath());
    return contents.book.MonthTotal(ThisMonth()).total();
}

void BookLink(usage::Cause cause, const std::string& robot, std::uint64_t sent,
              std::uint64_t received) {
    if (sent == 0 && received == 0) return;
    try {
        std::vector<std::string> bad;
        std::string why;
        std::uint64_t before = 0;
        const bool booked = usage::BookUsage(UsageFilePath(), ThisMonth(), cause, robot, sent,
                                             received, &bad, &why, &before);
        for (const std::string& line : bad) LogUsage("Usage.Dat, a damaged line left out: ", line);
        if (!booked) {
            LogUsage(kNotWritten, why);
            return;
        }
        NoticeWhenDue(before + sent + received);
        seat().refresh(SeatPage::Usage);
    } catch (const std::exception& e) {
        LogUsage(kNotWritten, e.what());
    }
}

bool OverBudgetNow() {
    if (listsState.QueueByHand) return false;
    const usage::UsageSettings settings = CurrentUsageSettings();
    if (settings.monthlyMB == 0) return false;
    return usage::DecideSend(settings, MonthUsageBytes(), false) == usage::SendDecision::Queue;
}

}  // namespace tw
