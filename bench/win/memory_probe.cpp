// Prints the memory figures of running processes, found by executable name:
//   bench_memory_probe NAME...
// one line per process: "NAME PID PRIVATE_USAGE WORKING_SET PEAK_WORKING_SET COMMITTED_PRIVATE":
// the first three from GetProcessMemoryInfo (PROCESS_MEMORY_COUNTERS_EX), the last the sum of
// the committed private regions that VirtualQueryEx finds in the process's address space (what
// Windows counts as private bytes; wine's PrivateUsage for another process is only its swap).
// Exit code 1 when a name has no process.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

bool SameName(const char* a, const char* b) {
    return lstrcmpiA(a, b) == 0;
}

unsigned long long CommittedPrivate(HANDLE process) {
    unsigned long long total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (char* at = nullptr;
         VirtualQueryEx(process, at, &region, sizeof region) == sizeof region;
         at = static_cast<char*>(region.BaseAddress) + region.RegionSize) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        if (region.RegionSize == 0) break;
    }
    return total;
}

bool Report(const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (!SameName(entry.szExeFile, name)) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                     entry.th32ProcessID);
        if (!process) continue;
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof counters;
        if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters)) {
            std::printf("%s %lu %llu %llu %llu %llu\n", name, entry.th32ProcessID,
                        static_cast<unsigned long long>(counters.PrivateUsage),
                        static_cast<unsigned long long>(counters.WorkingSetSize),
                        static_cast<unsigned long long>(counters.PeakWorkingSetSize),
                        CommittedPrivate(process));
            found = true;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    int missing = 0;
    for (int i = 1; i < argc; ++i) {
        if (!Report(argv[i])) {
            std::printf("%s none\n", argv[i]);
            ++missing;
        }
    }
    std::fflush(stdout);
    return missing ? 1 : 0;
}
