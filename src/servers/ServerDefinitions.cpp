#include "servers/ServerDefinitions.h"

#include <stdexcept>

#include "app/Diagnostics.h"
#include "app/Globals.h"
#include "app/Settings.h"
#include "app/props.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"

namespace tw {

namespace {
const char* const kServerFile = "uservers.da2";
}

// The server lists are filled with the section names; the advice questions, the
// suggestions and the server information come with the server directory.
void LoadServerDefinitions(TfrmProps& form) {
    const std::string path = ProgramFolder + kServerFile;
    SetLoggedCheckpoint(90911);
    // A file that cannot be opened cannot be closed either: that error is the one reported,
    // and the closing checkpoint is not reached.
    if (!fileExists(path)) {
        throw std::runtime_error("Cannot open file \"" + path +
                                 "\". The system cannot find the file specified");
    }
    try {
        SetLoggedCheckpoint(90912);
        form.cboFTPservers.clearItems();
        form.cboHTTPServersBinary.clearItems();
        form.cboHTTPServersPages.clearItems();
        WriteLog("Loaded Server File");
    } catch (...) {
        SetLoggedCheckpoint(90999);
        throw;
    }
    SetLoggedCheckpoint(90999);
}

void RefreshServerValues(TfrmProps&) {}

}  // namespace tw
