// Writes the seed corpora of the fuzz targets: the real cases each target starts from. Run by
// scripts/fuzz into fuzz/corpus/<target>/ (files already there are kept).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/sim_reads.h"
#include "sim/sim_writes.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Must be set before any seed function runs, because put builds its paths from it; main does so
// right after checking its arguments.
std::string root;

// The folder root/target must already exist, since fopen creates files but not folders. A file of
// the same name is replaced. When the open fails, the reason goes to stderr and the run continues
// with the next seed, so one bad folder does not stop the others.
void put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string path = root + "/" + target + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

void profileSeeds() {
    std::string channels1, channels2;
    for (int n = 1; n <= 32; ++n) {
        // The remainder keeps the whole part between 118 and 135: n = 17 gives 135 and n = 18
        // starts again at 118. The second list has the same frequencies written with one decimal,
        // so both spellings get read.
        channels1 += "channel" + std::to_string(n) + "=" + std::to_string(118 + n % 18) + ".50\n";
        channels2 += "channel" + std::to_string(n) + "=" + std::to_string(118 + n % 18) + ".5\n";
    }
    const std::string ini = "[enable]\ngauges=0\naudiopanel=1\ncom1/nav1=1\ncom2/nav2=1\ndme=1\ntransponder=1\n"
                            "adf=1\nautopilot=1\n[comm1_channels]\n" + channels1 +
                            "[comm2_channels]\n" + channels2 + "[vfr]\ndefault=7000.00\n";
    put("fuzz_profile", "radio_ini_full", text(ini));
    std::string crlf;
    for (char c : ini) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    put("fuzz_profile", "radio_ini_crlf", text(crlf));
    // This one mixes a section name in capitals, blanks around keys and values, a quoted value,
    // channel07 beside channel7, trailing letters, a section that appears twice and a last line
    // without a newline.
    put("fuzz_profile", "radio_ini_odd",
        text("; written by hand\n[ENABLE]\n  GAUGES = 1 \nadf=\"0\"\n\n[comm1_channels]\nchannel07=121.5\nchannel7 = 122x\n"
             "[vfr]\ndefault=abc\n[comm1_channels]\nchannel1=119.25"));
    put("fuzz_profile", "radio_ini_empty", text(""));
    put("fuzz_profile", "radio_cfg",
        text("[Version]\nCurrent Version=1.0\nMinimum Version=1.0\n[Audiopanel]\nmic=600,500,400,300,200,100\n"));
    // Read as decimals 1.11 is below 1.2, but compared part by part 11 is above 2, so the two ways
    // of comparing versions disagree on this file.
    put("fuzz_profile", "radio_cfg_too_new",
        text("[Version]\nCurrent Version=1.2\nMinimum Version=1.11\n[Audiopanel]\nmic=600,500,400,300,200,100\n"));
    // Here the numbers have trailing junk, and the mic list has four entries, one of them not a
    // number, where the other files have six.
    put("fuzz_profile", "radio_cfg_bad_mic",
        text("[Version]\r\nCurrent Version=1.0x\r\nMinimum Version=1.109\r\n[Audiopanel]\r\nmic= 600, 500,x,300\r\n"));
}

// One send of the fake transport: how it ends, a table patch, a scribble over the block.
struct Send {
    unsigned char how = 0;  // 0 reply 1, 1 reply as given, 2 time-out, 3 system error
    unsigned tableOffset = 0;
    // At most 255 bytes, as ipcInput stores the length in a single byte; the same holds for
    // scribble.
    std::string tableBytes;
    unsigned blockOffset = 0;
    std::string scribble;
    unsigned reply = 1;
};

// Lays out the mode byte and then the sends one after another without separators, so a reader
// finds the next send only by following the lengths. Offsets go low byte first. A default Send
// takes 7 bytes (how, two offset bytes, a zero length, then three more for the block), so twelve
// of them after the mode byte make 85.
Bytes ipcInput(unsigned char mode, const std::vector<Send>& sends) {
    Bytes b{mode};
    for (const Send& s : sends) {
        b.push_back(s.how);
        b.push_back(s.tableOffset & 0xFF);
        b.push_back(s.tableOffset >> 8);
        b.push_back(static_cast<unsigned char>(s.tableBytes.size()));
        b.insert(b.end(), s.tableBytes.begin(), s.tableBytes.end());
        // A time-out or system error ends the record here, with no block scribble and no reply.
        if (s.how >= 2) continue;
        b.push_back(s.blockOffset & 0xFF);
        b.push_back(s.blockOffset >> 8);
        b.push_back(static_cast<unsigned char>(s.scribble.size()));
        b.insert(b.end(), s.scribble.begin(), s.scribble.end());
        if (s.how == 1)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(s.reply >> (8 * i)));
    }
    return b;
}

