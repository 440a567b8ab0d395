// radio.ini and radio.cfg as the program reads and writes them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/settings.h"
#include "panels/cells.h"
#include "test_files.h"

using namespace tolvane;

namespace {

// Whole lines, whatever the line ends (Windows writes CR LF).
bool hasLine(const std::string& text, const std::string& line) {
    // Splits at each CR and each LF, so CR LF yields an extra empty piece between the two. That
    // does no harm as long as the line looked for is not empty.
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        // The last line may have no line end; it then runs to the end of the text.
        if (end == std::string::npos) end = text.size();
        if (text.compare(pos, end - pos, line) == 0) return true;
        pos = end + 1;
    }
    return false;
}

// Put into micCalibration before and after each test. The radio.cfg cases expect these same
// numbers wherever the file sets nothing, so the two have to change together.
const std::int32_t startCalibration[6] = {631, 490, 385, 296, 184, 104};

// The cells and micCalibration are globals, so they are reset on both sides of a test; the files
// member deletes radio.ini and radio.cfg when it is built and again when it goes.
class Settings : public testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_SETTINGS_USABLE();
        resetAllCells();
        std::copy(std::begin(startCalibration), std::end(startCalibration), micCalibration);
    }
    void TearDown() override {
        resetAllCells();
        std::copy(std::begin(startCalibration), std::end(startCalibration), micCalibration);
    }
    testfiles::SettingsFolder files;
};

TEST_F(Settings, NoIniGivesDefaultsAndStartValues) {
    loadChannelLists();
    for (int n = 0; n < PresetCount; ++n) {
        EXPECT_EQ(118.0, Com1Presets[n].value) << n;
        EXPECT_EQ(118.0, Com2Presets[n].value) << n;
    }
    EXPECT_EQ(1200.0, TransponderVfrCode.value);
    EXPECT_EQ(1200.0, TransponderCode.value);
    for (SimValue* c : {&Com1Active, &Com1Standby, &Com2Active, &Com2Standby}) EXPECT_EQ(118.0, c->value);
    for (SimValue* c : {&Nav1Active, &Nav1Standby, &Nav2Active, &Nav2Standby, &DmeFrequency})
        EXPECT_EQ(108.0, c->value);
    EXPECT_EQ(200.0, AdfActive.value);
    EXPECT_EQ(200.0, AdfStandby.value);
    EXPECT_EQ(1.0, AudioCom1Mic.value);
    // Plain stores: nothing waits to be written to the simulator.
    for (SimValue* c : {&Com1Active, &TransponderCode, &AdfActive, &AudioCom1Mic, &Com1Presets[0]})
        EXPECT_EQ(0, c->pending);
    for (int tag = 0; tag < 8; ++tag) EXPECT_EQ(tag != 0, readEnableFlag(tag)) << tag;
}

TEST_F(Settings, PresetsAndVfrCodeFromIni) {
    files.writeIni(
        "[comm1_channels]\nchannel1=121.50\nchannel07=130.0\nchannel32=  136.975 \n"
        "[COMM2_CHANNELS]\nCHANNEL2=122.8 kHz\nchannel3=abc\n"
        "[vfr]\ndefault=7000.00\n");
    loadChannelLists();
    EXPECT_EQ(121.5, Com1Presets[0].value);
    // channel07 is not the key of channel 7.
    EXPECT_EQ(118.0, Com1Presets[6].value);
    EXPECT_EQ(136.975, Com1Presets[31].value);
    EXPECT_EQ(122.8, Com2Presets[1].value);
    // A key that is present but holds no number gives 0, while a missing key gives the default
    // 118.
    EXPECT_EQ(0.0, Com2Presets[2].value);
    EXPECT_EQ(7000.0, TransponderVfrCode.value);
    EXPECT_EQ(7000.0, TransponderCode.value);
}

