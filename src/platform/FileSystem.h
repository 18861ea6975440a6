// Small file-system operations the standard library does not give the same way on every
// platform: existence, deletion, and the atomic replacement of a file by another.
#pragma once

#include <string>

namespace tw {

bool fileExists(const std::string& path);
// Deletes a file; false when it could not (a missing file counts as deleted).
bool deleteFile(const std::string& path);
// Moves `from` over `to`, replacing it in one step; false when it could not.
bool replaceFile(const std::string& from, const std::string& to);
bool createFolder(const std::string& path);
// Creates or truncates the file and writes the bytes, flushed through to the disk before it
// returns, so that a rename that follows never puts an unwritten file in place. False when
// any step fails (the file may then be partial).
bool writeWholeFile(const std::string& path, const std::string& bytes);
// The last system error as a readable text.
std::string lastErrorText();

}  // namespace tw