void ipcSeeds() {
    const Send ok;
    const std::vector<Send> good(12, ok);
    put("fuzz_ipc_reply", "connected_exchanges", ipcInput(1, good));
    std::vector<Send> v = good;
    // how must be 1 for the zero reply to count, because with how 0 the reply field is not written
    // at all.
    v[3] = Send{1, 0, "", 0, "", 0};
    put("fuzz_ipc_reply", "rejected_reply", ipcInput(1, v));
    v[3] = Send{};
    v[3].how = 2;
    put("fuzz_ipc_reply", "timed_out", ipcInput(1, v));
    v[3] = Send{};
    v[3].how = 3;
    put("fuzz_ipc_reply", "send_error", ipcInput(1, v));
    v = good;
    v[1].tableOffset = 0x0C29;
    v[1].tableBytes = std::string("inf\0", 4) + "\0nan";
    v[2].tableOffset = 0x0C29;
    v[2].tableBytes = "1e99";
    put("fuzz_ipc_reply", "dme_texts", ipcInput(0x81, v));
    v = good;
    v[0].tableOffset = 0x3304;
    // The explicit length keeps the zero byte; built from the bare literal, the string would end
    // after its first byte.
    v[0].tableBytes = std::string("\x05\x00\x98\x19", 4);
    put("fuzz_ipc_reply", "old_module", ipcInput(1, v));
    v = good;
    v[0].tableOffset = 0x3308;
    v[0].tableBytes = std::string("\x07\x00\x00\x00", 4);
    put("fuzz_ipc_reply", "fallback_class_bad_pattern", ipcInput(2, v));
    v = good;
    v[0].tableOffset = 0x3304;
    // Eight bytes from 0x3304 reach up to 0x330B, so they also cover the four at 0x3308 that the
    // seed before this one patches.
    v[0].tableBytes = std::string(8, '\0');
    put("fuzz_ipc_reply", "versions_zero", ipcInput(1, v));
    // The peer spoils the first record's tag and size, and a later record's id.
    v = good;
    v[2].blockOffset = 8;
    v[2].scribble = "\xff\xff\xff\x7f\xff\xff\xff\xff";
    v[3].blockOffset = 20;
    v[3].scribble = "\x07\x00\x00\x00";
    put("fuzz_ipc_reply", "spoilt_records", ipcInput(1, v));
}

void decoderSeeds() {
    using namespace tolvane;
    SimReadBuffers rb{};
    SimStaging st{};
    // Converts 700 feet per minute to metres per second scaled by 256: 179200 / 196.85 is about
    // 910.
    rb.verticalSpeed = 700 * 256 / (60 * 3.28084);
    rb.outerMarker = 1;
    // The counts leave out the closing zero of these texts; whatever follows them in the field is
    // still zero from the initialisation of rb.
    std::memcpy(rb.dme1Distance, "12.5", 4);
    std::memcpy(rb.dme1Speed, "140", 3);
    std::memcpy(rb.dme2Distance, "0.0", 3);
    std::memcpy(rb.dme2Speed, "0", 1);
    rb.nav1Needle = -40;
    rb.nav1ToFrom = 1;
    rb.adfBearing = 0x4000;
    rb.switchByteA = 1;
    rb.switchByteB = 1;
    rb.altitude = 5500;
    st.altimeter = 1013 * 16;
    st.adfMain = 0x0345;
    st.adfExtension = 0x0105;
    st.com1Active = 0x1900;
    st.com1Standby = 0x2150;
    st.nav1Active = 0x1030;
    st.nav2Active = 0x1175;
    st.transponder = 0x7000;
    st.dmeSource = 1;
    st.apMaster = 1;
    // 5000 feet are 1524 metres; with 16 fractional bits that is about 99.9 million, well within
    // 32 bits.
    st.apAltitude = static_cast<std::int32_t>(5000 * 0.3048 * 65536);
    st.apVerticalSpeed = 500;
    st.apHeading = 0x8000;
    st.audioSelector = 0x1F;
    // Captures by reference, so an image shows rb and st as they stand at the call, and later
    // seeds keep whatever was not changed in between. The structs are copied raw, so a change to
    // their layout makes existing seed files mean something else. Of the five trailing bytes the
    // first is armed and the other four stay zero.
    auto image = [&](unsigned char armed) {
        Bytes b(sizeof rb + sizeof st + 5, 0);
        std::memcpy(b.data(), &rb, sizeof rb);
        std::memcpy(b.data() + sizeof rb, &st, sizeof st);
        b[sizeof rb + sizeof st] = armed;
        return b;
    };
    put("fuzz_decoders", "cruise", image(0));
    st.apMaster = 0;
    st.dmeSource = 2;
    // Here the count of 4 takes in the closing zero, which ends the new text inside the field.
    std::memcpy(rb.dme2Distance, "inf", 4);
    std::memcpy(rb.dme2Speed, "nan", 4);
    put("fuzz_decoders", "dme2_inf_nan_armed", image(0x1F));
    std::memcpy(rb.dme2Distance, "-1e9", 4);
    std::memcpy(rb.dme2Speed, "9999", 4);
    st.com1Active = 0xFFFF;
    st.transponder = 0xFFFF;
    // Written as a subtraction because 2147483648 does not fit an int, so negating it directly
    // would not give an int constant.
    rb.altitude = -2147483647 - 1;
    rb.verticalSpeed = 2147483647;
    put("fuzz_decoders", "extremes", image(0x05));
}

