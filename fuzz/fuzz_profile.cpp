// radio.ini and radio.cfg with any content: the settings reads take their defaults or the
// values found, and a single-key write changes that key and no other.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/profile.h"

namespace {

struct Key {
    std::string section;
    std::string key;
};

// The keys the program reads from radio.ini (every channel key would make each input slow).
std::vector<Key> programKeys() {
    std::vector<Key> keys;
    for (const char* k : {"gauges", "audiopanel", "com1/nav1", "com2/nav2", "dme", "transponder", "adf", "autopilot"})
        keys.push_back({"enable", k});
    // The channel keys that stand for the rest: first, second, a middle one and the last.
    for (int n : {1, 2, 7, tolvane::PresetCount}) {
        keys.push_back({"comm1_channels", "channel" + std::to_string(n)});
        keys.push_back({"comm2_channels", "channel" + std::to_string(n)});
    }
    keys.push_back({"vfr", "default"});
    return keys;
}

std::vector<std::string> snapshot(const std::vector<Key>& keys) {
    std::vector<std::string> values;
    for (const Key& k : keys)
        values.push_back(platform::getProfileString(fuzzsupport::iniFile(), k.section.c_str(), k.key.c_str(),
                                                    "\x01missing", 256));
    return values;
}

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_profile: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::useOwnSettingsFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<Key> keys = programKeys();
    fuzzsupport::writeFile(fuzzsupport::iniFile(), data, size);
    fuzzsupport::writeFile(fuzzsupport::cfgFile(), data, size);
    fuzzsupport::resetPanels();

    tolvane::loadChannelLists();
    tolvane::readRadioCfg();
    for (int tag = 0; tag < 8; ++tag) tolvane::readEnableFlag(tag);
    tolvane::convertNumber(std::string(reinterpret_cast<const char*>(data), size));

    // One write of each kind the program makes; the choice of key comes from the input.
    const std::uint8_t pick = size ? data[size - 1] : 0;
    const std::size_t target = pick % keys.size();
    const std::vector<std::string> before = snapshot(keys);
    const std::string value = (pick & 0x80) ? "121.50" : "7000.00";
    if (!platform::writeProfileString(fuzzsupport::iniFile(), keys[target].section.c_str(),
                                      keys[target].key.c_str(), value.c_str()))
        return 0;
    const std::vector<std::string> after = snapshot(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i == target)
            check(after[i] == value, "the written key does not read back as written");
        else
            check(after[i] == before[i], "a write changed another key");
    }
    // And the program's own writers on the changed file.
    tolvane::writeComPreset(1 + (pick & 1), 1 + pick % tolvane::PresetCount, 121.5);
    tolvane::writeVfrCode(7000);
    tolvane::writeEnableFlag(pick % 8, pick & 2);
    return 0;
}
