// File names taken from received mail: the name a decoded file is saved under, kept inside its
// folder and off the names Windows gives a special meaning (devices, reserved characters), and
// the names an update must never write (programs, libraries, scripts and the like).
#pragma once

#include <string>
#include <string_view>
#include "util/Error.h"

namespace tw {

// The final component of an attachment's name: the text after its last backslash, slash or
// colon.
std::string FileNameForSaving(const std::string& name);

// A name Windows would take as a device (con, nul, prn, aux, com1..com9, lpt1..lpt9 and the
// like), whatever the extension, letter case, and trailing dots or blanks.
bool IsDeviceName(const std::string& name);

// `name` made safe to create inside a folder: reserved characters (<>:"/\|?*) and control
// characters become "_", trailing dots and blanks (which Windows strips) go, a device name
// gets a "_" in front, "desktop.ini" (a folder's settings to Explorer) becomes
// "desktop.ini.txt", and a name left empty, "." or ".." becomes `fallback`. A safe name comes
// back unchanged.
std::string MakeSafeFileName(const std::string& name, const std::string& fallback);

// `name` when the folder holds no file of that name; otherwise the first free one of
// "stem (2).ext", "stem (3).ext" and so on (the extension is what follows the last dot).
// Throws Error when none is free.
std::string FreeFileName(const std::string& folder, const std::string& name);

// A file Windows would run or load as code when it is opened or sits beside a program:
// programs, libraries, drivers, installers, scripts, shortcuts, registry files, help files
// that can run macros, manifests and the like; letter case and trailing dots or blanks do not
// matter.
bool IsCodeFileName(const std::string& name);

// Same name to Windows: letter case (ASCII) and trailing dots and blanks ignored.
bool SameFileName(std::string_view a, std::string_view b);

// Text for showing a received name in a dialog or a log line: control characters as "?".
std::string PrintableName(const std::string& name);

}  // namespace tw
