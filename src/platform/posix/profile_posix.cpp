// INI files with the Windows profile semantics. Reading goes through SimpleIni; a write edits
// only the one line it changes (or inserts one), so every other key, comment and blank line
// stays as the user left it, and reaches the disk through a temporary file and a rename, so a
// crash or a full disk leaves either the old file or the new one, never a broken one.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/profile.h"

namespace platform {

namespace {

// Both threads use the profile functions; one read-modify-write must not undo another.
std::mutex profileMutex;

// The parser's own blanks, and the zero byte that it is shown as a blank (asTheWriterSeesIt): a
// line that starts with another control character is no header or key to the parser, so it
// must be none to the editor either.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Windows drops one pair of matching quotes around a value.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value.remove_prefix(1);
        value.remove_suffix(1);
    }
    return value;
}

bool readWholeFile(const std::string& path, std::string& text, bool& exists) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    exists = file != nullptr;
    if (!file) return errno == ENOENT;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// One line of the file as the editor sees it, the same way SimpleIni parses it.
struct Line {
    std::size_t begin = 0;  // offset of the line
    std::size_t end = 0;    // offset of its terminator (or of the end of the text)
    std::size_t next = 0;   // offset of the following line
};

std::vector<Line> splitLines(const std::string& text, std::size_t start) {
    std::vector<Line> lines;
    std::size_t pos = start;
    while (pos < text.size()) {
        Line line;
        line.begin = pos;
        std::size_t e = text.find_first_of("\r\n", pos);
        if (e == std::string::npos) e = text.size();
        line.end = e;
        if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n')
            line.next = e + 2;
        else
            line.next = e < text.size() ? e + 1 : e;
        lines.push_back(line);
        pos = line.next;
    }
    return lines;
}

// The section named by a header line, or false when the line is no header.
bool sectionOf(std::string_view line, std::string_view& name) {
    line = trim(line);
    if (line.empty() || line.front() != '[') return false;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(line.substr(1, close - 1));
    return true;
}

// The key of a "key=value" line; comments and lines without '=' or with an empty key are none.
bool keyOf(std::string_view line, std::string_view& key) {
    line = trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') return false;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    key = trim(line.substr(0, eq));
    return !key.empty();
}

// The text of the file after setting one key.
std::string withKey(const std::string& text, std::string_view section, std::string_view key, std::string_view value) {
    const std::size_t start = text.compare(0, 3, SI_UTF8_SIGNATURE) == 0 ? 3 : 0;
    const std::vector<Line> lines = splitLines(text, start);
    const std::string newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";

    bool inSection = false;
    bool inFirstSection = false;
    std::size_t insertAt = std::string::npos;  // after the last key of the first matching section
    for (const Line& line : lines) {
        const std::string_view content(text.data() + line.begin, line.end - line.begin);
        std::string_view name;
        if (sectionOf(content, name)) {
            inSection = equalNoCase(name, section);
            inFirstSection = inSection && insertAt == std::string::npos;
            if (inFirstSection) insertAt = line.next;
            continue;
        }
        std::string_view lineKey;
        if (!inSection || !keyOf(content, lineKey)) continue;
        if (equalNoCase(lineKey, key)) {
            // Keep the key as it was spelt; only the value changes.
            std::string out = text.substr(0, line.begin);
            out += lineKey;
            out += '=';
            out += value;
            out += text.substr(line.end);
            return out;
        }
        if (inFirstSection) insertAt = line.next;
    }

    std::string entry = std::string(key) + "=" + std::string(value) + newline;
    if (insertAt != std::string::npos) {
        std::string out = text.substr(0, insertAt);
        // A section header on the file's last line has no terminator yet.
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += newline;
        return out + entry + text.substr(insertAt);
    }
    std::string out = text;
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += newline;
    return out + "[" + std::string(section) + "]" + newline + entry;
}

// Writes to a temporary file in the same folder, flushes it to the disk and renames it over
// the old file; on any failure the old file is left as it was.
bool replaceFile(const std::string& path, const std::string& text, bool existed) {
    std::string target = path;
    char resolved[PATH_MAX];
    // A symbolic link stays a link: the file it names is replaced.
    if (existed && realpath(path.c_str(), resolved)) target = resolved;

    mode_t mode = 0644;
    struct stat st{};
    if (existed && stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;

    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, mode) == 0;
    std::size_t written = 0;
    while (ok && written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else written += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string folder = target.substr(0, target.find_last_of('/') + 1);
    if (folder.empty()) folder = ".";
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// The parser and the line editor must agree on which keys a file holds, or a write would go
// where no read finds it. Two things the parser reads differently are made blank: a zero byte
// (the parser stops there; a crash can leave a file padded with them) and a line that opens a
// section without closing it (the parser reads on into the next line for the name).
std::string asTheWriterSeesIt(std::string text) {
    for (char& c : text)
        if (c == '\0') c = ' ';
    const std::size_t start = text.compare(0, 3, SI_UTF8_SIGNATURE) == 0 ? 3 : 0;
    for (const Line& line : splitLines(text, start)) {
        const std::string_view content = trim(std::string_view(text.data() + line.begin, line.end - line.begin));
        std::string_view name;
        if (!content.empty() && content.front() == '[' && !sectionOf(content, name))
            text.replace(line.begin, line.end - line.begin, line.end - line.begin, ' ');
    }
    return text;
}

}  // namespace

std::string getProfileString(const std::string& path, const char* section, const char* key,
                             const char* defaultValue, std::size_t bufferSize) {
    if (bufferSize == 0) return "";
    std::string value;
    {
        std::lock_guard<std::mutex> lock(profileMutex);
        // Case-insensitive names; with several keys of one name the first counts, as on Windows.
        CSimpleIniA ini(false, true, false);
        const char* found = nullptr;
        std::string text;
        bool exists = false;
        if (readWholeFile(path, text, exists) && exists && ini.LoadData(asTheWriterSeesIt(text)) == SI_OK)
            found = ini.GetValue(section, key, nullptr);
        if (found)
            value = std::string(unquote(found));
        else
            value = std::string(trim(defaultValue ? defaultValue : ""));
    }
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

bool writeProfileString(const std::string& path, const char* section, const char* key, const char* value) {
    if (!section || !key || !value) return false;
    std::lock_guard<std::mutex> lock(profileMutex);
    std::string text;
    bool existed = false;
    if (!readWholeFile(path, text, existed)) return false;
    return replaceFile(path, withKey(text, section, key, value), existed);
}

bool canOpenForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st{};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

}  // namespace platform
