// The user's settings in "TARNWICK.INI": loading them into the main window and the
// program-wide values, saving them on "&Ok", and the single-value writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

class TfrmProps;
class Edit;

// Program-wide values fed by the settings.

// One-key access to the settings file. Reads give the default for a missing key or a value
// that is no number; writes raise "Unable to write to TARNWICK.INI" when refused.
std::string ReadSettingString(const char* section, const char* key, std::string_view def);
int32_t ReadSettingInteger(const char* section, const char* key, int32_t def);
bool ReadSettingBool(const char* section, const char* key, bool def);
void WriteSettingString(const char* section, const char* key, std::string_view value);
void WriteSettingInteger(const char* section, const char* key, int32_t value);
void WriteSettingBool(const char* section, const char* key, bool value);

// The key's text into the box (empty when the key is missing).
void LoadSettingText(Edit& box, const char* section, const char* key);

void LoadSettings(TfrmProps& form);
void SaveSettings(TfrmProps& form);
// Writes the three server lists' choices ("FTP", "HTTPBinary", "HTTPPages").
void SaveServerChoices(TfrmProps& form);
void SaveNewsletterState();
// Writes "TipNumber" and "TipEnabled", then brings the main window's tip box into line.
void SaveTipSettings(TfrmProps& form);

}  // namespace tw