void panelSeeds() {
    unsigned char rest[52];
    // The inputs are active low: 14 bytes of ones are 112 released inputs, and pressing one clears
    // its bit.
    std::memset(rest, 0xFF, 14);
    std::memset(rest + 14, 0, 38);
    // Appends 53 bytes, the gap and one whole report. The gap is a single byte, so 255 is its
    // ceiling.
    auto pass = [](Bytes& b, unsigned char gap, const unsigned char* report) {
        b.push_back(gap);
        b.insert(b.end(), report, report + 52);
    };
    Bytes b{0xFF, 0x00};
    for (int i = 0; i < 4; ++i) pass(b, 25, rest);
    put("fuzz_panel_cycle", "at_rest", b);

    // Every counter byte stepped up and down.
    b = Bytes{0xFF, 0x00};
    unsigned char r[52];
    std::memcpy(r, rest, 52);
    for (int c = 0; c < 24; ++c) {
        r[14 + c] = 1;
        pass(b, 25, r);
        r[14 + c] = 0;
        pass(b, 25, r);
    }
    put("fuzz_panel_cycle", "every_counter", b);

    // Every input pressed and released in turn, then held past the long press.
    b = Bytes{0xFF, 0x00};
    for (int n = 0; n < 112; ++n) {
        std::memcpy(r, rest, 52);
        // Input 22 is bit 6 of byte 2, so that byte goes from 0xFF to 0xBF.
        r[n / 8] &= static_cast<unsigned char>(~(1 << (n % 8)));
        pass(b, 25, r);
        pass(b, 25, rest);
    }
    put("fuzz_panel_cycle", "every_button", b);
    b = Bytes{0xFF, 0x00};
    for (int n : {22, 23, 32, 80, 90}) {
        std::memcpy(r, rest, 52);
        r[n / 8] &= static_cast<unsigned char>(~(1 << (n % 8)));
        pass(b, 25, r);
        pass(b, 251, r);
        pass(b, 25, rest);
        // r still has the input's bit cleared, so the next pass presses it again together with the
        // counter change, and rest then releases it and returns the counter to 0.
        r[14 + 2] = 3;  // a knob turned while in programming mode
        pass(b, 25, r);
        pass(b, 25, rest);
    }
    put("fuzz_panel_cycle", "long_presses", b);

    // The analog selectors swept across their range.
    b = Bytes{0xFF, 0x00};
    for (int raw = 0; raw < 1024; raw += 37) {
        std::memcpy(r, rest, 52);
        for (int a : {1, 8}) {
            const int g = a / 4, k = a % 4;
            // Selectors come in groups of five bytes from 38: one byte with two high bits for each
            // of four selectors, then their four low bytes. For raw 999 (0x3E7), selector 1 puts 3
            // into bits 2 and 3 of byte 38 and 0xE7 into byte 40; selector 8 uses bytes 48 and 49.
            r[38 + 5 * g] = static_cast<unsigned char>((r[38 + 5 * g] & ~(3 << (2 * k))) | (((raw >> 8) & 3) << (2 * k)));
            // The report ends at byte 51, and selector 11 would have its low byte at 52. Selectors
            // 1 and 8 stay inside.
            if (39 + 5 * g + k < 52) r[39 + 5 * g + k] = static_cast<unsigned char>(raw & 0xFF);
        }
        pass(b, 25, r);
    }
    put("fuzz_panel_cycle", "analog_sweep", b);
    // Panels powered off and disabled.
    b = Bytes{0x00, 0x7F};
    for (int i = 0; i < 4; ++i) pass(b, 25, rest);
    put("fuzz_panel_cycle", "all_off", b);
}

}  // namespace

// The exit code is 2 for a wrong argument count and 0 otherwise, even when put could not write a
// file; such failures show only on stderr.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds CORPUS-FOLDER\n");
        return 2;
    }
    root = argv[1];
    profileSeeds();
    ipcSeeds();
    decoderSeeds();
    panelSeeds();
    return 0;
}
