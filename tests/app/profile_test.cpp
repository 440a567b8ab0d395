// One table of cases for the profile functions, run against the backend of each build: the
// POSIX one natively and the Windows profile API under wine. Both passing shows they agree.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

#include "platform/profile.h"
#include "test_files.h"

using testfiles::TempFolder;

namespace {

// Checks reading and writing of INI values against real files in temporary folders. The read cases
// sit in one table, and each runs as a test of its own. The write tests change a file, read the
// values back through the profile functions, and mostly look at the raw text too, because a read
// alone would not show a lost comment or a doubled key. Every case gets a fresh folder, so none
// sees another's file.
constexpr const char* NoFile = nullptr;

// The pointers are not copies: what they point to, such as the text of longFile, has to live as
// long as the table.
struct ReadCase {
    const char* name;
    const char* file;  // contents of the INI file, or NoFile
    const char* section;
    const char* key;
    // Expected back when the file, section or key is missing, but not when the key is there with
    // an empty value.
    const char* defaultValue;
    // Counts the terminating zero, so at most bufferSize - 1 characters come back: with 6, "12345"
    // is whole and "123456" is cut to "12345".
    std::size_t bufferSize;
    std::string expected;
};

const std::string longValue(300, 'x');
// Has to stay above readCases, which takes its c_str(): globals in one source file are initialised
// in the order they are defined.
const std::string longFile = "[s]\nk=" + longValue + "\n";

const ReadCase readCases[] = {
    {"exact names", "[enable]\ngauges=1\n", "enable", "gauges", "0", 256, "1"},
    {"names in other case", "[Enable]\nGauges=1\n", "ENABLE", "gAUGES", "0", 256, "1"},
    {"missing file", NoFile, "enable", "gauges", "dflt", 256, "dflt"},
    {"missing section", "[other]\ngauges=1\n", "enable", "gauges", "dflt", 256, "dflt"},
    {"missing key", "[enable]\nadf=1\n", "enable", "gauges", "dflt", 256, "dflt"},
    {"key of another section", "[a]\nk=1\n[b]\nk=2\n", "b", "k", "", 256, "2"},
    {"empty value is not the default", "[s]\nk=\n", "s", "k", "dflt", 256, ""},
    {"blanks around key and value", "[s]\n  k  =   two words \t \n", "s", "k", "", 256, "two words"},
    {"blanks around the section name", "[ s ]\nk=1\n", "s", "k", "", 256, "1"},
    {"equals sign inside the value", "[s]\nk=a=b\n", "s", "k", "", 256, "a=b"},
    {"comment line is no key", "[s]\n;k=1\n", "s", "k", "dflt", 256, "dflt"},
    {"Windows line ends", "[s]\r\nk=1\r\nj=2\r\n", "s", "j", "", 256, "2"},
    {"first of two keys", "[s]\nk=first\nk=second\n", "s", "k", "", 256, "first"},
    {"value over the buffer is cut", longFile.c_str(), "s", "k", "", 256, std::string(255, 'x')},
    {"value filling the buffer kept", "[s]\nk=12345\n", "s", "k", "", 6, "12345"},
    {"value one over is cut", "[s]\nk=123456\n", "s", "k", "", 6, "12345"},
    {"last line without line end", "[s]\nk=7", "s", "k", "", 256, "7"},
};

class ProfileRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, GivesValueOrDefault) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    const std::string path = folder.file("test.ini");
    // A null file leaves the path without a file, which is a different case from an empty one.
    if (c.file) testfiles::writeFile(path, c.file);
    EXPECT_EQ(c.expected, platform::getProfileString(path, c.section, c.key, c.defaultValue, c.bufferSize));
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileRead, testing::ValuesIn(readCases), [](const auto& info) {
    std::string n = info.param.name;
    // GoogleTest allows only letters, digits and underscores here, so "missing file" becomes
    // "missing_file". Names have to stay distinct after this change, or the suite is rejected.
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Reads every key named in the list; each must keep its value.
void expectValues(const std::string& path, std::initializer_list<std::array<const char*, 3>> values) {
    // The default "<missing>" is a text no case writes, so a lost key can't pass for an empty or
    // expected value.
    for (const auto& v : values)
        EXPECT_EQ(v[2], platform::getProfileString(path, v[0], v[1], "<missing>", 256)) << v[0] << "/" << v[1];
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Has comments before, inside and after the sections, and a blank line between them, so a write
// that drops text around the changed key can be noticed.
const char* const sample =
    "; radio settings\n"
    "[enable]\n"
    "; panels\n"
    "gauges=1\n"
    "adf=1\n"
    "\n"
    "[vfr]\n"
    "default=1200\n"
    "; the end\n";

TEST(ProfileWrite, CreatesFileAndSection) {
    TempFolder folder;
    const std::string path = folder.file("new.ini");
    ASSERT_TRUE(platform::writeProfileString(path, "enable", "adf", "0"));
    expectValues(path, {{"enable", "adf", "0"}});
    const std::string text = testfiles::readFile(path);
    EXPECT_TRUE(contains(text, "[enable]")) << text;
    EXPECT_TRUE(contains(text, "adf=0")) << text;
}

TEST(ProfileWrite, ReplacesOneKeyAndKeepsTheRest) {
    TempFolder folder;
    const std::string path = folder.file("radio.ini");
    testfiles::writeFile(path, sample);
    // The names are in the other case on purpose: the write has to find the existing [enable] and
    // adf and replace the value there, not add a second pair.
    ASSERT_TRUE(platform::writeProfileString(path, "ENABLE", "ADF", "0"));
    expectValues(path, {{"enable", "adf", "0"}, {"enable", "gauges", "1"}, {"vfr", "default", "1200"}});
    const std::string text = testfiles::readFile(path);
    for (const char* comment : {"; radio settings", "; panels", "; the end"})
        EXPECT_TRUE(contains(text, comment)) << comment << " lost:\n" << text;
    // Case of the names as they stood in the file.
    EXPECT_TRUE(contains(text, "[enable]")) << text;
    EXPECT_FALSE(contains(text, "[ENABLE]")) << text;
}

TEST(ProfileWrite, AddsKeyToItsSectionAndNewSectionAtTheEnd) {
    TempFolder folder;
    const std::string path = folder.file("radio.ini");
    testfiles::writeFile(path, sample);
    // The first write goes to a section that exists and is followed by another; the second names a
    // section the file doesn't have.
    ASSERT_TRUE(platform::writeProfileString(path, "enable", "dme", "0"));
    ASSERT_TRUE(platform::writeProfileString(path, "comm1_channels", "channel3", "121.50"));
    expectValues(path, {{"enable", "dme", "0"},
                        {"enable", "gauges", "1"},
                        {"enable", "adf", "1"},
                        {"vfr", "default", "1200"},
                        {"comm1_channels", "channel3", "121.50"}});
    // The position check below also fails when dme=0 is absent, because find then returns npos,
    // the largest value.
    const std::string text = testfiles::readFile(path);
    // The new key belongs to [enable], before [vfr] begins.
    EXPECT_LT(text.find("dme=0"), text.find("[vfr]")) << text;
    EXPECT_TRUE(contains(text, "; the end")) << text;
}

TEST(ProfileWrite, RepeatedWritesKeepOneKey) {
    TempFolder folder;
    const std::string path = folder.file("radio.ini");
    for (const char* v : {"1", "0", "1", "0"}) ASSERT_TRUE(platform::writeProfileString(path, "enable", "adf", v));
    const std::string text = testfiles::readFile(path);
    // The first and last match are the same only if the key stands once. Both are npos if it is
    // absent, which the read below rules out.
    EXPECT_EQ(text.find("adf="), text.rfind("adf=")) << text;
    expectValues(path, {{"enable", "adf", "0"}});
}

TEST(ProfileWrite, FailsIntoMissingFolderWithoutCreatingIt) {
    TempFolder folder;
    const std::string path = folder.file("no-such-folder/radio.ini");
    EXPECT_FALSE(platform::writeProfileString(path, "enable", "adf", "0"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "no-such-folder"));
}

#ifndef _WIN32
// Damaged files (a crash can pad one with zero bytes; an editor can leave an unclosed header or
// a stray control character): a key written must read back, and the others must keep their
// values. The Windows profile API has rules of its own for such bytes, so this is POSIX only.
TEST(ProfileWrite, DamagedFileStillReadsBackWhatWasWritten) {
    // The first two strings are built with a length because they hold zero bytes, and a plain
    // literal would end at the first of them.
    const std::string damaged[] = {
        std::string("[enable]\nadf=1\n\0\0\0\0\n[vfr]\ndefault=1200\n", 32),
        std::string("[enable]\nadf=1\n\0[x]=1\n", 22),
        "[enable]\nadf=1\n[\n[vfr]\ndefault=1200\n",
        "[enable]\nadf=1\n\v[vfr]\ndefault=1200\n",
        "\xEF\xBB\xBF[",
    };
    for (const std::string& file : damaged) {
        TempFolder folder;
        const std::string path = folder.file("radio.ini");
        testfiles::writeFile(path, file);
        ASSERT_TRUE(platform::writeProfileString(path, "vfr", "default", "7000.00"));
        // A second write into the same damaged file: the checks below want the first value to
        // survive it.
        ASSERT_TRUE(platform::writeProfileString(path, "enable", "gauges", "1"));
        // Prints control and zero bytes as escapes, so a failure below shows which damaged text
        // caused it.
        SCOPED_TRACE(testing::PrintToString(file));
        expectValues(path, {{"vfr", "default", "7000.00"}, {"enable", "gauges", "1"}});
        // The last text has no adf key, so there is no old value to check.
        if (file.find("adf") != std::string::npos) expectValues(path, {{"enable", "adf", "1"}});
    }
}
#endif

TEST(ProfileOpen, OnlyExistingFiles) {
    TempFolder folder;
    const std::string path = folder.file("radio.cfg");
    EXPECT_FALSE(platform::canOpenForReading(path));
    testfiles::writeFile(path, "[Version]\n");
    EXPECT_TRUE(platform::canOpenForReading(path));
    // A folder exists too, and on POSIX systems it can even be opened read-only, so a successful
    // open alone is not enough for a yes.
    EXPECT_FALSE(platform::canOpenForReading(folder.path().string()));
}

}  // namespace