TEST_F(Settings, EnableFlagsFirstCharacterOne) {
    // Blanks after the equals sign are dropped before the first character is looked at, so " 1" is
    // on, and so is "10". An empty value is off, whereas a panel with no key here keeps its
    // default.
    files.writeIni("[enable]\ngauges=1\ndme=0\nadf=10\nautopilot=\ntransponder= 1\naudiopanel=yes\n");
    const bool expected[8] = {true, false, true, true, false, true, true, false};
    for (int tag = 0; tag < 8; ++tag) EXPECT_EQ(expected[tag], readEnableFlag(tag)) << tag;
}

TEST_F(Settings, EnableFlagWritesItsKey) {
    // Both values are the opposite of the default for their Tag, so reading them back proves they
    // came from the file.
    writeEnableFlag(6, false);
    writeEnableFlag(0, true);
    const std::string text = files.iniText();
    EXPECT_TRUE(hasLine(text, "adf=0")) << text;
    EXPECT_TRUE(hasLine(text, "gauges=1")) << text;
    EXPECT_FALSE(readEnableFlag(6));
    EXPECT_TRUE(readEnableFlag(0));
}

TEST_F(Settings, PresetAndVfrFormats) {
    // The two lists are written differently: the first with two decimals, the second in the
    // shortest form, so 121.5 becomes "121.50" in one and "121.5" in the other. As a double,
    // 136.975 lies just below the half-way point and is written as 136.97.
    writeComPreset(1, 3, 121.5);
    writeComPreset(2, 3, 121.5);
    writeComPreset(2, 4, 121.0);
    writeComPreset(1, 32, 136.975);
    writeVfrCode(7000);
    const std::string text = files.iniText();
    // Whole lines have to be compared here: a plain search for "channel3=121.5" would also succeed
    // on "channel3=121.50".
    for (const char* line : {"channel3=121.50", "channel3=121.5", "channel4=121", "channel32=136.97",
                             "default=7000.00"})
        EXPECT_TRUE(hasLine(text, line)) << line << " in\n" << text;
    loadChannelLists();
    EXPECT_EQ(121.5, Com1Presets[2].value);
    EXPECT_EQ(121.5, Com2Presets[2].value);
    EXPECT_EQ(121.0, Com2Presets[3].value);
    EXPECT_EQ(7000.0, TransponderVfrCode.value);
}

struct CfgCase {
    const char* name;
    const char* file;  // nullptr: no radio.cfg
    // 1 once both versions are read and the minimum is accepted, even if there is no mic list;
    // otherwise 0, and the calibration stays untouched.
    int result;
    std::int32_t mic[6];
};

