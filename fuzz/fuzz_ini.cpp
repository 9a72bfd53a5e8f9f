// The settings profile: any file text read as the viewer reads it at start-up.
//
// Input: byte 0 chooses a key, the next byte's low bits how long the written
// value is, then that many value bytes; the rest is the profile's text. Checks:
// loading the 19 settings, saving them and loading again gives the same
// values; writing a value and reading it back gives it unchanged (line breaks
// become spaces); writing one key leaves every other key's value as it was.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/IniFile.h"
#include "platform/Settings.h"

using namespace quillo;
using quillo::fuzz::InputReader;

namespace {

// What a written value reads back as: line breaks (a lone CR read from a file
// included) become spaces.
FUZZ_NOT_EXPLORED std::string Expected(const std::string& value) {
    std::string out = value;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// b was saved from a and loaded again.
FUZZ_NOT_EXPLORED bool SameSettings(const ViewerSettings& a, const ViewerSettings& b) {
    return Expected(a.capturePath) == b.capturePath && a.alwaysOnTop == b.alwaysOnTop &&
           a.showTime == b.showTime && a.videoWidth == b.videoWidth && a.videoHeight == b.videoHeight &&
           a.repeat == b.repeat && Expected(a.timeFormat) == b.timeFormat &&
           (a.volume & 0xFFFF) == (b.volume & 0xFFFF) && a.mute == b.mute &&
           Expected(a.ipAddress) == b.ipAddress && a.port == b.port && a.dynamicIp == b.dynamicIp &&
           a.useDDraw == b.useDDraw && a.autoReconnection == b.autoReconnection &&
           a.timeoutSeconds == b.timeoutSeconds && Expected(a.ddnsIp) == b.ddnsIp && a.ddnsPort == b.ddnsPort &&
           Expected(a.localRecordingPath) == b.localRecordingPath && Expected(a.dvrName) == b.dvrName;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quillo::SetMessages(&quillo::fuzz::Quiet());
    quillo::fuzz::WriteSeedsIfAsked([](auto write) {
        IniFile ini;
        SaveSettings(ini, ViewerSettings{});
        const std::string text = ini.Text();
        std::vector<uint8_t> seed = {3, 5, 'h', 'e', 'l', 'l', 'o'};
        seed.insert(seed.end(), text.begin(), text.end());
        write("defaults", seed);
        const std::string odd =
            "; comment\r\n[quillo viewer]\r\nVolume = -99999999999\r\nTime Format=\"  %H \"\r\n[Other]\r\nx=1\r\n"
            "[Quillo Viewer]\nMute=yes\nPort=  12abc\n";
        std::vector<uint8_t> seed2 = {7, 0};
        seed2.insert(seed2.end(), odd.begin(), odd.end());
        write("odd", seed2);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in(data, size);
    const int keyIndex = in.Byte() % kSettingsKeyCount;
    const size_t valueLen = in.Byte() % 64;
    std::string value;
    for (size_t i = 0; i < valueLen && !in.Empty(); ++i) value += static_cast<char>(in.Byte());
    const std::string text(reinterpret_cast<const char*>(in.Rest()), in.RestSize());

    IniFile ini;
    ini.SetText(text);
    ViewerSettings first;
    LoadSettings(ini, first);
    SaveSettings(ini, first);
    ViewerSettings second;
    LoadSettings(ini, second);
    FUZZ_CHECK(SameSettings(first, second));

    // One key written with arbitrary bytes; the others keep their values.
    const char* key = kSettingsKeys[keyIndex];
    std::vector<std::string> before;
    for (const char* k : kSettingsKeys) before.push_back(ini.GetString(kSettingsSection, k, "\x01missing"));
    ini.WriteString(kSettingsSection, key, value);
    FUZZ_CHECK(ini.GetString(kSettingsSection, key, "\x01missing") == Expected(value) ||
               value.find('\0') != std::string::npos);
    for (int i = 0; i < kSettingsKeyCount; ++i) {
        if (i == keyIndex) continue;
        FUZZ_CHECK(ini.GetString(kSettingsSection, kSettingsKeys[i], "\x01missing") == before[i]);
    }
    // And the text as written reads back the same way.
    IniFile again;
    again.SetText(ini.Text());
    for (int i = 0; i < kSettingsKeyCount; ++i) {
        FUZZ_CHECK(again.GetString(kSettingsSection, kSettingsKeys[i], "\x01missing") ==
                   ini.GetString(kSettingsSection, kSettingsKeys[i], "\x01missing"));
    }
    return 0;
}
