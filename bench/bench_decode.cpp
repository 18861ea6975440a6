// Prints how fast the UUDecoder joins, cleans and decodes a file that came in 200 mails of
// about 60 KB each (mail headers and a signature around every part), beside GNU sharutils'
// uudecode on the same encoded data in the same run. Build optimized
// (-DCMAKE_BUILD_TYPE=Release) for figures that mean something.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/Globals.h"
#include "base/Diagnostics.h"
#include "mail/MailMessage.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/TempFolder.h"
#include "uudecoder/Decode.h"
#include "uudecoder/LineList.h"
#include "uudecoder/uu_test_support.h"

namespace {

constexpr int kParts = 200;
constexpr size_t kLinesPerPart = 975;  // 975 lines of 63 bytes: about 60 KB a part

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, size_t bytes, double seconds) {
    std::printf("%-44s %8.1f ms %8.1f MB/s\n", what, seconds * 1e3,
                bytes / seconds / (1024.0 * 1024.0));
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    tw::HeadlessPlatform platform;
    const fs::path folder = fs::temp_directory_path() / "tarnwick-bench-decode";
    fs::remove_all(folder);
    fs::create_directories(folder / "downloads");
    tw::state.app.ProgramFolder = (folder / "").string();

    // The file, its encoded text and the 200 mails that carry it.
    std::string data(kParts * kLinesPerPart * 45 - 20, '\0');
    unsigned x = 12345;
    for (char& c : data) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    const std::string encoded = tw::test::UuEncode("big.bin", data, "644");
    std::vector<std::string> parts;
    size_t at = 0;
    size_t pasted = 0;
    for (int p = 1; p <= kParts; ++p) {
        size_t end = at;
        for (size_t line = 0; line < kLinesPerPart && end < encoded.size(); ++line) {
            end = encoded.find("\r\n", end) + 2;
        }
        if (p == kParts) end = encoded.size();
        parts.push_back("From: robot@bymail.example\r\nSubject: big.bin (" + std::to_string(p) +
                        "/" + std::to_string(kParts) + ")\r\n\r\n" + encoded.substr(at, end - at) +
                        "\r\n-- \r\nByMail robot\r\n");
        pasted += parts.back().size();
        at = end;
    }
    std::printf("%d parts, %.1f MB pasted, %.1f MB decoded\n", kParts, pasted / 1048576.0,
                data.size() / 1048576.0);

    double best[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};
    for (int run = 0; run < 3; ++run) {
        std::vector<std::string> copies = parts;  // the clipboard gives each part anew
        tw::LineList lines;
        tw::MailMessage message;
        size_t removed = 0;
        const double join = Seconds([&] {
            const size_t begin = copies[0].find("begin ");
            lines.appendTrimmed(std::move(copies[0]), begin);
            for (size_t i = 1; i < copies.size(); ++i) lines.appendTrimmed(std::move(copies[i]));
        });
        const double clean = Seconds([&] {
            // The removed lines go to the debug log in one write, as in the program.
            std::vector<std::string> logged;
            tw::CleanJoinedLines(lines, logged);
            tw::WriteLogLines(logged);
            removed = logged.size();
        });
        const std::string pseudo = tw::state.app.ProgramFolder + "uudecoder.tmp";
        const double write = Seconds([&] {
            if (!tw::WritePseudoMessage(lines, pseudo)) std::printf("write failed\n");
        });
        const double decode = Seconds([&] { message.loadFromFile(pseudo); });
        const double save = Seconds([&] {
            message.saveAttachment(0, tw::state.app.ProgramFolder + "downloads", "big.bin");
        });
        if (tw::test::ReadFile((folder / "downloads" / "big.bin").string()) != data) {
            std::printf("decoded file differs\n");
            return 1;
        }
        if (run == 0) std::printf("%zu lines removed by the cleaning\n", removed);
        best[0] = std::min(best[0], join);
        best[1] = std::min(best[1], clean);
        best[2] = std::min(best[2], write);
        best[3] = std::min(best[3], decode);
        best[4] = std::min(best[4], save);
        best[5] = std::min(best[5], join + clean + write + decode + save);
        fs::remove(folder / "DebugLog.Txt");
    }
    Report("join (200 parts)", pasted, best[0]);
    Report("clean (logging every removed line)", pasted, best[1]);
    Report("write the pseudo message file", pasted, best[2]);
    Report("read and decode it", pasted, best[3]);
    Report("save the decoded file", pasted, best[4]);
    Report("Tarnwick: all of it", pasted, best[5]);

    // GNU uudecode on the same encoded file, whole (it cannot skip the mail text between parts).
    const std::string whole = (folder / "big.uue").string();
    const std::string out = (folder / "big.uudecode").string();
    { std::ofstream(whole, std::ios::binary) << encoded; }
    const std::string command = "uudecode -o '" + out + "' '" + whole + "' 2>/dev/null";
    double uu = 1e9;
    bool ok = true;
    for (int run = 0; run < 3 && ok; ++run) {
        int rc = 0;
        uu = std::min(uu, Seconds([&] { rc = std::system(command.c_str()); }));
        ok = rc == 0 && tw::test::ReadFile(out) == data;
    }
    if (ok) {
        Report("GNU uudecode (one clean file, process start)", encoded.size(), uu);
    } else {
        std::printf("GNU uudecode: not available (install sharutils)\n");
    }
    fs::remove_all(folder);
    return 0;
}
