#pragma once
// Temporary folders and files for the settings tests, and where radio.ini and radio.cfg land.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace testfiles {

namespace fs = std::filesystem;

inline std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh folder under the system's temporary folder, removed again at the end.
class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        path_ = fs::temp_directory_path() /
                ("tolvane-app-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// The program's own settings files. Linux: $XDG_CONFIG_HOME/tolvane, pointed at a temporary
// folder. Windows: the Windows directory and C:\ of the prefix, so these tests run only under
// wine, whose prefix is a throwaway one; on a real Windows machine they are skipped.
class SettingsFolder {
public:
    SettingsFolder() {
#ifdef _WIN32
        char dir[MAX_PATH + 1] = {};
        GetWindowsDirectoryA(dir, MAX_PATH);
        ini_ = fs::path(dir) / "radio.ini";
        cfg_ = fs::path("C:\\radio.cfg");
#else
        setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
        ini_ = folder_.path() / "tolvane" / "radio.ini";
        cfg_ = folder_.path() / "tolvane" / "radio.cfg";
        fs::create_directories(ini_.parent_path());
#endif
        clear();
    }
    ~SettingsFolder() { clear(); }

    static bool usable() {
#ifdef _WIN32
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
        return true;
#endif
    }

    const fs::path& ini() const { return ini_; }
    const fs::path& cfg() const { return cfg_; }
    void writeIni(const std::string& text) const { writeFile(ini_, text); }
    void writeCfg(const std::string& text) const { writeFile(cfg_, text); }
    std::string iniText() const { return readFile(ini_); }

private:
    void clear() {
        std::error_code ignored;
        fs::remove(ini_, ignored);
        fs::remove(cfg_, ignored);
    }
    TempFolder folder_;
    fs::path ini_, cfg_;
};

}  // namespace testfiles

#define SKIP_UNLESS_SETTINGS_USABLE()                                                            \
    do {                                                                                         \
        if (!testfiles::SettingsFolder::usable())                                                \
            GTEST_SKIP() << "writes into the Windows directory; run under wine only";            \
    } while (0)