// Versions compare as decimal numbers, not part by part: a minimum of 1.109 passes while 1.11 is
// too high. The mic list is stored field by field up to the first bad one, so "600,500,x,300" sets
// two values and leaves the other four.
const CfgCase cfgCases[] = {
    {"no file", nullptr, 0, {631, 490, 385, 296, 184, 104}},
    {"all six", "[Version]\nCurrent Version=1.0\nMinimum Version=1.0\n[Audiopanel]\nmic=600,500,400,300,200,100\n", 1,
     {600, 500, 400, 300, 200, 100}},
    {"minimum 1.11 too high", "[Version]\nCurrent Version=1.0\nMinimum Version=1.11\n[Audiopanel]\nmic=600,500,400,300,200,100\n",
     0, {631, 490, 385, 296, 184, 104}},
    {"minimum 1.2 too high", "[Version]\nCurrent Version=1.0\nMinimum Version=1.2\n[Audiopanel]\nmic=600,500,400,300,200,100\n",
     0, {631, 490, 385, 296, 184, 104}},
    {"minimum 1.109 accepted", "[Version]\nCurrent Version=1.0\nMinimum Version=1.109\n[Audiopanel]\nmic=1,2,3,4,5,6\n", 1,
     {1, 2, 3, 4, 5, 6}},
    {"bad field stops", "[Version]\nCurrent Version=1.0\nMinimum Version=1.0\n[Audiopanel]\nmic=600,500,x,300\n", 1,
     {600, 500, 385, 296, 184, 104}},
    {"blank before a number", "[Version]\nCurrent Version=1\nMinimum Version=1\n[Audiopanel]\nmic=600, 500,\t400\n", 1,
     {600, 500, 400, 296, 184, 104}},
    {"blank before a comma stops", "[Version]\nCurrent Version=1\nMinimum Version=1\n[Audiopanel]\nmic=600 ,500\n", 1,
     {600, 490, 385, 296, 184, 104}},
    {"number too large stops", "[Version]\nCurrent Version=1\nMinimum Version=1\n[Audiopanel]\nmic=7,99999999999,3\n", 1,
     {7, 490, 385, 296, 184, 104}},
    {"no mic", "[Version]\nCurrent Version=1\nMinimum Version=1\n", 1, {631, 490, 385, 296, 184, 104}},
    {"current version malformed", "[Version]\nCurrent Version=1.0x\nMinimum Version=1.0\n[Audiopanel]\nmic=1,2,3,4,5,6\n", 0,
     {631, 490, 385, 296, 184, 104}},
    {"current version missing", "[Version]\nMinimum Version=1.0\n[Audiopanel]\nmic=1,2,3,4,5,6\n", 0,
     {631, 490, 385, 296, 184, 104}},
    {"minimum version missing", "[Version]\nCurrent Version=1.0\n[Audiopanel]\nmic=1,2,3,4,5,6\n", 0,
     {631, 490, 385, 296, 184, 104}},
};

TEST_F(Settings, RadioCfgCases) {
    for (const CfgCase& c : cfgCases) {
        // readRadioCfg overwrites only the fields it can read, so without this a case would see
        // numbers left by the one before.
        std::copy(std::begin(startCalibration), std::end(startCalibration), micCalibration);
        std::error_code ignored;
        // The previous case's file has to go, or a case without a file would read it. This form of
        // remove reports an error instead of throwing.
        std::filesystem::remove(files.cfg(), ignored);
        if (c.file) files.writeCfg(c.file);
        EXPECT_EQ(c.result, readRadioCfg()) << c.name;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.mic[i], micCalibration[i]) << c.name << " value " << i;
    }
}

struct NumberCase {
    const char* text;
    double value;
};

TEST(ConvertNumber, LongestLeadingNumber) {
    // Reading stops at the first character that can't continue the number: "1,5" gives 1, and "1e"
    // gives 1 because an exponent needs digits. Text with no leading number gives 0.
    const NumberCase cases[] = {
        {"118.0", 118.0}, {"  121.50", 121.5}, {"122.8 kHz", 122.8}, {"abc", 0.0},  {"", 0.0},
        {"-5", -5.0},     {"+7.5", 7.5},       {".5", 0.5},           {"5.", 5.0},   {"1,5", 1.0},
        {"1e3", 1000.0},  {"1e", 1.0},         {"1200", 1200.0},      {"-", 0.0},    {".", 0.0},
    };
    for (const NumberCase& c : cases) EXPECT_EQ(c.value, convertNumber(c.text)) << '"' << c.text << '"';
}

TEST(FormatNumber, FixedAndGeneral) {
    EXPECT_EQ("121.50", formatFixed2(121.5));
    EXPECT_EQ("7000.00", formatFixed2(7000));
    // The small addition puts the value clearly above the half-way point between 118.02 and
    // 118.03, so it has to round up.
    EXPECT_EQ("118.03", formatFixed2(118.025 + 1e-9));
    EXPECT_EQ("121.5", formatGeneral15(121.5));
    EXPECT_EQ("121", formatGeneral15(121.0));
    EXPECT_EQ("136.975", formatGeneral15(136.975));
    // The sum is slightly more than 0.3 as a double; 15 significant digits hide the difference,
    // where 17 would show it.
    EXPECT_EQ("0.3", formatGeneral15(0.1 + 0.2));
}

}  // namespace
