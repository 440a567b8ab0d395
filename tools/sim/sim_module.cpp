/*
 * Holds the simulated state as a byte table and answers clients from it. A request block is a
 * chain of read and write records closed by a zero id; it is checked in full first, then applied
 * in order, then its writes are reported to an adapter. The later passes do no bounds checks of
 * their own and depend on that first one. Control commands and flight ticks reach the same table
 * through SimModule, whose single lock keeps each of them from seeing a block half applied.
 */
#include "sim_module.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

namespace tolvane::simmodule {

namespace {

constexpr std::uint32_t ReadId = 1;
constexpr std::uint32_t WriteId = 2;
// Both records start with id, offset and count, four bytes each. A write's data follows at once; a
// read has four more bytes, which this code does not look at, before the area to be filled.
constexpr std::uint32_t ReadHeader = 16;
constexpr std::uint32_t WriteHeader = 12;
// The module's version words: 0x3304 its version, 0x3308 the check pattern and the simulator.
constexpr std::uint32_t ModuleWordsBegin = 0x3304;
// The end is exclusive, so 0x3304 to 0x330B are protected. The client's version at 0x330A lies
// inside that range.
constexpr std::uint32_t ModuleWordsEnd = 0x330C;
constexpr std::uint32_t ClientVersionOffset = 0x330A;

// Assembled byte by byte because a record can start at any address: the data before it may have an
// odd length.
std::uint32_t u32At(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool validSize(std::uint32_t size) { return size == 1 || size == 2 || size == 4; }

// The sum is made in 64 bits. In 32 bits, offset 0xFFFFFFFF with count 2 would wrap to 1 and pass.
bool insideTable(std::uint64_t offset, std::uint64_t count) { return offset + count <= TableSize; }

}  // namespace

// The lowest address holds the lowest byte: 90 18 at 0x034E reads as 0x1890 with size 2. On
// refusal value is left untouched.
bool OffsetTable::get(std::uint32_t offset, std::uint32_t size, std::uint32_t& value) const {
    if (!validSize(size) || !insideTable(offset, size)) return false;
    value = 0;
    for (std::uint32_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return true;
}

bool OffsetTable::set(std::uint32_t offset, std::uint32_t size, std::uint32_t value) {
    if (!validSize(size) || !insideTable(offset, size)) return false;
    for (std::uint32_t i = 0; i < size; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
}

// Does no range check; the caller must already have established that offset + count fits the
// table, as blockIsWellFormed() does.
void OffsetTable::read(std::uint32_t offset, std::uint32_t count, std::uint8_t* out) const {
    if (count) std::memcpy(out, bytes.data() + offset, count);
}

// Decides for each byte, so a write may straddle the protected words: 16 bytes at 0x3300 store the
// first and last four and skip the eight between. The version is also merged by byte, so it may
// arrive in two writes. The range must have been checked before.
void OffsetTable::clientWrite(std::uint32_t offset, std::uint32_t count, const std::uint8_t* in) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = offset + i;
        if (at >= ModuleWordsBegin && at < ModuleWordsEnd) {
            if (at == ClientVersionOffset) clientVersion = static_cast<std::uint16_t>((clientVersion & 0xFF00) | in[i]);
            if (at == ClientVersionOffset + 1)
                clientVersion = static_cast<std::uint16_t>((clientVersion & 0x00FF) | in[i] << 8);
            continue;
        }
        bytes[at] = in[i];
    }
}

void loadDefaults(OffsetTable& t, const ModuleOptions& o) {
    t.set(0x3304, 4, o.moduleVersion);
    // With simVersion 7 this is 0xFADE0007: 0x3308 reads as 7 and 0x330A as 0xFADE, even after a
    // client has written its own version there.
    t.set(0x3308, 4, 0xFADE0000u | o.simVersion);
    // Avionics and battery switches on, so the panels have power.
    t.set(0x3102, 1, 1);
    t.set(0x3103, 1, 1);
    // Radios in BCD: COM 118.90 / 121.50, 124.70 / 119.10; NAV 110.90 / 113.90, 114.70 / 109.50.
    t.set(0x034E, 2, 0x1890);
    // The leading 1 of the frequency is left out, as four BCD digits have no room for it: 121.50
    // is stored as 0x2150.
    t.set(0x311A, 2, 0x2150);
    t.set(0x3118, 2, 0x2470);
    t.set(0x311C, 2, 0x1910);
    t.set(0x0350, 2, 0x1090);
    t.set(0x311E, 2, 0x1390);
    t.set(0x0352, 2, 0x1470);
    t.set(0x3120, 2, 0x0950);
    // ADF 350.0 kHz, squawk 1200, COM 1 transmitting.
    t.set(0x034C, 2, 0x0350);
    t.set(0x0356, 2, 0x0000);
    t.set(0x0354, 2, 0x1200);
    t.set(0x3122, 1, 0x80);
    // Altimeter 29.92 inHg in sixteenths of a millibar, courses, ADF bearing 45 degrees.
    t.set(0x0330, 2, 16211);
    t.set(0x0C4E, 2, 90);
    t.set(0x0C5E, 2, 270);
    // A full circle is 65536, so 45 degrees is 65536 / 8 = 8192.
    t.set(0x0C6A, 2, 8192);
    t.set(0x0C4B, 1, 1);
    // Aircraft at 1500 ft; autopilot set to 3000 ft (metres in 16.16) and 500 ft/min.
    t.set(0x3324, 4, 1500);
    // 3000 ft is 914.4 m, and times 65536 that is 59926118 after truncation.
    t.set(0x07D4, 4, static_cast<std::uint32_t>(3000 * 0.3048 * 65536));
    t.set(0x07F2, 2, 500);
    // DME texts, each a 4-byte field followed by a zero.
    std::memcpy(t.bytes.data() + 0x0C29, "12.3", 4);
    // The lengths leave out the terminator. The zero after each text is already there because the
    // table starts zeroed, so this expects a fresh table.
    std::memcpy(t.bytes.data() + 0x0C2E, "140", 3);
    std::memcpy(t.bytes.data() + 0x0C33, "5.6", 3);
    std::memcpy(t.bytes.data() + 0x0C38, "95", 2);
}

// Walks the chain without changing anything. A read of 4 bytes takes 16 + 4 = 20 bytes and its
// terminator 4, so the smallest block for it is 24 bytes. The 64-bit position keeps a huge count
// from wrapping, a start beyond the block fails at once, and each record advances at least 12
// bytes, so the walk ends. A lone terminator is well formed.
bool blockIsWellFormed(const std::uint8_t* block, std::size_t size, std::size_t start) {
    std::uint64_t at = start;
    for (;;) {
        if (at + 4 > size) return false;  // no terminator inside the block
        const std::uint32_t id = u32At(block + at);
        if (id == 0) return true;
        const std::uint64_t header = id == ReadId ? ReadHeader : id == WriteId ? WriteHeader : 0;
        if (header == 0 || at + header > size) return false;
        const std::uint32_t offset = u32At(block + at + 4);
        const std::uint32_t count = u32At(block + at + 8);
        if (at + header + count > size || !insideTable(offset, count)) return false;
        at += header + count;
    }
}

// Call only after blockIsWellFormed() accepted the same block and start. Since records run in
// order, a read placed after a write to the same offset returns the new value.
void applyBlock(std::uint8_t* block, std::size_t size, std::size_t start, OffsetTable& table) {
    std::size_t at = start;
    while (at + 4 <= size) {
        const std::uint32_t id = u32At(block + at);
        if (id != ReadId && id != WriteId) return;
        const std::uint32_t offset = u32At(block + at + 4);
        const std::uint32_t count = u32At(block + at + 8);
        if (id == ReadId) {
            table.read(offset, count, block + at + ReadHeader);
            at += ReadHeader + count;
        } else {
            table.clientWrite(offset, count, block + at + WriteHeader);
            at += WriteHeader + count;
        }
    }
}

void FlightModel::step(OffsetTable& t, double seconds) {
    std::uint32_t raw = 0;
    t.get(0x3324, 4, raw);
    // The table holds whole feet while altitudeFeet keeps the fraction. At 200 ft/min a 0.1 s step
    // is 0.33 ft, which would round away each time if the table's value were taken up again. Only
    // a value differing from the last one written replaces the fraction.
    const auto altitudeNow = static_cast<std::int32_t>(raw);
    // Someone set the altitude from outside: fly on from there.
    if (!started || altitudeNow != lastWrittenAltitude) altitudeFeet = altitudeNow;
    started = true;

    t.get(0x02C8, 4, raw);
    // Vertical speed is stored in 1/256 metre per second: 650 is about 500 ft/min.
    const double metresPerSecond256 = static_cast<std::int32_t>(raw);
    double feetPerMinute = metresPerSecond256 * 60 * 3.28084 / 256;

    std::uint32_t master = 0, altitudeHold = 0, target = 0, selected = 0;
    t.get(0x07BC, 4, master);
    t.get(0x07D0, 4, altitudeHold);
    t.get(0x07D4, 4, target);
    t.get(0x07F2, 2, selected);
    if (master != 0 && altitudeHold != 0) {
        const double targetFeet = static_cast<std::int32_t>(target) / (0.3048 * 65536);
        double rate = std::fabs(static_cast<double>(static_cast<std::int16_t>(selected)));
        // A selected speed below 100 ft/min, including 0, would hardly reach the target, so 700 is
        // used. The sign was dropped above because the direction comes from the gap.
        if (rate < 100) rate = 700;
        const double gap = targetFeet - altitudeFeet;
        // The distance covered in this step, 0.83 ft at 500 ft/min and 0.1 s. A gap no larger than
        // that is closed exactly, so the altitude does not swing around the target.
        const double reach = rate * seconds / 60;
        if (std::fabs(gap) <= reach) {
            altitudeFeet = targetFeet;
            feetPerMinute = 0;
        } else {
            feetPerMinute = gap > 0 ? rate : -rate;
            altitudeFeet += feetPerMinute * seconds / 60;
        }
        // Only the autopilot sets the vertical speed; otherwise it is left as it was set.
        const auto vs = static_cast<std::int32_t>(feetPerMinute / 60 / 3.28084 * 256);
        t.set(0x02C8, 4, static_cast<std::uint32_t>(vs));
    } else {
        altitudeFeet += feetPerMinute * seconds / 60;
    }
    lastWrittenAltitude = static_cast<std::int32_t>(std::lround(altitudeFeet));
    t.set(0x3324, 4, static_cast<std::uint32_t>(lastWrittenAltitude));
}

// The reply and delay are taken from moduleOptions, not from the parameter, which has been moved
// from by then. This relies on moduleOptions being declared before them.
SimModule::SimModule(ModuleOptions options)
    : moduleOptions(std::move(options)), replyValue(moduleOptions.reply), delayValue(moduleOptions.delayMs) {
    loadDefaults(table, moduleOptions);
}

// A malformed block returns before anything is applied or counted. Both callbacks run with the
// lock held, and it is not recursive, so they must not call back into get(), set() or the module's
// other locking methods; onClientWrite receives the table for that purpose.
std::uint32_t SimModule::answerBlock(std::uint8_t* block, std::size_t size, std::size_t start) {
    std::lock_guard<std::mutex> hold(lock);
    if (!blockIsWellFormed(block, size, start)) return 0;
    applyBlock(block, size, start, table);
    if (onClientWrite) reportWrites(block, size, start);
    ++handledBlocks;
    if (tamper) tamper(block, size);
    return replyValue;
}

// Walks the records a second time, which works because applying a block fills only data areas and
// leaves the headers alone. If two records write the same offset, both calls see the final value.
void SimModule::reportWrites(const std::uint8_t* block, std::size_t size, std::size_t start) {
    std::size_t at = start;
    while (at + 4 <= size) {
        const std::uint32_t id = u32At(block + at);
        if (id != ReadId && id != WriteId) return;
        const std::uint32_t offset = u32At(block + at + 4);
        const std::uint32_t count = u32At(block + at + 8);
        if (id == WriteId) onClientWrite(offset, count, table);
        at += (id == ReadId ? ReadHeader : WriteHeader) + count;
    }
}

// The word count must match exactly. With the defaults "get 3308 2" answers 7. A refused get
// answers 0, the same as a stored zero. Unlike a client's block, "set" can change the module's
// version words.
std::uint32_t SimModule::answerControl(const std::string& command) {
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    std::uint32_t offset = 0, size = 0, value = 0;
    if (words.size() == 1 && words[0] == "exchanges") return exchanges();
    if (words.size() == 3 && words[0] == "get" && parseOffset(words[1], offset) && parseSize(words[2], size))
        return get(offset, size);
    if (words.size() == 4 && words[0] == "set" && parseOffset(words[1], offset) && parseSize(words[2], size) &&
        parseValue(words[3], size, value))
        return set(offset, size, value) ? 1 : 0;
    return 0;
}

// Ticks arrive whether or not flying is enabled; without it the table stays as it was set.
void SimModule::tick(double seconds) {
    std::lock_guard<std::mutex> hold(lock);
    if (moduleOptions.fly) flight.step(table, seconds);
}

std::uint32_t SimModule::get(std::uint32_t offset, std::uint32_t size) {
    std::lock_guard<std::mutex> hold(lock);
    std::uint32_t value = 0;
    table.get(offset, size, value);
    return value;
}

bool SimModule::set(std::uint32_t offset, std::uint32_t size, std::uint32_t value) {
    std::lock_guard<std::mutex> hold(lock);
    return table.set(offset, size, value);
}

std::uint32_t SimModule::exchanges() {
    std::lock_guard<std::mutex> hold(lock);
    return handledBlocks;
}

std::uint16_t SimModule::clientVersion() {
    std::lock_guard<std::mutex> hold(lock);
    return table.clientVersion;
}

namespace {
// Signs are refused here because strtoull accepts them and would turn "-1" into a huge number. The
// whole text must be used up, so "12x" fails, and errno catches values beyond 64 bits.
bool parseUnsigned(const std::string& text, int base, std::uint64_t& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text.size() > 20) return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    out = v;
    return true;
}

// A bare "0x" is returned unchanged and then fails to parse, as the x is left over.
std::string withoutHexPrefix(const std::string& text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? text.substr(2) : text;
}
}  // namespace

// Always hexadecimal: "10" means 0x10. The last valid offset is FFFF.
bool parseOffset(const std::string& text, std::uint32_t& offset) {
    std::uint64_t v = 0;
    if (!parseUnsigned(withoutHexPrefix(text), 16, v) || v >= TableSize) return false;
    offset = static_cast<std::uint32_t>(v);
    return true;
}

bool parseSize(const std::string& text, std::uint32_t& size) {
    std::uint64_t v = 0;
    if (!parseUnsigned(text, 10, v) || !validSize(static_cast<std::uint32_t>(v))) return false;
    size = static_cast<std::uint32_t>(v);
    return true;
}

// The value must fit the field, signed or unsigned. For size 1 the span is 256: "255" and "-128"
// pass, "256" and "-129" do not, and "-1" becomes 255. The mask is for "-0", where 256 - 0 must
// give 0. size must already be 1, 2 or 4.
bool parseValue(const std::string& text, std::uint32_t size, std::uint32_t& value) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = negative ? text.substr(1) : text;
    const bool hex = withoutHexPrefix(digits) != digits;
    std::uint64_t magnitude = 0;
    if (!parseUnsigned(hex ? withoutHexPrefix(digits) : digits, hex ? 16 : 10, magnitude)) return false;
    const std::uint64_t span = std::uint64_t{1} << (8 * size);
    if (negative) {
        if (magnitude > span / 2) return false;
        value = static_cast<std::uint32_t>((span - magnitude) & (span - 1));
    } else {
        if (magnitude >= span) return false;
        value = static_cast<std::uint32_t>(magnitude);
    }
    return true;
}

}  // namespace tolvane::simmodule
