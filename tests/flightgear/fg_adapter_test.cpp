// The adapter without FlightGear: output lines into the table, the program's writes out as
// input lines, writes held until FlightGear shows them, the reload count, and the generated
// files agreeing with the line layout.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fg_adapter.h"
#include "fg_protocol.h"

#include <gtest/gtest.h>

using namespace tolvane::flightgear;
namespace sm = tolvane::simmodule;

namespace {

// A FlightGear output line: every property "0" unless given.
std::string lineFor(const std::vector<MappingRow>& rows, std::map<std::string, std::string> values,
                    std::uint32_t echo = 0) {
    // A row feeds up to two fields, and a negative index means it has none. That index is tested
    // before the property is used, because a row may have a null property and no map key can be
    // made from that.
    const OutputLayout layout = outputLayout(rows);
    std::vector<std::string> fields(layout.fieldCount, "0");
    // Field 0 is the echo, the serial of the last write FlightGear has applied; the rows' values
    // go into the other fields.
    fields[0] = std::to_string(echo);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (layout.first[i] >= 0 && values.count(rows[i].property)) fields[layout.first[i]] = values[rows[i].property];
        if (layout.second[i] >= 0 && values.count(rows[i].second)) fields[layout.second[i]] = values[rows[i].second];
    }
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "\t" : "") + fields[i];
    return line + "\n";
}

// A client's request block with write records.
struct Block {
    // Zeroed, and filled from the front with at as the write position. All records and the closing
    // zero word have to fit into these 4096 bytes.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x1000, 0);
    std::size_t at = 0;
    // Low byte first: 0x311A is stored as 1A 31 00 00.
    void word(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    // A write record is the word 2, the offset, the size and then the low bytes of the value, so a
    // two-byte write takes 14 bytes. The size may be at most 4, as a shift by 32 or more is
    // undefined. Returns the block so that writes can be chained.
    Block& write(std::uint32_t offset, std::uint32_t size, std::uint32_t value) {
        word(2), word(offset), word(size);
        for (std::uint32_t i = 0; i < size; ++i) bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
        return *this;
    }
};

// One input line taken apart: the key is the index of a mapping row, and the serial is the number
// FlightGear echoes back once it has applied the write.
struct Written {
    std::size_t key;
    double value;
    std::uint32_t serial;
};

std::vector<Written> parse(const std::vector<std::string>& lines) {
    std::vector<Written> out;
    for (const std::string& l : lines) {
        Written w{};
        unsigned serial = 0;
        // All three fields must be read. A line that fails is reported but still appended, so the
        // count matches the lines taken.
        EXPECT_EQ(std::sscanf(l.c_str(), "%zu\t%lf\t%u", &w.key, &w.value, &serial), 3) << l;
        w.serial = serial;
        out.push_back(w);
    }
    return out;
}

class AdapterTest : public testing::Test {
protected:
    // Declared before the adapter, which is built on it; members are constructed in this order and
    // destroyed in reverse.
    sm::SimModule module{sm::ModuleOptions{}};
    Adapter adapter{module, Family::C172p};
    Clock::time_point t0 = Clock::now();

