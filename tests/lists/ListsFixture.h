// A main window with its lists and a stand-in for dispatch: each send is recorded, answered
// from a script (success when the script is empty), and a success adds its history entry as
// the mail-sent event does.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "app/props.h"
#include "lists/Lists.h"
#include "support/AppFixture.h"
#include "util/prgress.h"

namespace tw::test {

class ListsTest : public AppFixture {
protected:
    ListsTest() : savedHook_(SendRequestHook) {
        HotSearchPos = 0;
        // A legal chunk size, so a control refresh shows nothing of its own.
        form.refreshSuspended = true;
        form.medChunksize.setText("60");
        form.refreshSuspended = false;
        LastHistoryTime = 0;
        SendRequestHook = [this](TfrmProps& f, const std::string& address) {
            sent.push_back(address);
            sendingFlags.push_back(QueueSending);
            if (duringSend) duringSend(address);
            bool ok = true;
            if (!answers.empty()) {
                ok = answers.front();
                answers.pop_front();
            }
            if (ok) AddToHistory(f, "robot@example.org", address);
            return ok;
        };
        plat.duringModal = [this](Form& f) {
            if (auto* notice = dynamic_cast<TfrmProgress*>(&f)) {
                notices.push_back(notice->Label1.text());
            }
        };
    }
    ~ListsTest() override { SendRequestHook = savedHook_; }

    void Items(ListBox& list, std::vector<std::string> items) { list.setItems(std::move(items)); }

    TfrmProps form;
    // Answers of the next sends, in order (true: sent).
    std::deque<bool> answers;
    // Runs inside each send, before it answers, as other events may during a real one.
    std::function<void(const std::string&)> duringSend;
    std::vector<std::string> sent;
    std::vector<bool> sendingFlags;  // QueueSending at each send
    std::vector<std::string> notices;

private:
    SendRequestFn savedHook_;
};

}  // namespace tw::test
