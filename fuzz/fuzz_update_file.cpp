// Fuzzes update files: ProcessUpdateFile with arbitrary clipboard texts, writing into a
// scratch program folder emptied before each input. Whatever the text, nothing is written
// outside the program folder, and no file lands there that an update must never write
// (programs, libraries, scripts, the executable, the settings). Input: one byte of choices
// (bit 0: the markers are put around the text; bit 1: the same text comes again, as after
// the restart), then the text.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "app/Globals.h"
#include "app/props.h"
#include "support/FuzzWorld.h"
#include "updates/ProcessUpdateFileF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tw;
    if (size < 1) return 0;
    auto& world = fuzz::World::get();
    world.reset();
    static TfrmProps* form = new TfrmProps();
    form->lstHistory.clearItems();
    form->lstQueue.clearItems();

    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) text = std::string(kUpdateBeginMarker) + "\r\n" + text + kUpdateEndMarker;
    const auto apply = [&] {
        try {
            ProcessUpdateFile(*form, text);
        } catch (const std::exception&) {
            // Reported by the caller; what matters here is what was written.
        }
    };
    apply();
    const size_t starts = world.plat.startedPrograms.size();
    for (const auto& name : world.files()) {
        fuzz::Require(UpdateRefusal(name, "Tarnwick.Exe").empty(),
                      "an update wrote a file it must never write");
    }
    fuzz::Require(starts <= 1, "more than one restart");
    fuzz::Require(world.files("downloads").empty(), "an update wrote into the downloads folder");
    world.checkContained();
    if (data[0] & 2) {
        // The fresh copy sees the same text at once: it is not applied again.
        apply();
        fuzz::Require(starts == 0 || world.plat.startedPrograms.size() == starts,
                      "the same update was applied again after the restart");
        world.checkContained();
    }
    return 0;
}