    // The row index is also the key in the input lines. An unknown property is reported as a
    // failure and gives 0, which is itself a valid key, so the test runs on.
    std::size_t keyOf(const char* property) {
        for (std::size_t i = 0; i < adapter.rows().size(); ++i)
            if (adapter.rows()[i].property && std::strcmp(adapter.rows()[i].property, property) == 0) return i;
        ADD_FAILURE() << property;
        return 0;
    }
    void send(Block& b) {
        // A zero word ends the records. The ASSERT below leaves only this helper, not the test
        // that called it.
        b.word(0);
        ASSERT_EQ(module.answerBlock(b.bytes.data(), b.bytes.size(), 0), 1u);
    }
    // The time is given in milliseconds after t0, so a test can move past a hold without waiting.
    bool line(std::map<std::string, std::string> values, std::uint32_t echo = 0, int ms = 0) {
        return adapter.takeLine(lineFor(adapter.rows(), std::move(values), echo), t0 + std::chrono::milliseconds(ms));
    }
};

TEST_F(AdapterTest, OutputLineFillsTheTable) {
    ASSERT_TRUE(line({{"/instrumentation/comm[0]/frequencies/standby-mhz", "121.725"},
                      {"/instrumentation/transponder/id-code", "7000"},
                      {"/instrumentation/nav[0]/to-flag", "0"},
                      {"/instrumentation/nav[0]/from-flag", "1"},
                      {"/instrumentation/dme/indicated-distance-nm", "7.25"},
                      {"/instrumentation/dme/in-range", "1"},
                      {"/controls/switches/master-bat", "1"},
                      {"/instrumentation/kma20/nav1", "1"}}));
    // The frequency is kept as four decimal digits, one per nibble, without the leading 1 and the
    // last decimal: 121.725 becomes 0x2172.
    EXPECT_EQ(module.get(0x311A, 2), 0x2172u);
    EXPECT_EQ(module.get(0x0354, 2), 0x7000u);
    // Two properties end up in one byte: to-flag 0 with from-flag 1 gives 2.
    EXPECT_EQ(module.get(0x0C4B, 1), 2u);
    EXPECT_EQ(module.get(0x0C33, 4), 0x322E3720u);  // " 7.2"
    EXPECT_EQ(module.get(0x3103, 1), 1u);
    EXPECT_EQ(module.get(0x3102, 1), 0u);
    EXPECT_EQ(module.get(0x3122, 1), 0x90u);  // COM 1 transmit is the module's default, kept
    // The module's own words are untouched.
    EXPECT_EQ(module.get(0x3304, 4), 0x40000000u);
}

TEST_F(AdapterTest, LineOfAnotherLayoutChangesNothing) {
    const std::uint32_t before = module.get(0x311A, 2);
    // Too few fields for the layout, although the line itself is well formed.
    EXPECT_FALSE(adapter.takeLine("1\t121.5\n", t0));
    std::string longer = lineFor(adapter.rows(), {{"/instrumentation/comm[0]/frequencies/standby-mhz", "124.0"}});
    // One extra field in front of the newline. The frequency differs from the table's, so taking
    // the line in spite of its length would show.
    longer.insert(longer.size() - 1, "\t0");
    EXPECT_FALSE(adapter.takeLine(longer, t0));
    EXPECT_EQ(module.get(0x311A, 2), before);
}

TEST_F(AdapterTest, ProgramWriteGoesOutAndHoldsUntilFlightGearShowsIt) {
    const char* standby = "/instrumentation/comm[0]/frequencies/standby-mhz";
    ASSERT_TRUE(line({{standby, "121.5"}}));
    Block b;
    b.write(0x311A, 2, 0x1802);
    send(b);
    const auto out = parse(adapter.takeOutgoing());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key, keyOf(standby));
    // The digits 1802 stand for 118.02, and the 5 that the four digits can't hold is put back:
    // 118.025.
    EXPECT_NEAR(out[0].value, 118.025, 1e-9);
    // A write is handed out once; it isn't repeated while the hold lasts.
    EXPECT_TRUE(adapter.takeOutgoing().empty());

    // A line FlightGear sent before it applied the write does not take the value back ...
    ASSERT_TRUE(line({{standby, "121.5"}}, out[0].serial - 1, 10));
    EXPECT_EQ(module.get(0x311A, 2), 0x1802u);
    // ... the first line after it does, whatever FlightGear made of it.
    ASSERT_TRUE(line({{standby, "118.05"}}, out[0].serial, 20));
    EXPECT_EQ(module.get(0x311A, 2), 0x1805u);
}

TEST_F(AdapterTest, HoldEndsWhenFlightGearNeverShowsTheWrite) {
    const char* code = "/instrumentation/transponder/id-code";
    ASSERT_TRUE(line({{code, "1200"}}));
    Block b;
    b.write(0x0354, 2, 0x7700);
    send(b);
    const Clock::time_point written = Clock::now();  // the hold runs from the write, a little after t0
    ASSERT_EQ(parse(adapter.takeOutgoing()).size(), 1u);
    // The echo stays 0, so only time can end this hold. The line comes 1 ms short of the hold
    // counted from t0, which is earlier than the write, and so still falls inside it.
    ASSERT_TRUE(line({{code, "1200"}}, 0, static_cast<int>(Adapter::WriteHold.count()) - 1));
    EXPECT_EQ(module.get(0x0354, 2), 0x7700u);
    ASSERT_TRUE(adapter.takeLine(lineFor(adapter.rows(), {{code, "1200"}}),
                                 written + Adapter::WriteHold + std::chrono::milliseconds(1)));
    EXPECT_EQ(module.get(0x0354, 2), 0x1200u);
}

TEST_F(AdapterTest, AdfFieldsGoOutAsOneFrequencyAndBothHold) {
    const char* adf = "/instrumentation/adf[0]/frequencies/selected-khz";
    Block b;
    // The frequency is spread over two offsets: 0x0234 holds 234, and 0x0105 holds the thousands
    // in its high byte and the tenths in its low one, so together they make 1234.5.
    b.write(0x034C, 2, 0x0234).write(0x0356, 2, 0x0105);
    send(b);
    const auto out = parse(adapter.takeOutgoing());
    ASSERT_FALSE(out.empty());
    // The number of lines is left open, but each must carry the whole frequency, never one built
    // from half of the two writes.
    for (const Written& w : out) {
        EXPECT_EQ(w.key, keyOf(adf));
        EXPECT_NEAR(w.value, 1234.5, 1e-9);
    }
    // A line from before the write carries another frequency; both offsets have to resist it, not
    // just the one written last.
    ASSERT_TRUE(line({{adf, "350"}}, out.back().serial - 1, 10));
    EXPECT_EQ(module.get(0x034C, 2), 0x0234u);
    EXPECT_EQ(module.get(0x0356, 2), 0x0105u);
}

