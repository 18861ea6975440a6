#include "app/RepliesPage.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/FormCall.h"
#include "app/Globals.h"
#include "app/ListPages.h"
#include "app/ReplySettings.h"
#include "app/SendingPages.h"
#include "app/UsageBooking.h"
#include "app/props.h"
#include "base/Diagnostics.h"
#include "lists/Lists.h"
#include "mail/MailHead.h"
#include "platform/Connection.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include "replies/RepliesState.h"
#include "request/Admission.h"
#include "request/Dispatch.h"
#include "servers/ServerDefinitions.h"
#include "util/Error.h"
#include "util/NumberText.h"
#include "util/ScopeFlag.h"
#include "util/SecureWipe.h"
#include "util/Text.h"
#include "weather/WeatherForm.h"
#include "weather/WeatherReplies.h"

namespace tw {

namespace {

using replies::ReplyRecord;

// The program folder's separator (it is kept with one at its end).
const char* Separator() {
    return !state.app.ProgramFolder.empty() && state.app.ProgramFolder.back() == '/' ? "/" : "\\";
}

std::string RepliesFile() {
    return Concat({state.app.ProgramFolder, "Replies.Dat"});
}

// A folder of the program's folder, with its separator.
std::string ProgramSubfolder(std::string_view name) {
    return Concat({state.app.ProgramFolder, name, Separator()});
}

// A folder inside "replies", with its separator.
std::string RepliesSubfolder(std::string_view name) {
    return Concat({state.app.ProgramFolder, "replies", Separator(), name, Separator()});
}

// The name of a file without its folder.
std::string_view FileName(std::string_view path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string_view::npos ? path : path.substr(at + 1);
}

// The robot's column is narrow: a long sender's address is cut with "...". The column's text
// is the first view followed by the second.
struct RobotColumn {
    std::string_view head, tail;
    RobotColumn(const std::string& title, const std::string& address) {
        head = title.empty() ? address : title;
        if (head.size() > 22) {
            head = head.substr(0, 19);
            tail = "...";
        }
    }
};

std::string FolderOf(const std::string& path) {
    const size_t at = path.find_last_of("\\/");
    return at == std::string::npos ? path : path.substr(0, at);
}

// A number followed by its unit.
std::string WithUnit(std::uint64_t value, const char* unit) {
    std::string text = std::to_string(value);
    text += unit;
    return text;
}

std::string SizeText(std::uint64_t bytes) {
    if (bytes < 1024) return WithUnit(bytes, " B");
    if (bytes < 1024 * 1024) return WithUnit((bytes + 512) / 1024, " KB");
    return WithUnit((bytes + 512 * 1024) / (1024 * 1024), " MB");
}

// The list shows the waiting replies first, then the records.
int SelectedRecordIndex(TfrmProps& form) {
    const int i = form.lstReplies.itemIndex() - static_cast<int>(state.replies.waiting.size());
    return i >= 0 && static_cast<size_t>(i) < state.replies.records.size() ? i : -1;
}

ReplyRecord* Selected(TfrmProps& form) {
    const int i = SelectedRecordIndex(form);
    return i >= 0 ? &state.replies.records[static_cast<size_t>(i)] : nullptr;
}

const mail::WaitingReply* SelectedWaiting(TfrmProps& form) {
    const int i = form.lstReplies.itemIndex();
    const auto& waiting = state.replies.waiting;
    return i >= 0 && static_cast<size_t>(i) < waiting.size() ? &waiting[static_cast<size_t>(i)]
                                                             : nullptr;
}

mail::FetchedKeys FetchedRecord() {
    return mail::FetchedKeys(Concat({RepliesFolder(), "Fetched.Dat"}));
}

// The waiting replies as Waiting.Dat holds them now; kept as they were when it cannot be read.
void LoadWaiting() {
    const mail::FetchedKeys fetched = FetchedRecord();
    if (!fetched.unreadable().empty()) {
        WriteLog(fetched.unreadable());
        return;
    }
    state.replies.waiting = fetched.waiting();
}

void SetStatus(TfrmProps& form, std::string_view text) {
    state.replies.lastStatus = text;
    form.lblRepliesStatus.setText(state.replies.lastStatus);
}

// Why something could not be done, in the log and on the page; false.
bool Refuse(TfrmProps& form, const char* why) {
    WriteLog(why);
    SetStatus(form, why);
    return false;
}

// What a double click opens: a GRIB file (in the user's GRIB viewer), else the page, else its
// HTML part, else the mail itself.
std::string OpenTarget(const ReplyRecord& r) {
    for (const std::string& f : r.files)
        if (weather::IsGribFileName(f)) return f;
    const std::string& name = !r.page.empty() ? r.page : !r.html.empty() ? r.html : r.mail;
    if (!name.empty()) return RepliesFolder() + name;
    return r.files.empty() ? std::string() : r.files.front();
}

void Open(TfrmProps& form, const std::string& path) {
    if (path.empty()) return;
    std::string why;
    if (!platform().openInShell(path, why)) {
        WriteLog(Concat({"Cannot open a reply: ", why}));
        SetStatus(form, why);
    }
}

// "YYYY-MM-DD HHMM": sorts by time, and holds nothing a file name may not.
std::string Stamp(double when) {
    const DateTimeParts t = DecodeDateTime(when);
    std::string stamp = PaddedDecimal(t.year, 4);
    const struct {
        const char* before;
        int value;
    } parts[] = {{"-", t.month}, {"-", t.day}, {" ", t.hour}, {"", t.minute}};
    for (const auto& p : parts) {
        stamp += p.before;
        stamp += PaddedDecimal(p.value, 2);
    }
    return stamp;
}

// A date and time in the user's short date and long time formats.
std::string LocalDateTime(double when) {
    return Concat({platform().formatShortDate(when), " ", platform().formatLongTime(when)});
}

}  // namespace

std::string ReplyDate(const std::string& dateField) {
    const std::optional<double> utc = mail::ParseMailDate(dateField);
    if (!utc) return {};
    return LocalDateTime(*utc + platform().utcOffsetMinutes() / 1440.0);
}

ReplyNoticeText ReplyNotice(const std::string& notice) {
    // A balloon's title holds 63 characters, and its text wraps only at blanks: an address
    // longer than a line loses its middle rather than its end.
    constexpr size_t kTitle = 63, kWord = 44;
    ReplyNoticeText shown;
    const std::string_view all(notice);
    const size_t colon = all.find(": ");
    const std::string_view title =
        colon == std::string_view::npos ? std::string_view("Tarnwick") : all.substr(0, colon);
    if (title.size() > kTitle)
        shown.title = Concat({title.substr(0, kTitle - 3), "..."});
    else
        shown.title = title;
    const std::string_view what = colon == std::string_view::npos ? all : all.substr(colon + 2);
    size_t start = 0;
    while (start <= what.size()) {
        size_t end = what.find(' ', start);
        if (end == std::string_view::npos) end = what.size();
        const std::string_view word = what.substr(start, end - start);
        if (start != 0) shown.text += ' ';
        if (word.size() > kWord) {
            shown.text += word.substr(0, kWord / 2 - 2);
            shown.text += "...";
            shown.text += word.substr(word.size() - (kWord / 2 - 1));
        } else {
            shown.text += word;
        }
        start = end + 1;
    }
    return shown;
}

std::string RepliesFolder() {
    return ProgramSubfolder("replies");
}

std::string ProgressSize(std::uint64_t bytes) {
    if (bytes < 1024 * 1024) return WithUnit((bytes + 512) / 1024, " KB");
    const std::uint64_t tenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
    std::string text = std::to_string(tenths / 10);
    text += '.';
    text += static_cast<char>('0' + tenths % 10);
    text += " MB";
    return text;
}

std::string ProgressText(const mail::FetchProgress& p) {
    std::string text = Concat({"Fetching reply ", std::to_string(p.reply), " of ",
                               std::to_string(std::max(p.reply, p.replies)), ": "});
    text += ProgressSize(p.bytes);
    if (p.size > 0) {
        text += " of ";
        text += ProgressSize(p.size);
    }
    return text;
}

std::string WaitingListLine(const mail::WaitingReply& w, const std::string& robotTitle) {
    const RobotColumn robot(robotTitle, w.from);
    const char* what = w.action == mail::WaitingAction::Fetch    ? "to fetch: "
                       : w.action == mail::WaitingAction::Delete ? "to delete: "
                                                                 : "waiting: ";
    const char* hint = w.action == mail::WaitingAction::Fetch ? "Fetched with the next check"
                       : w.action == mail::WaitingAction::Delete
                           ? "Deleted from the server with the next check"
                           : "Not fetched: double click to fetch, right click to delete it";
    return Concat({w.when, "\t", robot.head, robot.tail, "\t",
                   w.subject.empty() ? std::string_view("(not fetched)") : w.subject, "\t", what,
                   ProgressSize(w.size), "\t", hint});
}

std::string ReplyListLine(const ReplyRecord& r, const std::string& robotTitle) {
    const RobotColumn robot(robotTitle, r.robot);
    std::string files;
    for (const std::string& f : r.files) {
        if (!files.empty()) files += ", ";
        files += FileName(f);
        if (weather::IsGribFileName(f)) {
            files += " (";
            files += SizeText(fileSize(f));
            files += ')';
        }
    }
    if (!r.note.empty()) {
        if (!files.empty()) files += " - ";
        files += r.note;
    }
    // A piece of a split file answers no request of its own: it says what it is.
    const std::string weatherLine = weather::WeatherLineOf(r.request);
    const std::string_view request = !weatherLine.empty() ? std::string_view(weatherLine)
                                     : !r.request.empty() ? std::string_view(r.request)
                                     : !r.piece.empty()   ? std::string_view(r.piece)
                                                          : std::string_view("(unmatched)");
    return Concat(
        {r.when, "\t", robot.head, robot.tail, "\t", request, "\t", SizeText(r.size), "\t", files});
}

replies::ReplyCheckSteps RealReplySteps(TfrmProps& form, const mail::FetchSettings& settings) {
    // The fetch is the mailbox's or the folder's; the reader's steps keep their defaults.
    return {.fetch = [&form, settings](const auto& onReply) {
        std::string password;
        const bool mailbox = settings.source == mail::ReplySource::Imap ||
                             settings.source == mail::ReplySource::Pop3;
        // What the source needs and "My Details" does not give.
        const char* missing = nullptr;
        if (mailbox && settings.host.empty())
            missing = "No mailbox server is set on \"My Details\"";
        else if (mailbox && settings.user.empty())
            missing = "No mailbox user is set on \"My Details\"";
        else if (settings.source == mail::ReplySource::Folder && settings.folder.empty())
            missing = "No folder of mail files is set on \"My Details\"";
        if (missing) throw Error(missing);
        if (mailbox) {
            std::optional<std::string> stored = ReplyPassword(form);
            if (!stored || stored->empty()) {
                SecureWipe(stored);
                throw Error(Concat({"No password is stored for ", settings.user, " at ",
                                    settings.host, "; type it on \"My Details\""}));
            }
            password = *stored;
            SecureWipe(stored);
        }
        mail::FetchedKeys fetched(Concat({RepliesFolder(), "Fetched.Dat"}));
        try {
            const int n = mail::FetchReplies(platform(), settings, password, fetched,
                                             RepliesSubfolder("incoming"), onReply,
                                             [](const std::string& line) {
                                                 WriteLog(Concat({"Replies: ", line}));
                                             });
            SecureWipe(password);
            return n;
        } catch (...) {
            SecureWipe(password);
            throw;
        }
    }};
}

void SetUpRepliesPage(TfrmProps& form) {
    form.tbsReplies.helpContext = 4005;
    form.lstReplies.setHint("Double click a reply to open it; right click for more");
    form.btnCheckNow.setHint("Fetch the robots' replies now");
    form.mnuReplies.items = {&form.mnuOpenReply,    &form.mnuOpenReplyFolder,
                             &form.mnuDeleteReply,  &form.mnuRequestReplyAgain,
                             &form.mnuFetchWaiting, &form.mnuDeleteFromServer};
    // The popup menu's commands.
    static constexpr struct {
        MenuItem TfrmProps::*item;
        void (*click)(TfrmProps&);
    } kCommands[] = {
        {&TfrmProps::mnuOpenReply, mnuOpenReplyClick},
        {&TfrmProps::mnuOpenReplyFolder, mnuOpenReplyFolderClick},
        {&TfrmProps::mnuDeleteReply, mnuDeleteReplyClick},
        {&TfrmProps::mnuRequestReplyAgain, mnuRequestReplyAgainClick},
        {&TfrmProps::mnuFetchWaiting, mnuFetchWaitingClick},
        {&TfrmProps::mnuDeleteFromServer, mnuDeleteFromServerClick},
    };
    for (const auto& c : kCommands) SetCall((form.*c.item).onClick, {c.click, &form});
    form.btnStopCheck.setHint("End the check now; the replies fetched whole are kept");
    form.btnStopCheck.setVisible(false);
    SetCall(form.btnStopCheck.onClick, {btnStopCheckClick, &form});
    form.lstReplies.onContextPopup = [&form](int index) {
        ListMouseDown(form, form.lstReplies, index);
        const ReplyRecord* r = Selected(form);
        const mail::WaitingReply* w = SelectedWaiting(form);
        form.mnuOpenReply.enabled = r != nullptr;
        form.mnuOpenReplyFolder.enabled = r != nullptr;
        form.mnuDeleteReply.enabled = r != nullptr;
        form.mnuRequestReplyAgain.enabled = r && !r->request.empty();
        // A running check writes Waiting.Dat itself: the choice waits for its end.
        const bool idle = !state.replies.checking;
        form.mnuFetchWaiting.enabled = idle && w && w->action != mail::WaitingAction::Fetch;
        form.mnuDeleteFromServer.enabled = idle && w && w->action != mail::WaitingAction::Delete;
    };
    // A waiting reply is fetched, any other opened.
    SetCall(form.lstReplies.onDblClick, {[](TfrmProps& f) {
                                             if (SelectedWaiting(f))
                                                 mnuFetchWaitingClick(f);
                                             else
                                                 mnuOpenReplyClick(f);
                                         },
                                         &form});
    SetCall(form.btnCheckNow.onClick, {btnCheckNowClick, &form});
    form.lstHistory.tabStops = {kHistoryMarkColumn};
    // History.Dat keeps its lines as they are; the mark is only shown.
    form.lstHistory.displayText = [](int, const std::string& entry) {
        // A weather request shows as its command line, not as the mail form that carries it.
        const size_t via = entry.find(" via ");
        const std::string line = weather::WeatherLineOf(entry.substr(0, via));
        const std::string shown =
            line.empty() || via == std::string::npos ? entry : line + entry.substr(via);
        // In a column of its own at the right: a long entry is cut before it, never it.
        return replies::IsAnswered(entry, state.replies.records) ? shown + "\t(answered)" : shown;
    };
}

void LoadReplies(TfrmProps& form) {
    try {
        replies::RepliesFileContents contents = replies::LoadRepliesFile(RepliesFile());
        for (const std::string& bad : contents.badLines) {
            WriteLog(Concat({"Replies.Dat, not a reply, left out: ", bad}));
        }
        state.replies.records = std::move(contents.records);
        state.replies.loaded = true;
        state.replies.loadError.clear();
        LoadWaiting();
    } catch (const std::exception& e) {
        // The file stays as it is: nothing is written back over it while it cannot be read.
        state.replies.loaded = false;
        state.replies.loadError = e.what();
        Refuse(form, e.what());
    }
    ShowReplies(form);
}

void ShowReplies(TfrmProps& form) {
    // The replies may have changed: the queue's estimates are worked out anew.
    ForgetReplyEstimates();
    const auto robots = RobotReplyAddresses();
    // The robots' short names, looked up where they are kept.
    const std::string none;
    auto titleOf = [&robots, &none](const std::string& robot) -> const std::string& {
        for (const auto& r : robots) {
            if (r.robot == robot) return r.title;
        }
        return none;
    };
    std::vector<std::string> lines;
    for (const mail::WaitingReply& w : state.replies.waiting) {
        const std::string* title = &none;
        for (const auto& r : robots)
            for (const auto& from : r.replyFrom)
                if (title->empty() && LowerAscii(from) == w.from) title = &r.title;
        lines.push_back(WaitingListLine(w, *title));
    }
    for (const ReplyRecord& r : state.replies.records) {
        lines.push_back(ReplyListLine(r, titleOf(r.robot)));
    }
    const int selected = form.lstReplies.itemIndex();
    form.lstReplies.setItems(std::move(lines));
    if (selected >= 0 && selected < form.lstReplies.count()) form.lstReplies.setItemIndex(selected);
    form.lstHistory.refreshDisplay();
}

void CheckForReplies(TfrmProps& form) {
    auto& rs = state.replies;
    if (rs.checking) return;  // one at a time
    if (RepliesOff(form)) {
        SetStatus(form, "Replies are not fetched: choose where they come from on \"My Details\"");
        return;
    }
    if (state.request.SendingBusy) {
        // One connection at a time: the check waits for the send.
        rs.nextCheck = 0;
        SetStatus(form, "The check for replies waits until the request being sent is out");
        return;
    }
    if (!rs.loaded) {
        // Until the program starts again: a new reply would be written over the old list.
        rs.nextCheck = -1;
        SetStatus(form, Concat({"No replies are fetched while Replies.Dat cannot be read: ",
                                rs.loadError}));
        return;
    }
    ScopeFlag checking(rs.checking);
    // Requests copied meanwhile are held and go out after the check.
    ScopeFlag busy(state.request.SendingBusy);
    rs.stopAsked = false;
    rs.progress.clear();
    form.btnCheckNow.setVisible(false);
    form.btnStopCheck.setEnabled(true);
    form.btnStopCheck.setVisible(true);
    SetStatus(form, "Checking for replies...");
    WriteLog("Checking for replies");

    // The fetch and the reading of the replies; what they need ends with them.
    double now = 0;
    const replies::ReplyCheckResult result = [&form, &rs, &now] {
        mail::FetchSettings fetch = FetchSettingsOf(form);
        now = platform().now();
        // Each part made in its place.
        const replies::ReplyCheckSettings settings{
            {RepliesFolder(), RepliesSubfolder("parts"), ProgramSubfolder("downloads"), {}},
            RepliesFile(),
            RepliesSubfolder("incoming"),
            ReplyPartsDays(),
            state.lists.History.entries(),
            RobotReplyAddresses(),
            LocalDateTime(now),
            Stamp(now),
            fetch.maxFilesPerReply,
            ReplyDate};

        // The fetcher says how far it is a few times a second at most: the page and the tray
        // icon's tip show it, each only when its text changed.
        fetch.progress = [&form](const mail::FetchProgress& p) {
            const std::string text = ProgressText(p);
            if (text == state.replies.progress) return;
            state.replies.progress = text;
            SetStatus(form, text);
            form.TaskIcon1.setPicture(form.TaskIcon1.picture(), ReplyProgressTip(text));
        };
        fetch.stopAsked = [] { return state.replies.stopAsked; };
        for (const auto& robot : settings.robots) {
            fetch.fromAddresses.insert(fetch.fromAddresses.end(), robot.replyFrom.begin(),
                                       robot.replyFrom.end());
        }
        // What the mailbox connections carry: each reply's mail booked to its robot, the rest to
        // the check.
        const auto link = std::make_shared<LinkCounter>();
        fetch.counter = link;
        const replies::ReplyCheckSteps steps = state.replies.ReplyStepsHook(form, fetch);
        replies::ReplyCheckResult checked = replies::RunReplyCheck(
            settings, steps, rs.records, [](const std::string& line) { WriteLog(line); });
        BookReplyCheck(checked.added,
                       fetch.source == mail::ReplySource::Folder ? nullptr : link.get());
        return checked;
    }();
    try {
        if (form.weatherPage.RepliesArrived(rs.records, result.added.size()))
            replies::SaveRepliesFile(RepliesFile(), rs.records);
    } catch (const std::exception& e) {
        WriteLog(Concat({"Replies.Dat not written: ", e.what()}));
    }

    rs.progress.clear();
    form.ShowEnabledState();  // the tip as it was
    LoadWaiting();
    ShowReplies(form);
    for (const std::string& notice : result.notices) {
        const ReplyNoticeText shown = ReplyNotice(notice);
        form.TaskIcon1.showNotice(shown.title, shown.text);
    }

    std::string status;
    const std::string count = std::to_string(result.added.size());
    const char* const replies = result.added.size() == 1 ? " new reply" : " new replies";
    if (!result.failure.empty()) {
        status = Concat({"Checking for replies failed: ", result.failure});
    } else if (result.stopped) {
        status = Concat({"Stopped at ", platform().formatLongTime(platform().now()), ": ", count,
                         replies, " kept; a reply cut short comes again with the next check"});
    } else {
        status = Concat({result.added.empty() ? std::string_view("No new replies")
                                              : std::string_view(Concat({count, replies})),
                         " (checked at ", platform().formatLongTime(now), ")"});
        WriteLog(Concat({"Checked for replies: ", count, " new"}));
    }
    const auto waitingNow = std::count_if(rs.waiting.begin(), rs.waiting.end(), [](const auto& w) {
        return w.action == mail::WaitingAction::Wait;
    });
    if (waitingNow > 0) {
        status += "\r\n";
        status += std::to_string(waitingNow);
        status += waitingNow == 1 ? " large reply waits" : " large replies wait";
        status += " on the server: double click to fetch";
    }
    for (const std::string& s : result.stale) {
        status += "\r\nStill incomplete: ";
        status += s;
    }
    SetStatus(form, status);
    form.btnStopCheck.setVisible(false);
    form.btnCheckNow.setVisible(true);
    form.btnCheckNow.setEnabled(true);

    const int interval = ReplyIntervalMinutes(form);
    rs.nextCheck = interval > 0 ? now + interval / 1440.0 : -1;
}

void RepliesTimerTick(TfrmProps& form) {
    auto& rs = state.replies;
    if (rs.checking || state.request.SendingBusy) return;
    if (RepliesOff(form)) return;
    if (ReplyIntervalMinutes(form) <= 0) return;  // only by hand
    // Due: soon after start-up (nextCheck 0) and then every Interval minutes.
    if (rs.nextCheck < 0 || (rs.nextCheck > 0 && platform().now() < rs.nextCheck)) return;
    CheckForReplies(form);
    AdmitHeldAddress(form);
}

void RepliesSettingsSaved(TfrmProps&) {
    state.replies.nextCheck = 0;
}

void btnCheckNowClick(TfrmProps& form) {
    // The check must have returned before AdmitHeldAddress is called, since SendingBusy is set for
    // the length of the check and requests copied meanwhile are held.
    CheckForReplies(form);
    AdmitHeldAddress(form);
}

void mnuOpenReplyClick(TfrmProps& form) {
    if (const ReplyRecord* r = Selected(form)) Open(form, OpenTarget(*r));
}

void mnuOpenReplyFolderClick(TfrmProps& form) {
    const ReplyRecord* r = Selected(form);
    if (!r) return;
    // The files' folder when the reply brought files, else the page's.
    Open(form, r->files.empty() ? Concat({state.app.ProgramFolder, "replies"})
                                : FolderOf(r->files.front()));
}

void mnuDeleteReplyClick(TfrmProps& form) {
    const int i = SelectedRecordIndex(form);
    ReplyRecord* r = Selected(form);
    if (!r) return;
    // The local copy only: the page, its HTML part and the mail. Files it brought stay in
    // downloads, where the user may have put them to use.
    // Taken out of the list for the save, and put back where it was when the save fails.
    auto& records = state.replies.records;
    const ReplyRecord removed = std::move(*r);
    records.erase(records.begin() + i);
    try {
        replies::SaveRepliesFile(RepliesFile(), records);
    } catch (const std::exception& e) {
        records.insert(records.begin() + i, removed);
        Refuse(form, e.what());
        return;
    }
    for (const std::string* name : {&removed.page, &removed.html, &removed.mail}) {
        if (!name->empty()) deleteFile(Concat({RepliesFolder(), *name}));
    }
    ShowReplies(form);
}

void mnuRequestReplyAgainClick(TfrmProps& form) {
    const ReplyRecord* r = Selected(form);
    if (!r || r->request.empty()) return;
    const std::string address = r->request;
    const SendOutcome outcome = state.windows.SendRequestHook(form, address);
    if (outcome == SendOutcome::MayPass || outcome == SendOutcome::RefusedForGood)
        AddToQueue(state.lists.Queue, address, form.chkNever.checked());
}

}  // namespace tw

