// Reading and writing the list files.
#include "base/BaseState.h"
#include "base/Diagnostics.h"
#include "lists/ListFile.h"
#include "lists/Lists.h"
#include "lists/ListsState.h"
#include "platform/FileSystem.h"
#include "util/Text.h"

namespace tw {

namespace {

// The list file of this name in the program folder.
void FillList(EntryList& list, const char* name, bool* cut) {
    ListFileContents contents = ReadListFile(baseState.app.ProgramFolder + name);
    if (cut) *cut = contents.cutAtZeroByte;
    list.assign(std::move(contents.lines));
}

void SaveList(const EntryList& list, const char* name, bool& cut) {
    const std::string path = baseState.app.ProgramFolder + name;
    if (cut && fileExists(path)) {
        const std::string copy = KeepListFileCopy(path);
        WriteLog({name, " was read only up to a zero byte; the file as it was is kept as ",
                  std::string_view(copy).substr(baseState.app.ProgramFolder.size())});
        cut = false;
    }
    SaveListFile(path, list.entries());
}

}  // namespace

void LoadHistory() {
    FillList(listsState.History, "History.Dat", &listsState.HistoryCut);
}

void LoadQueue() {
    FillList(listsState.Queue, "Queue.Dat", &listsState.QueueCut);
}

void LoadHotList() {
    FillList(listsState.HotList, "HotList.Dat", nullptr);
    // The user's own entries follow the shipped catalogue; an update file replaces only
    // HotList.Dat, so they stay.
    for (std::string& entry : ReadListFile(baseState.app.ProgramFolder + kOwnHotListFile).lines)
        if (!entry.empty()) listsState.HotList.append(std::move(entry));
}

bool KeepInHotList(const std::string& title, const std::string& address) {
    const std::string entry = Concat({title, " -> ", address});
    if (listsState.HotList.find(entry) >= 0) return false;
    const std::string path = baseState.app.ProgramFolder + kOwnHotListFile;
    std::vector<std::string> own = ReadListFile(path).lines;
    own.push_back(entry);
    SaveListFile(path, own);
    listsState.HotList.append(entry);
    return true;
}

void SaveHistory() {
    listsState.History.cutTo(HistoryLimit);
    SaveList(listsState.History, "History.Dat", listsState.HistoryCut);
}

void SaveQueue() {
    SaveList(listsState.Queue, "Queue.Dat", listsState.QueueCut);
}

}  // namespace tw