TEST_F(AdapterTest, AudioByteSendsItsReceiversAndKeepsTheTransmitBits) {
    Block b;
    // 0x80 is a transmit bit, 0x10 the NAV 1 receiver and 0x01 the ADF.
    b.write(0x3122, 1, 0x80 | 0x10 | 0x01);
    send(b);
    std::map<std::size_t, double> sent;
    std::uint32_t last = 0;
    // The map keeps the last value per key, and last ends up as the serial of the final line,
    // which the line below echoes to end the hold.
    for (const Written& w : parse(adapter.takeOutgoing())) sent[w.key] = w.value, last = w.serial;
    // All five receivers go out, the ones switched off as well, so that FlightGear can turn them
    // off.
    EXPECT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[keyOf("/instrumentation/kma20/nav1")], 1);
    EXPECT_EQ(sent[keyOf("/instrumentation/kma20/nav2")], 0);
    EXPECT_EQ(sent[keyOf("/instrumentation/kma20/adf")], 1);
    // FlightGear has no microphone selector: its lines leave the transmit bits alone.
    ASSERT_TRUE(line({{"/instrumentation/kma20/nav1", "1"}, {"/instrumentation/kma20/adf", "1"}}, last, 10));
    EXPECT_EQ(module.get(0x3122, 1), 0x91u);
}

TEST_F(AdapterTest, OffsetWithoutCounterpartKeepsWhatWasWritten) {
    // A module and adapter of its own, because the fixture's adapter is built for the other
    // family.
    sm::SimModule genericModule{sm::ModuleOptions{}};
    Adapter generic(genericModule, Family::Generic);
    Block b;
    b.write(0x07BC, 4, 1);
    b.word(0);
    ASSERT_EQ(genericModule.answerBlock(b.bytes.data(), b.bytes.size(), 0), 1u);
    EXPECT_TRUE(generic.takeOutgoing().empty());
    // The line has "0" in every field, so a mapping of this offset would overwrite the 1.
    ASSERT_TRUE(generic.takeLine(lineFor(generic.rows(), {}), t0));
    EXPECT_EQ(genericModule.get(0x07BC, 4), 1u);
}

// The count in the table is the adapter's own and not FlightGear's number: going from 3 to 4
// raises it from 1 to 2, and repeated lines with the same number leave it alone.
TEST_F(AdapterTest, ReloadCountRisesOnResetAndOnComingBack) {
    EXPECT_EQ(module.get(0x3F02, 2), 1u);  // not 0: the program's first look is a change
    ASSERT_TRUE(line({{ReloadCount, "3"}}));  // the count FlightGear had when we met is no reload
    ASSERT_TRUE(line({{ReloadCount, "3"}}));
    EXPECT_EQ(module.get(0x3F02, 2), 1u);
    ASSERT_TRUE(line({{ReloadCount, "4"}}));
    ASSERT_TRUE(line({{ReloadCount, "4"}}));
    EXPECT_EQ(module.get(0x3F02, 2), 2u);
    // A FlightGear started anew counts from 0 again; its coming back is one reload.
    adapter.lost();
    // Counts once for coming back, although 1 is lower than the 4 seen before; it becomes the new
    // base, so the next line adds nothing.
    ASSERT_TRUE(line({{ReloadCount, "1"}}));
    ASSERT_TRUE(line({{ReloadCount, "1"}}));
    EXPECT_EQ(module.get(0x3F02, 2), 3u);
}

TEST(FlightGearFiles, ProtocolAndAddonFollowTheLayout) {
    for (Family f : {Family::C172p, Family::Generic}) {
        const auto rows = rowsFor(f);
        const std::string xml = protocolXml(rows);
        // Cut off before the input section, whose chunks would otherwise be counted too.
        const std::string output = xml.substr(0, xml.find("<input>"));
        std::size_t chunks = 0;
        for (std::size_t at = output.find("<chunk>"); at != std::string::npos; at = output.find("<chunk>", at + 1)) ++chunks;
        // The field count includes the echo in front, so the protocol needs a chunk for that as
        // well.
        EXPECT_EQ(chunks, outputLayout(rows).fieldCount) << familyName(f);
        EXPECT_NE(xml.find(InputSerial), std::string::npos);

        // The add-on's list has one entry per row, so the keys tolvane-fg sends line up.
        const std::string nas = addonMainNas(rows);
        // The text from the start of the list to the first closing bracket; each entry is
        // recognized by its line break and two spaces of indent.
        const std::string list = nas.substr(nas.find("var rows = ["), nas.find("];") - nas.find("var rows = ["));
        std::size_t entries = 0;
        for (std::size_t at = list.find("\n  "); at != std::string::npos; at = list.find("\n  ", at + 1)) ++entries;
        EXPECT_EQ(entries, rows.size()) << familyName(f);
    }
    // Key, value with six decimals and serial, separated by tabs and ended by a newline, the form
    // that parse reads above.
    EXPECT_EQ(inputLine(7, 118.025, 42), "7\t118.025000\t42\n");
}

}  // namespace
