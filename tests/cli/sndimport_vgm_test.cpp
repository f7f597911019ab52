// sndimport on VGM files built byte by byte: what the chip plays becomes
// the object sndpack makes of the expected script, with the notices.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>


#include "tests/support/files.h"
#include "tests/support/gzipped.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

std::string le32(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// Each code unit goes out low byte first, so a character outside the basic plane becomes its
// surrogate pair. The two zero bytes end the string as GD3 needs; an empty text still takes 2
// bytes.
std::string utf16(const std::u16string& text)
{
    std::string out;
    for (char16_t unit : text)
        out += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    return out + std::string(2, '\0');
}

struct vgm_file {
    std::string commands;                 // from the data's start; the end command is the caller's
    std::uint32_t clock = 3579545;        // the clock field, flags included
    std::uint32_t version = 0x151;
    std::vector<std::u16string> tags;     // GD3 strings, none for no tag
    // As 0 stands for no loop, a loop to the very first command cannot be asked for.
    std::size_t loop_at = 0;              // a byte offset into commands, 0 for none
};

// A 1.51 header (the data at 0x40), the commands, and a GD3 tag.
std::string bytes_of(const vgm_file& f)
{
    std::string header(0x40, '\0');
    header.replace(0, 4, "Vgm ");
    header.replace(0x08, 4, le32(f.version));
    header.replace(0x0C, 4, le32(f.clock));
    header.replace(0x24, 4, le32(60));
    // Feedback 0x0006, a register width of 16 and a flags byte of 0. The length is given because
    // the literal holds zero bytes.
    header.replace(0x28, 4, std::string("\x06\x00\x10\x00", 4));
    header.replace(0x34, 4, le32(0x0C));
    // VGM offsets count from their own field: a loop to byte 9 of the commands stores 64 + 9 - 28,
    // or 45.
    if (f.loop_at)
        header.replace(0x1C, 4, le32(static_cast<std::uint32_t>(0x40 + f.loop_at - 0x1C)));
    std::string file = header + f.commands;
    if (!f.tags.empty()) {
        // Taken while file holds only the header and the commands, so it points at the tag's first
        // byte. The header changes here, hence file is put together again below.
        header.replace(0x14, 4, le32(static_cast<std::uint32_t>(file.size() - 0x14)));
        std::string strings;
        // A GD3 tag has 11 strings in a fixed order, so the ones a test leaves out are written
        // empty.
        for (int i = 0; i < 11; i++)
            strings += utf16(i < static_cast<int>(f.tags.size()) ? f.tags[static_cast<std::size_t>(i)] : u"");
        file = header + f.commands + "Gd3 " + le32(0x100) + le32(static_cast<std::uint32_t>(strings.size())) + strings;
    }
    // Done last, once any tag is on, as the field holds the file's length less the 4 bytes before
    // it.
    file.replace(0x04, 4, le32(static_cast<std::uint32_t>(file.size() - 4)));
    return file;
}

// For cases without a tag or a loop. A clock of 0 makes a file without the chip; bit 30 of the
// clock announces a second one.
std::string vgm(const std::string& commands, std::uint32_t clock = 3579545)
{
    vgm_file f;
    f.commands = commands;
    f.clock = clock;
    return bytes_of(f);
}

// Register writes: 0x50 and the byte, each.
std::string psg(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += {'\x50', static_cast<char>(v)};
    return out;
}

// n has to fit 16 bits, as higher ones are dropped: 735 goes out as 61 DF 02.
std::string wait_samples(unsigned n) { return {'\x61', static_cast<char>(n & 0xFF), static_cast<char>(n >> 8)}; }
// VGM time runs at 44100 samples a second, so a tick of 1/60 s is 735. Up to 89 ticks fit one
// command (65415 samples); 90 would wrap.
std::string wait_ticks(unsigned ticks) { return wait_samples(ticks * 735); }
const std::string end = "\x66";

// Tone 1 at count 254 (latch 1 00 0 1110, data 00 001111), attenuation a.
std::string tone_1(int attenuation) { return psg({0x8E, 0x0F, 0x90 | attenuation}); }

struct import_case {
    std::string label;
    std::string file;                  // the input's bytes
    std::vector<std::string> options;
    std::string script;                // what sndpack compiles into the expected object
    std::string out;                   // what sndimport prints
};

// The expected bytes come from sndpack and not from a table: each script is compiled and its
// object held against the imported one, byte for byte. A change of the object format made in both
// tools needs no edit here.
TEST(SndimportVgm, TheChipsStateTickByTickBecomesTheNotes)
{
    // The block's 4 bytes are themselves two chip writes, 50 9F and 50 00, so an importer that
    // failed to step over the block by its stated length would run them as commands.
    const std::string block = std::string("\x67\x66\x00", 3) + le32(4) + psg({0x9F, 0x00}).substr(0, 4);
    // Thirteen commands with 1 to 11 operand bytes, which the importer has to step over exactly.
    // The longest two are filled with 50, itself the chip's write command, so a wrong length could
    // leave filler to be read as writes to the chip.
    const std::string other_chips =
        std::string("\x31\x01\x40\x01\x02\x51\x01\x02\xA0\x01\x02\xC0\x01\x02\x03\xE0\x01\x02\x03\x04", 20) +
        "\x68" + std::string(11, '\x50') + std::string("\x90\x01\x02\x03\x04\x91\x01\x02\x03\x04", 10) +
        std::string("\x92\x01\x02\x03\x04\x05\x93", 7) + std::string(10, '\x50') +
        std::string("\x94\x01\x95\x01\x02\x03\x04", 7);
    // Writes go to the nearest tick. 367 samples past tick 5 is under half of 735, so attenuation
    // 5 replaces 4 within tick 5; 368 is over half and counts as tick 1. In the channel case tone
    // 2 starts at 63 * 16 + 1, 1009, and its new count after muting starts no note. At 4 MHz, 284
    // * 3579545 / 4000000 is about 254.1, so 254. Transposing by -24 multiplies the count by 4, to
    // 1016; -48 would give 4064 and is held to 1023. The split note's 65545 ticks are 65534 and
    // 11.
    const std::vector<import_case> cases = {
        {"a latch and a data byte", vgm(tone_1(0) + wait_ticks(30) + end), {}, "tone\na, 254, 0, 30\n", ""},
        {"a data byte to the latched attenuation", vgm(tone_1(9) + psg({0x03}) + wait_ticks(30) + end), {},
         "tone\na, 254, 3, 30\n", ""},
        {"the same values again start nothing",
         vgm(tone_1(0) + wait_ticks(10) + tone_1(0) + wait_ticks(20) + end), {}, "tone\na, 254, 0, 30\n", ""},
        {"a change undone within a tick",
         vgm(tone_1(0) + wait_ticks(10) + psg({0x9F}) + wait_samples(300) + psg({0x90}) + wait_ticks(20) + end),
         {}, "tone\na, 254, 0, 30\n", "main(): 1 change undone within a tick never sounds\n"},
        {"only the last of changes within a tick sounds",
         vgm(tone_1(0) + wait_ticks(10) + psg({0x95, 0x97}) + wait_ticks(20) + end), {},
         "tone\na, 254, 0, 10\n254, 7, 20\n", ""},
        {"every wait: 1/60 s, 1/50 s, short ones, another chip's",
         vgm(tone_1(0) + "\x62\x63\x7F\x8F" + wait_samples(3675 - 735 - 882 - 16 - 15) + tone_1(4) + "\x70" +
                   wait_samples(366) + tone_1(5) + wait_ticks(2) + end),  // 367 samples: still tick 5
         {}, "tone\na, 254, 0, 5\n254, 5, 2\n", "main(): 1 write to other chips ignored\n"},
        {"a write past half a tick belongs to the next",
         vgm(tone_1(0) + wait_samples(368) + tone_1(6) + wait_samples(735 * 3 - 368) + end), {},
         "tone\na, 254, 0, 1\n254, 6, 2\n", ""},
        {"every channel and the noise; silence is one note, trailing silence left out",
         vgm(psg({0xA1, 0x3F, 0xB2, 0xC0, 0x01, 0xD3, 0xE5, 0xF1}) + wait_ticks(4) +
                   psg({0xBF, 0xA2, 0x3E, 0xE6}) + wait_ticks(3) + psg({0xDF, 0xFF}) + wait_ticks(2) + end),
         {},
         "tone\n"
         "tone\na, 1009, 2, 4\n"
         "tone\na, 16, 3, 7\n0, 15, 2\n"  // the longest channel keeps the file's length
         "noise\nw, 1, 1, 4\nw, 2, 1, 3\n",
         ""},
        {"other chips' commands and a data block skipped",
         vgm(tone_1(0) + other_chips + block + wait_ticks(8) + end), {}, "tone\na, 254, 0, 8\n",
         "main(): 13 writes to other chips ignored\nmain(): 1 data block skipped\n"},
        {"a second chip and stereo writes ignored",
         vgm(tone_1(0) + "\x30\x9F\x30\x80\x4F\xFF" + wait_ticks(8) + end, 3579545u | 1u << 30), {},
         "tone\na, 254, 0, 8\n",
         "main(): 2 writes to the second SN76489 ignored\nmain(): 1 stereo write ignored\n"},
        {"a chip at 4 MHz: counts scaled to keep the pitch",
         vgm(psg({0x8C, 0x11, 0x90, 0xE4, 0xF0}) + wait_ticks(6) + end, 4000000u), {},  // 284: 440.1 Hz
         "tone\na, 254, 0, 6\nnoise\nw, 0, 0, 6\n",
         "main(): the chip runs at 4000000 Hz, not 3579545: its tone counts scaled by 3579545 / 4000000\n"
         "main(): the noise's rates 0 to 2 follow the chip's clock and cannot be scaled: they play at this chip's "
         "pitches\n"},
        {"transposed an octave up", vgm(tone_1(0) + wait_ticks(6) + end), {"-t", "12"},
         "tone\na, 127, 0, 6\n", ""},
        {"transposed past the lowest tone", vgm(tone_1(0) + wait_ticks(6) + end), {"-t", "-24"},
         "tone\na, 1016, 0, 6\n", ""},
        {"held to the chip's range", vgm(tone_1(0) + wait_ticks(6) + end), {"-t", "-48"},
         "tone\na, 1023, 0, 6\n",
         "main(): 1 note held to a count of 1 to 1023: scaled past the chip's range\n"},
        {"no end command: the data's end", vgm(tone_1(0) + wait_ticks(6)), {}, "tone\na, 254, 0, 6\n", ""},
        {"a long note is split", vgm(tone_1(0) + std::string(65535 + 10, '\x62') + end), {},
         "tone\na, 254, 0, 65534\n254, 0, 11\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        file_write(dir / "in.vgm", c.file);
        file_write(dir / "want.ass", c.script);
        ASSERT_EQ(tool_run(SNDPACK, {"-i", "want.ass", "-o", "want.aso"}, dir.path().string()).status, 0);
        std::vector<std::string> args = {"-i", "in.vgm", "-o", "got.aso"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        tool_result r = tool_run(SNDIMPORT, args, dir.path().string());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(file_read(dir / "got.aso"), file_read(dir / "want.aso"));
    }
}

// The output's ending picks a script or an object. Compiling the script has to give the very
// object a direct import gives, so the comments at its top must stay something sndpack can read
// past.
TEST(SndimportVgm, TheScriptSaysWhatTheFileIs)
{
    temp_dir dir;
    vgm_file f;
    f.commands = tone_1(0) + wait_ticks(30) + tone_1(3) + wait_ticks(10) + end;
    // The size of all that comes before the second tone, 6 + 3 bytes, so the loop lands on that
    // tone's first write, 30 ticks in.
    f.loop_at = tone_1(0).size() + wait_ticks(30).size();
    // Meaning goes by position: title at index 0, game at 2, author at 6, with the empty strings
    // between them getting no line. The title needs a surrogate pair, and the game holds an escape
    // sequence and a bell, which a terminal would act on if they were printed raw.
    f.tags = {u"Caf\u00e9 theme \U0001F3B5", u"", u"A \x1b[1mGame\a", u"", u"", u"", u"Some One"};
    file_write(dir / "song.vgm", bytes_of(f));
    tool_result r = tool_run(SNDIMPORT, {"-i", "song.vgm", "-o", "song.ass", "-v"}, dir.path().string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "main(): VGM 1.51, SN76489 at 3579545 Hz, noise feedback 0x0006 in a 16-bit register\n"
              "main(): title: Caf\u00e9 theme \U0001F3B5\n"
              "main(): game: A \\x1B[1mGame\\x07\n"  // escaped on the terminal; the script keeps it as read
              "main(): author: Some One\n"
              "main(): the file loops back to tick 30\n"
              "main(): channel 1: 2 notes\nmain(): channel 2: 0 notes\nmain(): channel 3: 0 notes\n"
              "main(): channel 4: 0 notes\n");
    std::string script = file_read(dir / "song.ass");
    EXPECT_EQ(script.substr(0, script.find("\n\n") + 2),
              "# imported from \"song.vgm\"\n"
              "# VGM 1.51, SN76489 at 3579545 Hz, noise feedback 0x0006 in a 16-bit register\n"
              "# title: Caf\u00e9 theme \U0001F3B5\n"
              "# game: A \x1b[1mGame\a\n"
              "# author: Some One\n"
              "# the file loops back to tick 30\n\n");
    ASSERT_EQ(tool_run(SNDPACK, {"-i", "song.ass", "-o", "back.aso"}, dir.path().string()).status, 0);
    ASSERT_EQ(tool_run(SNDIMPORT, {"-i", "song.vgm", "-o", "direct.aso"}, dir.path().string()).status, 0);
    EXPECT_EQ(file_read(dir / "back.aso"), file_read(dir / "direct.aso"));
}

TEST(SndimportVgm, ACompressedFileIsReadAsThePlainOne)
{
    temp_dir dir;
    std::string plain = vgm(tone_1(0) + wait_ticks(30) + tone_1(3) + wait_ticks(10) + end);
    file_write(dir / "plain.vgm", plain);
    file_write(dir / "packed.bin", gzipped(plain));  // told apart by content, not by name
    ASSERT_EQ(tool_run(SNDIMPORT, {"-i", "plain.vgm", "-o", "plain.aso"}, dir.path().string()).status, 0);
    tool_result r = tool_run(SNDIMPORT, {"-i", "packed.bin", "-o", "packed.aso"}, dir.path().string());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(file_read(dir / "packed.aso"), file_read(dir / "plain.aso"));
}

TEST(SndimportVgm, RefusedWithNothingWritten)
{
    const std::string good = vgm(tone_1(0) + wait_ticks(30) + end);
    std::string packed = gzipped(good);
    std::string damaged = packed;
    // A gzip header without optional fields takes 10 bytes, so index 10 is where the deflate
    // stream begins.
    damaged[10] = static_cast<char>(0xFF);  // the first deflate block's type: 11, reserved
    struct refusal {
        std::string label;
        std::string file;
        std::vector<std::string> options;
        std::string out;
    };
    // Positions count from the file's start and name the byte where the command begins: 64 of
    // header and the 6 of tone_1 make 70, and a block that opens the data is at 64. Cutting 10
    // bytes off the gzip file takes its 8-byte trailer and the last 2 bytes of compressed data.
    // The size limit is tried one byte over, at (64 << 20) + 1.
    const std::vector<refusal> cases = {
        {"a command cut off", vgm(tone_1(0) + "\x61\x10"), {},
         "main(): invalid VGM file: command runs past the end at byte 70\n"},
        {"an unknown command", vgm(tone_1(0) + "\x01" + end), {},
         "main(): invalid VGM file: unknown command 0x01 at byte 70\n"},
        {"a data block cut off", vgm(std::string("\x67\x66\x00", 3) + le32(100) + "abc"), {},
         "main(): invalid VGM file: data block runs past the end at byte 64\n"},
        {"a header cut off", "Vgm \x10\x00\x00\x00", {}, "main(): invalid VGM file: header runs past the end at byte 0\n"},
        {"a header cut off before its data offset", vgm("").substr(0, 0x34), {},
         "main(): invalid VGM file: header runs past the end at byte 0\n"},
        {"no SN76489", vgm(tone_1(0) + end, 0), {}, "main(): this VGM file has no SN76489 part\n"},
        {"gzip cut short", packed.substr(0, packed.size() - 10), {},
         "main(): invalid VGM file: gzip data ends early at byte " + std::to_string(packed.size() - 10) + "\n"},
        {"damaged gzip", damaged, {}, "main(): invalid VGM file: damaged gzip data at byte 11 (invalid block type)\n"},
        {"gzip past the limit", gzipped(std::string((64 << 20) + 1, 'V')), {},
         "main(): VGM data expands past 64 MiB\n"},
        {"gzip of something else", gzipped("MThd"), {}, "main(): not a MIDI or VGM file\n"},
        {"neither MIDI nor VGM", "RIFF", {}, "main(): not a MIDI or VGM file\n"},
        {"-m with a VGM", good, {"-m", "1/2/3"}, "main(): -m and -n apply to MIDI input\n"},
        {"-n with a VGM", good, {"-n", "10"}, "main(): -m and -n apply to MIDI input\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        file_write(dir / "in.vgm", c.file);
        // The output name already holds a file, so the checks below see both that a refusal leaves
        // its contents alone and, from the listing, that no partial or temporary file stays
        // behind.
        file_write(dir / "old.ass", "old");
        std::vector<std::string> args = {"-i", "in.vgm", "-o", "old.ass"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        tool_result r = tool_run(SNDIMPORT, args, dir.path().string());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(file_read(dir / "old.ass"), "old");
        EXPECT_EQ(dir.listing(), "in.vgm\nold.ass\n");
    }
}

}  // namespace