namespace tw {

std::string ReplyProgressTip(const std::string& progress) {
    // A tray tip holds 127 characters.
    std::string tip = Concat({"Tarnwick: ", progress});
    if (tip.size() > 127) tip.replace(124, std::string::npos, "...");
    return tip;
}

void btnStopCheckClick(TfrmProps& form) {
    if (!state.replies.checking) return;
    state.replies.stopAsked = true;
    form.btnStopCheck.setEnabled(false);
    SetStatus(form, "Stopping the check for replies...");
    WriteLog("Stop asked for the check for replies");
}

namespace {

// Gives the waiting reply `key` the action and writes Waiting.Dat; false (said on the page)
// when it cannot be written or no longer waits.
bool SetWaitingAction(TfrmProps& form, const std::string& key, mail::WaitingAction action) {
    if (state.replies.checking) {
        SetStatus(form, "A check for replies runs: choose again once it has ended");
        return false;
    }
    try {
        mail::FetchedKeys fetched = FetchedRecord();
        if (!fetched.unreadable().empty()) return Refuse(form, fetched.unreadable().c_str());
        const mail::WaitingReply* w = fetched.waitingOf(key);
        if (!w) {
            LoadWaiting();
            ShowReplies(form);
            return false;
        }
        mail::WaitingReply changed = *w;
        changed.action = action;
        fetched.setWaiting(changed);
        state.replies.waiting = fetched.waiting();
    } catch (const std::exception& e) {
        return Refuse(form, e.what());
    }
    ShowReplies(form);
    return true;
}

}  // namespace

void mnuFetchWaitingClick(TfrmProps& form) {
    const mail::WaitingReply* w = SelectedWaiting(form);
    if (!w) return;
    const std::string key = w->key;
    WriteLog(Concat({"Fetch asked for the waiting reply ", key}));
    if (!SetWaitingAction(form, key, mail::WaitingAction::Fetch)) return;
    // Now, unless a check runs (then with the next one).
    if (!state.replies.checking) btnCheckNowClick(form);
}

void mnuDeleteFromServerClick(TfrmProps& form) {
    const mail::WaitingReply* w = SelectedWaiting(form);
    if (!w) return;
    if (state.replies.checking) {
        SetStatus(form, "A check for replies runs: choose again once it has ended");
        return;
    }
    const std::string key = w->key;
    const bool named = !w->subject.empty();
    const std::string question =
        Concat({named ? "\"" : "", named ? std::string_view(w->subject) : "The reply",
                named ? "\"" : "", " (", ProgressSize(w->size),
                ") is deleted from the server with the next check, without being fetched. "
                "Delete it?"});
    if (platform().messageDlg(question, MsgDlgType::Confirmation, mbYes | mbNo, 0) != mrYes) return;
    WriteLog(Concat({"Delete from the server asked for the waiting reply ", key}));
    SetWaitingAction(form, key, mail::WaitingAction::Delete);
}

}  // namespace tw
