// Prints how fast a reply's files are decoded, beside the UUDecoder wizard and the GNU tools,
// all in the same run on the same data: UU data as the wizard joins and decodes it, as the
// reply reader decodes it from one mail and from a file split over many mails (joined in the
// parts folder), and GNU uudecode on the clean encoded file; base64 as the reply reader
// decodes an attachment, and coreutils' base64 -d on the clean encoded file. Build optimized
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

#include <sys/resource.h>

#include "app/Globals.h"
#include "base/Diagnostics.h"
#include "mail/MailMessage.h"
#include "mail/ReplyReader.h"
#include "platform/headless/HeadlessPlatform.h"
#include "support/Base64Text.h"
#include "support/TempFolder.h"
#include "uudecoder/Decode.h"
#include "uudecoder/LineList.h"
#include "uudecoder/uu_test_support.h"

namespace {

constexpr int kParts = 40;
constexpr std::size_t kDataSize = 6 * 1024 * 1024;
constexpr int kRuns = 3;

// The process's peak resident size so far, in KB.
long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, std::size_t bytes, double seconds) {
    std::printf("%-52s %8.1f ms %8.1f MB/s\n", what, seconds * 1e3,
                bytes / seconds / (1024.0 * 1024.0));
}

void Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The best of kRuns runs of `command`, or a negative figure when it fails or decodes wrongly.
double ToolSeconds(const std::string& command, const std::string& out, const std::string& data) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        int rc = 0;
        best = std::min(best, Seconds([&] { rc = std::system(command.c_str()); }));
        if (rc != 0 || tw::test::ReadFile(out) != data) return -1;
    }
    return best;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    tw::HeadlessPlatform platform;
    const fs::path folder = fs::temp_directory_path() / "tarnwick-bench-reply-decode";
    fs::remove_all(folder);
    fs::create_directories(folder / "downloads");
    tw::state.app.ProgramFolder = (folder / "").string();
    tw::mail::ReplyFolders folders{(folder / "replies").string(),
                                   (folder / "replies" / "parts").string(),
                                   (folder / "downloads").string()};
    const std::string saved = (folder / "downloads" / "big.bin").string();

    // Memory, first, while the process is still small: a reply of about 50 MB (a base64
    // attachment), written in pieces, read once; the growth of the peak resident size says
    // what reading it needed.
    const fs::path bigMail = folder / "big50.eml";
    {
        std::ofstream mail(bigMail, std::ios::binary);
        mail << "From: robot@bymail.example\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                "Content-Type: application/octet-stream; name=\"big50.bin\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n";
        const std::string piece = tw::test::Base64Body(tw::test::SampleBytes(57 * 1024, 6));
        for (std::size_t written = 0; written < 50u * 1024 * 1024; written += piece.size())
            mail << piece;
    }
    const long before = PeakKilobytes();
    const auto bigReport = tw::mail::ReadReply(bigMail.string(), "big", folders);
    const long grown = PeakKilobytes() - before;
    std::printf(
        "reading a %.0f MB reply: peak resident size grew by %.1f MB (file of %.0f MB written)\n",
        fs::file_size(bigMail) / 1048576.0, grown / 1024.0,
        bigReport.files.empty() ? 0.0 : bigReport.files[0].size / 1048576.0);
    fs::remove(bigMail);
    fs::remove_all(folder / "replies");

    const std::string data = tw::test::SampleBytes(kDataSize, 5);
    const std::string encoded = tw::test::UuEncode("big.bin", data, "644");
    // The file cut into kParts mails, each with a robot's header and signature.
    std::vector<std::string> parts;
    const std::size_t linesPerPart = encoded.size() / 63 / kParts + 1;
    std::size_t at = 0;
    for (int p = 1; p <= kParts; ++p) {
        std::size_t end = at;
        for (std::size_t line = 0; line < linesPerPart && end < encoded.size(); ++line)
            end = encoded.find("\r\n", end) + 2;
        if (p == kParts) end = encoded.size();
        parts.push_back("From: robot@bymail.example\r\nSubject: big.bin (" + std::to_string(p) +
                        "/" + std::to_string(kParts) + ")\r\n\r\n" + encoded.substr(at, end - at) +
                        "\r\n-- \r\nByMail robot\r\n");
        at = end;
    }
    std::printf("%.1f MB decoded from %.1f MB of UU text in %d parts\n", data.size() / 1048576.0,
                encoded.size() / 1048576.0, kParts);

    // The wizard: join, clean, write the pseudo message, read and decode it, save the file.
    double wizard = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<std::string> copies = parts;
        tw::LineList lines;
        tw::MailMessage message;
        wizard = std::min(wizard, Seconds([&] {
                              lines.appendTrimmed(std::move(copies[0]), copies[0].find("begin "));
                              for (std::size_t i = 1; i < copies.size(); ++i)
                                  lines.appendTrimmed(std::move(copies[i]));
                              std::vector<std::string> logged;
                              tw::CleanJoinedLines(lines, logged);
                              tw::WriteLogLines(logged);
                              const std::string pseudo = tw::state.app.ProgramFolder + "uudecoder.tmp";
                              tw::WritePseudoMessage(lines, pseudo);
                              message.loadFromFile(pseudo);
                              message.saveAttachment(0, tw::state.app.ProgramFolder + "downloads", "big.bin");
                          }));
        if (tw::test::ReadFile(saved) != data)
            return std::printf("wizard: decoded file differs\n"), 1;
        fs::remove(saved);
        fs::remove(folder / "DebugLog.Txt");
    }

    // The reply reader: one mail holding the whole encoded file.
    const fs::path oneMail = folder / "one.eml";
    Write(oneMail, "From: robot@bymail.example\r\nSubject: big.bin\r\n\r\n" + encoded);
    double replyOne = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        tw::mail::ReplyReport report;
        replyOne = std::min(replyOne, Seconds([&] {
                                report = tw::mail::ReadReply(oneMail.string(), "one", folders);
                            }));
        if (report.files.size() != 1 || tw::test::ReadFile(report.files[0].path) != data)
            return std::printf("reply, one mail: decoded file differs\n"), 1;
        fs::remove_all(folder / "replies");
        fs::remove(report.files[0].path);
    }

    // The reply reader: the parts as mails, each stored, joined when the last came.
    std::vector<fs::path> partMails;
    for (int p = 0; p < kParts; ++p) {
        partMails.push_back(folder / ("part" + std::to_string(p + 1) + ".eml"));
        Write(partMails.back(), parts[p]);
    }
    double replySplit = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        std::vector<tw::mail::ReplyFile> files;
        replySplit =
            std::min(replySplit, Seconds([&] {
                         for (const fs::path& mail : partMails) {
                             auto report = tw::mail::ReadReply(mail.string(), "part", folders);
                             files.insert(files.end(), report.files.begin(), report.files.end());
                         }
                     }));
        if (files.size() != 1 || tw::test::ReadFile(files[0].path) != data)
            return std::printf("reply, split: decoded file differs\n"), 1;
        fs::remove_all(folder / "replies");
        fs::remove(files[0].path);
    }

    // base64: one mail with the file attached.
    const std::string b64 = tw::test::Base64Body(data);
    const fs::path b64Mail = folder / "b64.eml";
    Write(b64Mail,
          "From: robot@bymail.example\r\nSubject: big.bin\r\nMIME-Version: 1.0\r\n"
          "Content-Type: application/octet-stream; name=\"big.bin\"\r\n"
          "Content-Transfer-Encoding: base64\r\n\r\n" +
              b64);
    double replyB64 = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        tw::mail::ReplyReport report;
        replyB64 = std::min(replyB64, Seconds([&] {
                                report = tw::mail::ReadReply(b64Mail.string(), "b64", folders);
                            }));
        if (report.files.size() != 1 || tw::test::ReadFile(report.files[0].path) != data)
            return std::printf("reply, base64: decoded file differs\n"), 1;
        fs::remove_all(folder / "replies");
        fs::remove(report.files[0].path);
    }

    // The GNU tools on clean encoded files, their process start included.
    Write(folder / "big.uue", encoded);
    // base64 -d takes LF line ends only.
    std::string b64Lf = b64;
    b64Lf.erase(std::remove(b64Lf.begin(), b64Lf.end(), '\r'), b64Lf.end());
    Write(folder / "big.b64", b64Lf);
    const std::string out = (folder / "tool.out").string();
    const double uudecode = ToolSeconds(
        "uudecode -o '" + out + "' '" + (folder / "big.uue").string() + "' 2>/dev/null", out, data);
    const double base64 = ToolSeconds(
        "base64 -d '" + (folder / "big.b64").string() + "' > '" + out + "' 2>/dev/null", out, data);

    Report("UUDecoder wizard: join, clean, decode, save", encoded.size(), wizard);
    Report("reply reader: UU, one mail", encoded.size(), replyOne);
    Report("reply reader: UU, split over the parts", encoded.size(), replySplit);
    if (uudecode > 0)
        Report("GNU uudecode (one clean file, process start)", encoded.size(), uudecode);
    else
        std::printf("GNU uudecode: not available (install sharutils)\n");
    Report("reply reader: base64 attachment", b64.size(), replyB64);
    if (base64 > 0)
        Report("coreutils base64 -d (one clean file, process start)", b64.size(), base64);
    else
        std::printf("coreutils base64: not available\n");
    if (uudecode > 0) {
        std::printf("wizard / uudecode speed: %.2f\n", uudecode / wizard);
        std::printf("reply UU (one mail) / uudecode speed: %.2f\n", uudecode / replyOne);
        std::printf("reply UU (split) / uudecode speed: %.2f\n", uudecode / replySplit);
    }
    if (base64 > 0) std::printf("reply base64 / base64 -d speed: %.2f\n", base64 / replyB64);
    fs::remove_all(folder);
    return 0;
}
