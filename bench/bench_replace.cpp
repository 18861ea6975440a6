// Prints how long ReplaceAll takes on 10 MB texts: collapsing runs of CR (CR CR -> CR) in
// texts of different shapes, and a one-byte mark turned into CR LF. For contrast, the
// search-again-from-the-start repetition on a much smaller text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "util/replace.h"

namespace {

constexpr size_t kSize = 10 * 1024 * 1024;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of a few runs, so that a busy machine disturbs the figure less.
void Measure(const char* name, const std::string& oldText, const std::string& text,
             const std::string& newText) {
    double best = 1e9;
    size_t resultSize = 0;
    for (int run = 0; run < 3; ++run) {
        best = std::min(
            best, Seconds([&] { resultSize = tw::ReplaceAll(oldText, text, newText).size(); }));
    }
    std::printf("%-40s %9zu -> %9zu bytes %8.1f ms %8.1f MB/s\n", name, text.size(), resultSize,
                best * 1e3, text.size() / best / (1024.0 * 1024.0));
}

std::string RepeatedRescan(const std::string& oldText, std::string text,
                           const std::string& newText) {
    for (size_t pos; (pos = text.find(oldText)) != std::string::npos;) {
        text.replace(pos, oldText.size(), newText);
    }
    return text;
}

}  // namespace

int main() {
    std::mt19937 rng(1);
    const std::string crs(kSize, '\r');

    std::string pairs;
    while (pairs.size() < kSize) pairs += "\r\ra";

    std::string lines;  // lines of text whose ends carry a few extra CRs now and then
    while (lines.size() < kSize) {
        lines.append(20 + rng() % 60, 'x');
        lines.append(1 + (rng() % 8 == 0 ? rng() % 5 : 0), '\r');
        lines.push_back('\n');
    }

    std::string longRuns;  // runs of up to 100000 CRs between words
    while (longRuns.size() < kSize) {
        longRuns.append(rng() % 100000, '\r');
        longRuns += "word";
    }

    std::string marked;  // a mailserver form with a 0x9F mark every 40 bytes
    while (marked.size() < kSize) marked.append(39, 'm').push_back('\x9F');

    std::printf("ReplaceAll on %zu-byte texts (best of 3)\n", kSize);
    Measure("CR CR -> CR, all CRs", "\r\r", crs, "\r");
    Measure("CR CR -> CR, \"CR CR a\" repeated", "\r\r", pairs, "\r");
    Measure("CR CR -> CR, lines with extra CRs", "\r\r", lines, "\r");
    Measure("CR CR -> CR, runs up to 100000 CRs", "\r\r", longRuns, "\r");
    Measure("0x9F -> CR LF, a mark every 40 bytes", "\x9F", marked, "\r\n");
    Measure("LF -> CR LF (new holds old: one pass)", "\n", lines, "\r\n");

    // The repetition as stated searches from the start after every replacement: quadratic.
    const std::string small(64 * 1024, '\r');
    const double naive = Seconds([&] { RepeatedRescan("\r\r", small, "\r"); });
    const double ours = Seconds([&] { tw::ReplaceAll("\r\r", small, "\r"); });
    std::printf("64 KB of CRs: search-from-start repetition %.1f ms, ReplaceAll %.3f ms\n",
                naive * 1e3, ours * 1e3);
    return 0;
}
