// sndgame run as a subprocess on games built by the test support: the
// listing, extraction each way, putting and removing sounds with every
// other resource left byte for byte where it was, damaged games refused
// with every file unchanged, and interrupted writes leaving a whole game.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// The values select the directory a resource is added to, in the order logic, picture, view,
// sound. The damage test passes them on as plain int.
enum { logic, picture, view, sound };

// These two convert between file contents held as text and the builder's byte vectors. Both copy
// by iterator range, so zero bytes survive.
bytes bytes_of(const std::string& s) { return {s.begin(), s.end()}; }
std::string text_of(const bytes& b) { return {b.begin(), b.end()}; }

// Read from the fixtures before main runs. It holds two notes on the first channel and one on the
// noise channel in 31 bytes: 8 of channel offsets, 3 notes of 5 bytes, and a 2-byte end mark for
// each of the four channels.
const bytes worked = bytes_of(file_read(fs::path(FIXTURES) / "sndunpack/good/worked.aso"));
const bytes other_hardware = {0x0A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};

// The step of 7 is odd, so a run of 256 bytes holds each value once before it repeats. Resources
// with different seeds start differently, so a mix-up between them shows in a comparison.
bytes filler(std::size_t size, std::uint8_t seed)
{
    bytes b(size);
    for (std::size_t i = 0; i < size; i++)
        b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// Version 2: all four kinds across two VOL files, gaps in every directory.
game_builder version_2()
{
    // Each version 2 record has a 5-byte header. In VOL.0 the logic takes 45 bytes, putting the
    // picture at 0x2D, and the picture takes 30, putting sound 0 at 0x4B. In VOL.1 sound 2 takes
    // 141 bytes, logic 3 starts at 0x8D, sound 5 at 0x9E, and the file ends at 0xAF. Several tests
    // use these offsets as literals, so changing a size or the order here breaks them.
    game_builder g(2);
    g.add(logic, 0, 0, filler(40, 1)).add(picture, 0, 0, filler(25, 2)).add(sound, 0, 0, worked).pad(0, 9);
    g.add(view, 1, 0, filler(30, 3)).add(sound, 2, 1, random_sound(7, 6)).add(logic, 3, 1, filler(12, 4));
    g.add(sound, 5, 1, other_hardware);
    return g;
}

// Version 3: compressed and stored sounds, a compressed logic, a picture.
game_builder version_3()
{
    // "XY" is the prefix of the file names, giving XYDIR, one directory for all kinds, and XYVOL.0
    // and XYVOL.1.
    game_builder g(3, "XY");
    g.add(sound, 0, 0, random_sound(3, 60), true).add(picture, 0, 0, filler(50, 5), false, true);
    g.add(logic, 0, 0, filler(300, 6), true).add(sound, 1, 0, worked).add(view, 2, 1, filler(20, 7));
    return g;
}

// Every file of the folder and its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    // Hidden files are included, so a leftover temporary shows up in a comparison; subfolders are
    // not. The map is ordered by name, so two snapshots compare with == whatever order the folder
    // was read in.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = file_read(entry.path());
    return files;
}

// A game in folder/game, the test's other files in folder.
struct workspace {
    temp_dir dir;
    explicit workspace(const game_builder& g, bool lower = false)
    {
        // The folder has to exist before the builder writes into it. Input and output files stay
        // one level up, so a test can tell them from changes to the game.
        fs::create_directory(dir / "game");
        g.write(dir.path() / "game", lower);
    }
    fs::path game() const { return dir.path() / "game"; }
    // The arguments are taken by value because "-g game" is put in front of them. The name is
    // relative and works because the tool runs in dir.
    tool_result run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"-g", "game"});
        return tool_run(SNDGAME, args, dir.path().string());
    }
    std::string read(const std::string& name) const { return file_read(dir / name); }
};

TEST(Sndgame, ListsEverySoundOfAVersion2Game)
{
    workspace w(version_2());
    tool_result r = w.run({"-l"});
    EXPECT_EQ(r.status, 0);
    // Entries 1, 3 and 4 are gaps and get no row. Sound 2 has 8 + 4 * (6 * 5 + 2) = 136 bytes. The
    // object for other hardware has no notes to count, so its first word is shown instead.
    EXPECT_EQ(r.out,
              "interpreter unknown\n"
              "sound  vol   offset  stored  expanded  notes 1/2/3/noise  seconds\n"
              "    0    0  0x0004B      31        31  2/0/0/1               1.00\n"
              "    2    1  0x00000     136       136  6/6/6/6               6.97\n"
              "    5    1  0x0009E      12        12  for other sound hardware (first word 0x000A)\n");
}

TEST(Sndgame, ListingNamesTheInterpreterItsDataFileGives)
{
    struct interpreter_case {
        std::string label;
        int version;
        std::vector<std::pair<std::string, std::string>> files;  // in the game's folder
        std::string line;
    };
    // This string hides the function of the same name within the test. It surrounds the version
    // text, so the search can't rely on the text being at the start of the file.
    const std::string filler(100, 'x');
    // The cases settle which source wins: the data file, then the AGI file of a version 3 game,
    // then a single WinAGI file. Two WinAGI files count as none, even when they agree. In the text
    // of another form, 2.9, x.917 and 2.44 are passed over until 2.440 fits. The binary WinAGI
    // literal is split before "3.002.086" because the digit would otherwise be read as part of the
    // \x00 escape, and its length of 34 keeps the zero bytes.
    const std::vector<interpreter_case> cases = {
        {"none", 2, {}, "interpreter unknown"},
        {"upper case", 2, {{"AGIDATA.OVL", filler + "Version 2.917" + filler}}, "interpreter 2.917"},
        {"lower case, a build number", 2, {{"agidata.ovl", "Version 3.002.149\r\n"}}, "interpreter 3.002.149"},
        {"text of another form first", 2, {{"AGIDATA.OVL", "Version 2.9 Version x.917 Version 2.44\x01Version 2.440."}},
         "interpreter 2.440"},
        {"no version text", 2, {{"AGIDATA.OVL", filler}}, "interpreter unknown"},
        {"past the first MiB", 2, {{"AGIDATA.OVL", std::string(1 << 20, 'x') + "Version 2.917"}},
         "interpreter unknown"},
        {"the interpreter of a version 3 game", 3, {{"agi", filler + "Version 3.002.098"}}, "interpreter 3.002.098"},
        {"the data file first", 3, {{"AGIDATA.OVL", "Version 3.002.149"}, {"AGI", "Version 3.002.098"}},
         "interpreter 3.002.149"},
        {"no AGI file in a version 2 game", 2, {{"AGI", "Version 2.917"}}, "interpreter unknown"},
        {"a WinAGI game file in text form", 2, {{"KQ1.wag", "[General]\r\nInterpreter = \"2.936\"\r\n"}},
         "interpreter 2.936 (from KQ1.wag)"},
        {"a WinAGI game file in binary form", 3,
         {{"quest.WAG", std::string("\x01\x00quest\x00" "3.002.086\x00WINAGI v1.2     ", 34)}},
         "interpreter 3.002.086 (from quest.WAG)"},
        {"a data file without the version, then a WinAGI game file", 2,
         {{"AGIDATA.OVL", filler}, {"KQ1.wag", "[General]\nInterpreter=2.440\n"}},
         "interpreter 2.440 (from KQ1.wag)"},
        {"the WinAGI game file's name escaped", 2, {{"K\x1bQ.wag", "[General]\nInterpreter=2.936\n"}},
         "interpreter 2.936 (from K\\x1BQ.wag)"},
        {"two WinAGI game files", 2,
         {{"KQ1.wag", "[General]\nInterpreter=2.936\n"}, {"KQ2.wag", "[General]\nInterpreter=2.936\n"}},
         "interpreter unknown"},
        {"the data file over a WinAGI game file", 2,
         {{"AGIDATA.OVL", "Version 2.917"}, {"KQ1.wag", "[General]\nInterpreter=2.936\n"}}, "interpreter 2.917"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        workspace w(c.version == 2 ? version_2() : version_3());
        for (const auto& [name, contents] : c.files)
            file_write(w.game() / name, contents);
        tool_result r = w.run({"-l"});
        EXPECT_EQ(r.status, 0);
        // Only the first line is compared; the rows for the sounds belong to other tests.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.line);
    }
}

TEST(Sndgame, ListingNamesTheTemporariesOfAnInterruptedWriteAndTheNextChangeRemovesThem)
{
    workspace w(version_2());
    // A temporary is a dot, the name of a game file, another dot and six characters. The names
    // that follow each miss one part of that, so they must be neither reported nor removed.
    file_write(w.game() / ".VOL.1.Xy12zQ", std::string(300, 'v'));
    file_write(w.game() / ".SNDDIR.aaaaaa", "dir");
    file_write(w.game() / ".hidden", "not a temporary");
    file_write(w.game() / ".notes.txt.bbbbbb", "another program's temporary");
    // The name has the right form, since "folder" is six characters, but it is a directory. It
    // would sort between the two expected notices, so the comparison below fails if it is
    // reported.
    fs::create_directory(w.game() / ".VOL.0.folder");
    tool_result r = w.run({"-l"});
    EXPECT_EQ(r.status, 0);
    const std::string notices =
        "main(): \".SNDDIR.aaaaaa\" (3 bytes) is left from an interrupted write: nothing reads it, it can be deleted\n"
        "main(): \".VOL.1.Xy12zQ\" (300 bytes) is left from an interrupted write: nothing reads it, it can be deleted\n";
    // Guards the subtraction on the next line: with shorter output the unsigned difference would
    // wrap round and substr would throw instead of giving a readable failure.
    ASSERT_GE(r.out.size(), notices.size());
    EXPECT_EQ(r.out.substr(r.out.size() - notices.size()), notices);
    EXPECT_EQ(r.out.find(".hidden"), std::string::npos);
    // Listing reports the leftovers but must not touch them, since a writer still at work could
    // own them.
    EXPECT_TRUE(fs::exists(w.game() / ".VOL.1.Xy12zQ") && fs::exists(w.game() / ".SNDDIR.aaaaaa"));

    // A change holds the game: no other writer owns them.
    file_write(w.dir / "in.aso", text_of(worked));
    tool_result put = w.run({"-p", "9", "-i", "in.aso", "-v"});
    EXPECT_EQ(put.status, 0);
    EXPECT_NE(put.out.find("main(): removed \".SNDDIR.aaaaaa\" (3 bytes), left from an interrupted write\n"
                           "main(): removed \".VOL.1.Xy12zQ\" (300 bytes), left from an interrupted write\n"),
              std::string::npos)
        << put.out;
    EXPECT_FALSE(fs::exists(w.game() / ".VOL.1.Xy12zQ") || fs::exists(w.game() / ".SNDDIR.aaaaaa"));
    EXPECT_TRUE(fs::exists(w.game() / ".notes.txt.bbbbbb") && fs::exists(w.game() / ".hidden"));
}

TEST(Sndgame, ListsAVersion3GameAndNamesInAnyCase)
{
    // The second argument makes the builder write the file names in lower case, which sndgame must
    // still find.
    workspace w(version_3(), true);
    tool_result r = w.run({"-l", "-v"});
    EXPECT_EQ(r.status, 0);
    // The lines are peeled off one at a time: first the verbose line, then the interpreter, then
    // the column heads, leaving the rows of the sounds in lines.
    std::string lines = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "main(): version 3 game in \"game\", 2 sound entries");
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "interpreter unknown");
    lines = lines.substr(lines.find('\n') + 1);
    EXPECT_EQ(lines.substr(0, lines.find('\n')), "sound  vol   offset  stored  expanded  notes 1/2/3/noise  seconds");
    EXPECT_NE(lines.find("    0    0  0x00000"), std::string::npos) << lines;
    // Just parts of the rows are checked, because the stored size of sound 0 and the offset of
    // sound 1 depend on how well LZW packs. The expanded size is fixed: 8 + 4 * (60 * 5 + 2) =
    // 1216.
    EXPECT_NE(lines.find("      1216  60/60/60/60"), std::string::npos) << lines;
    EXPECT_NE(lines.find("    1    0  0x"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("damaged"), std::string::npos) << lines;
}

TEST(Sndgame, ExtractsAsObjectOrScriptAndEverySoundAtOnce)
{
    workspace w(version_2());
    EXPECT_EQ(w.run({"-x", "0", "-o", "s0.aso"}).status, 0);
    EXPECT_EQ(bytes_of(w.read("s0.aso")), worked);
    EXPECT_EQ(w.run({"-x", "0", "-o", "s0.ass"}).status, 0);
    // The script sndgame wrote directly is held against what sndunpack makes of the extracted
    // object, so s0.aso must have been written by the step above.
    ASSERT_EQ(tool_run(SNDUNPACK, {"-i", "s0.aso", "-o", "unpacked.ass"}, w.dir.path().string()).status, 0);
    EXPECT_EQ(w.read("s0.ass"), w.read("unpacked.ass"));
    EXPECT_EQ(w.run({"-x", "5", "-o", "s5.aso"}).status, 0);
    EXPECT_EQ(bytes_of(w.read("s5.aso")), other_hardware);  // as it is, never converted

    // Neither "every" nor "every/sound" exists yet, so the run has to create both levels.
    tool_result all = w.run({"-x", "all", "-o", "every/sound", "-v"});
    EXPECT_EQ(all.status, 0);
    // The count of 6 covers entries 0 to 5 with their gaps; files are written for the three that
    // hold a sound.
    EXPECT_EQ(all.out, "main(): version 2 game in \"game\", 6 sound entries\n"
                       "main(): wrote \"sound.0.aso\"\nmain(): wrote \"sound.2.aso\"\nmain(): wrote \"sound.5.aso\"\n");
    EXPECT_EQ(bytes_of(w.read("every/sound/sound.2.aso")), random_sound(7, 6));
    EXPECT_EQ(bytes_of(w.read("every/sound/sound.5.aso")), other_hardware);

    workspace v3(version_3());
    EXPECT_EQ(v3.run({"-x", "0", "-o", "s0.aso"}).status, 0);
    EXPECT_EQ(bytes_of(v3.read("s0.aso")), random_sound(3, 60));  // expanded from LZW
    EXPECT_EQ(v3.run({"-x", "1", "-o", "s1.aso"}).status, 0);
    EXPECT_EQ(bytes_of(v3.read("s1.aso")), worked);
}

TEST(Sndgame, ExtractingAllSkipsADamagedSound)
{
    game_builder g = version_2();
    g.add(sound, 9, 2, worked);  // its VOL file will go
    workspace w(g);
    // The entry stays in SNDDIR while the file it names is gone, so this one sound is damaged and
    // the rest of the game is whole.
    fs::remove(w.game() / "VOL.2");
    tool_result listed = w.run({"-l"});
    EXPECT_EQ(listed.status, 0);
    // The search starts before the final newline, so it finds the one that ends the row above, and
    // the text after it is the last row.
    EXPECT_EQ(listed.out.substr(listed.out.rfind('\n', listed.out.size() - 2) + 1), "    9  damaged: VOL.2 is missing\n");
    tool_result r = w.run({"-x", "all", "-o", "out"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "main(): sound 9 skipped: VOL.2 is missing\n");
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(w.dir / "out"))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"sound.0.aso", "sound.2.aso", "sound.5.aso"}));
}

// Puts input as sound n and checks that the game changed only by that:
// every VOL file grows at its end or is new, every other directory and
// every other entry stays as it was, and the sound reads back.
void expect_put(workspace& w, const std::string& n, const std::string& input, const bytes& expected,
                const std::string& changed_directory)
{
    // Taken before the put, as the state that every later comparison in this function goes back
    // to.
    auto before = snapshot(w.game());
    tool_result r = w.run({"-p", n, "-i", input});
    ASSERT_EQ(r.status, 0) << r.out;
    auto after = snapshot(w.game());
    for (const auto& [name, contents] : before) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.count(name));
        if (name == changed_directory)
            continue;
        // A VOL file may get longer, but its old bytes must still be its beginning, so no record
        // already there moves or changes. Files without VOL in their name must be equal to the
        // last byte.
        EXPECT_EQ(after[name].substr(0, contents.size()), contents);  // VOL files only grow
        if (name.find("VOL") == std::string::npos) {
            EXPECT_EQ(after[name], contents);
        }
    }
    const std::string& old_dir = before[changed_directory];
    const std::string& new_dir = after[changed_directory];
    // A directory entry is three bytes, so entry n starts 3 * n bytes into the sounds' part of the
    // directory.
    std::size_t entry = static_cast<std::size_t>(std::stoi(n)) * 3;
    // SNDDIR holds nothing but sounds. The single directory of version 3 begins with a 16-bit
    // offset for each kind, and the sounds' offset is at byte 6. Only its low byte is read, so
    // this works while the sounds start below 256, as they do in the small test game.
    std::size_t sound_start = changed_directory == "SNDDIR" ? 0 : static_cast<unsigned char>(old_dir[6]);
    // The old directory is padded with 0xFF, the value of an empty entry, before the two are
    // compared up to entry n. For sound 200 and an old SNDDIR of 18 bytes this requires entries 6
    // to 199 to be written as empty.
    EXPECT_EQ(new_dir.substr(0, sound_start + entry), (old_dir + std::string(entry, '\xFF')).substr(0, sound_start + entry));
    EXPECT_EQ(w.run({"-x", n, "-o", "back.aso"}).status, 0);
    EXPECT_EQ(bytes_of(w.read("back.aso")), expected);
    EXPECT_EQ(w.run({"-l"}).out.find("damaged"), std::string::npos);
}

TEST(Sndgame, PutsNewAndReplacedSoundsAndLeavesEveryOtherResource)
{
    workspace w(version_2());
    // Seed and note count are repeated in each expectation below, because random_sound gives the
    // same object for the same arguments.
    file_write(w.dir / "new.aso", text_of(random_sound(11, 4)));
    expect_put(w, "1", "new.aso", random_sound(11, 4), "SNDDIR");          // into a gap
    expect_put(w, "0", "new.aso", random_sound(11, 4), "SNDDIR");          // a replacement
    expect_put(w, "200", "new.aso", random_sound(11, 4), "SNDDIR");        // past the directory's end
    EXPECT_EQ(file_read(w.game() / "SNDDIR").size(), 201u * 3);
    EXPECT_NE(file_read(w.game() / "VOL.0").find(text_of(worked)), std::string::npos);  // the old bytes stay
    // Compiling this script must give the bytes of the fixture exactly: two tone notes of 30 ticks
    // each and one noise note of 60.
    file_write(w.dir / "tune.ass", "tone\nf, 440, 5, 30\n494, 5, 30\nnoise\nw, 3, 0, 60\n");
    expect_put(w, "3", "tune.ass", worked, "SNDDIR");                      // a script, compiled

    workspace v3(version_3());
    file_write(v3.dir / "new.aso", text_of(random_sound(12, 30)));
    expect_put(v3, "4", "new.aso", random_sound(12, 30), "XYDIR");
    // The new record is the last thing in the file, so its 7-byte header is found by counting back
    // from the end. It starts with 12 34 and the VOL number, and two 16-bit lengths follow.
    std::string vol = file_read(v3.game() / "XYVOL.1");
    std::size_t at = vol.size() - random_sound(12, 30).size() - 7;  // stored as it is: equal lengths
    EXPECT_EQ(vol.substr(at, 3), std::string("\x12\x34\x01", 3));
    // Equal stored and expanded lengths mark a record that isn't compressed. With different values
    // a reader would try to expand bytes that were stored as they are.
    EXPECT_EQ(vol.substr(at + 3, 2), vol.substr(at + 5, 2));
}

TEST(Sndgame, DeletesAnEntry)
{
    workspace w(version_2());
    auto before = snapshot(w.game());
    tool_result r = w.run({"-d", "2", "-v"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "main(): version 2 game in \"game\", 6 sound entries\nmain(): writing SNDDIR\n");
    auto after = snapshot(w.game());
    // Sound 2's entry is at bytes 6 to 8, and three 0xFF bytes mean that there is no such sound.
    EXPECT_EQ(after["SNDDIR"].substr(6, 3), "\xFF\xFF\xFF");
    // The old entry is put back into the copy held in memory, so the comparison of whole snapshots
    // proves that these three bytes were the one change in the game.
    after["SNDDIR"].replace(6, 3, before["SNDDIR"].substr(6, 3));
    EXPECT_EQ(after, before);  // the old bytes stay in VOL.1
    tool_result gone = w.run({"-x", "2", "-o", "x.aso"});
    // A deleted sound gives the same message as a number that was never used, although its bytes
    // are still in the VOL file.
    EXPECT_EQ(gone.status, 255);
    EXPECT_EQ(gone.out, "main(): no sound 2 in the game\n");
}

TEST(Sndgame, AVolFileNearTheOffsetsReachGivesWayToANewOne)
{
    game_builder g = version_2();
    // VOL.1's last record, a logic of 10 bytes, ends 20 bytes short of offset FFFFF
    g.pad(1, 0xFFFFF - 0xAF - 20 - 15).add(logic, 9, 1, filler(10, 9));
    workspace w(g);
    file_write(w.dir / "new.aso", text_of(worked));
    // Checks the arithmetic of the padding first: the file ends at 0xFFFEB, and the cases below
    // depend on that exact position.
    ASSERT_EQ(file_read(w.game() / "VOL.1").size(), 0xFFFFFu - 20);
    ASSERT_EQ(w.run({"-p", "6", "-i", "new.aso"}).status, 0);  // at 0xFFFEB, still within reach
    // Entry 6 starts at byte 18. 1F FF EB is VOL.1 at 0xFFFEB. Only the start of a record has to
    // fit in twenty bits; this one runs on to 0x10000F.
    EXPECT_EQ(file_read(w.game() / "SNDDIR").substr(18, 3), "\x1F\xFF\xEB");
    // The next record would start at 0x10000F, which no entry can express, so a new VOL file has
    // to be opened.
    tool_result r = w.run({"-p", "7", "-i", "new.aso", "-v"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "main(): version 2 game in \"game\", 7 sound entries\n"
                     "main(): writing 36 bytes to VOL.2 at offset 0x00000\nmain(): writing SNDDIR\n");
    EXPECT_EQ(file_read(w.game() / "SNDDIR").substr(21, 3), std::string("\x20\x00\x00", 3));
    // The 31 bytes of the object and the 5 of its header.
    EXPECT_EQ(bytes_of(file_read(w.game() / "VOL.2")).size(), 36u);
}

TEST(Sndgame, DamagedGamesAreRefusedWithEveryFileUnchanged)
{
    struct damage {
        std::string label;
        game_builder game;
        std::string message;
    };
    // Builds an otherwise whole game with one more resource in the given VOL file. The loop then
    // deletes VOL.3, so that resource alone is damaged.
    auto with = [](int kind, int number, int vol) {
        game_builder g = version_2();
        g.add(kind, number, vol, filler(10, 9));
        return g;
    };
    std::vector<damage> cases = {
        {"a view in a missing VOL file", with(view, 4, 3), "view 4: VOL.3 is missing"},
        {"a logic in a missing VOL file", with(logic, 1, 3), "logic 1: VOL.3 is missing"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.label);
        workspace w(c.game);
        fs::remove(w.game() / "VOL.3");
        file_write(w.dir / "new.aso", text_of(worked));
        auto before = snapshot(w.game());
        // Sound 1 is a gap and has no part in the damage. The put must still be refused, since a
        // change is made only to a game whose every entry can be followed.
        tool_result r = w.run({"-p", "1", "-i", "new.aso"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "main(): the game is damaged, nothing changed: " + c.message + "\n");
        EXPECT_EQ(snapshot(w.game()), before);
    }

    // Damage made by hand in the files of a whole game.
    struct edit {
        std::string label, file;
        std::size_t at;
        std::string bytes;
        std::string message;
    };
    // Each edit breaks one rule an entry must meet. VIEWDIR byte 3 is entry 1, sent to offset
    // 0x1000, beyond the short VOL.0. LOGDIR's entry 0 is moved one byte into its header. The
    // picture's header at 0x2D is made to name VOL 5. The length of sound 5, three bytes into its
    // record, becomes FF 0F, or 4095. The hint about -d appears in the sound's case alone, because
    // -d removes sounds and nothing else.
    const std::vector<edit> edits = {
        {"an entry past its VOL file's end", "VIEWDIR", 3, std::string("\x00\x10\x00", 3),
         "view 1: offset 0x01000 lies past the end of VOL.0"},
        {"no header where a logic points", "LOGDIR", 0, std::string("\x00\x00\x01", 3),
         "logic 0: no resource header of VOL.0 at offset 0x00001"},
        {"a header naming another VOL", "VOL.0", 0x2D, "\x12\x34\x05",
         "picture 0: no resource header of VOL.0 at offset 0x0002D"},
        {"data past the end", "VOL.1", 0x9E + 3, "\xFF\x0F",
         "sound 5: its 4095 bytes at offset 0x0009E run past the end of VOL.1 (-d clears a damaged sound entry)"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.label);
        workspace w(version_2());
        std::string contents = file_read(w.game() / e.file);
        // The replacement is as long as what it replaces, so the file's size and every other
        // offset stay as they were.
        contents.replace(e.at, e.bytes.size(), e.bytes);
        file_write(w.game() / e.file, contents);
        file_write(w.dir / "new.aso", text_of(worked));
        auto before = snapshot(w.game());
        tool_result r = w.run({"-p", "1", "-i", "new.aso"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "main(): the game is damaged, nothing changed: " + e.message + "\n");
        EXPECT_EQ(snapshot(w.game()), before);
    }
}

TEST(Sndgame, DeletingMendsDamagedSoundEntriesOneByOne)
{
    // Twelve sound entries past the end of VOL.1 and a damaged view.
    game_builder g = version_2();
    workspace w(g);
    std::string snddir = file_read(w.game() / "SNDDIR");
    // Room for entries 0 to 19. The new ones start out as 0xFF, so 6 and 7 stay empty and are not
    // counted as damage.
    snddir.resize(3 * 20, '\xFF');
    // 1F 00 00 is VOL.1 at offset 0xF0000, far beyond the end of that small file.
    for (int n = 8; n < 20; n++)
        snddir.replace(static_cast<std::size_t>(3 * n), 3, std::string("\x1F\x00\x00", 3));
    file_write(w.game() / "SNDDIR", snddir);
    std::string viewdir = file_read(w.game() / "VIEWDIR");
    viewdir.replace(3, 3, std::string("\x00\x10\x00", 3));
    file_write(w.game() / "VIEWDIR", viewdir);
    file_write(w.dir / "new.aso", text_of(worked));

    tool_result refused = w.run({"-p", "1", "-i", "new.aso"});
    EXPECT_EQ(refused.status, 255);
    std::string named;
    // The message names ten faults at most here: the view and sounds 8 to 16. Of the 13 in total,
    // sounds 17, 18 and 19 are left for "and 3 more".
    for (int n = 8; n < 17; n++)
        named += "sound " + std::to_string(n) + ": offset 0xF0000 lies past the end of VOL.1; ";
    EXPECT_EQ(refused.out, "main(): the game is damaged, nothing changed: view 1: offset 0x01000 lies past the end of "
                           "VOL.0; " + named + "and 3 more (-d clears a damaged sound entry)\n");

    auto vol_files = [&w] { return file_read(w.game() / "VOL.0") + file_read(w.game() / "VOL.1"); };
    std::string vols = vol_files();
    // Each deletion has to succeed while other entries are still damaged. If -d asked for a whole
    // game, as -p does, several bad entries could not be cleared one at a time.
    for (int n = 8; n < 20; n++) {
        tool_result r = w.run({"-d", std::to_string(n)});
        ASSERT_EQ(r.status, 0) << r.out;
    }
    EXPECT_EQ(vol_files(), vols);  // only the directory was written
    // With the sounds mended the view is still in the way, and the hint about -d is gone because
    // it can't help there.
    EXPECT_EQ(w.run({"-p", "1", "-i", "new.aso"}).out,
              "main(): the game is damaged, nothing changed: view 1: offset 0x01000 lies past the end of VOL.0\n");
    // The view now points at offset 0 of VOL.0, where logic 0's header is. That is a proper
    // header, so the entry counts as whole and the put goes through.
    viewdir.replace(3, 3, std::string("\x00\x00\x00", 3));
    file_write(w.game() / "VIEWDIR", viewdir);
    tool_result put = w.run({"-p", "1", "-i", "new.aso"});
    EXPECT_EQ(put.status, 0) << put.out;
    EXPECT_EQ(w.run({"-l"}).out.find("damaged"), std::string::npos);
}

TEST(Sndgame, BadInputGetsAClearMessage)
{
    workspace w(version_2());
    temp_dir empty;
    // One byte, so not even the first word can be read, which is why this is refused as too short
    // before any question of hardware.
    file_write(w.dir / "short.aso", "\x08");
    file_write(w.dir / "other.aso", text_of(other_hardware));
    file_write(w.dir / "bad.ass", "tone\nA, 1, 2, 3\n");
    struct refusal {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<refusal> cases = {
        {{"-x", "256", "-o", "x.aso"}, "param_check(): -x 256: sounds are numbered 0 to 255, or all\n"},
        {{"-d", "-1"}, "param_check(): -d -1: sounds are numbered 0 to 255\n"},
        {{"-x", "3", "-o", "x.aso"}, "main(): no sound 3 in the game\n"},
        {{"-x", "0", "-o", "x.aif"},
         "param_check(): output must end in .aso, .ass or one of sndrender's: .vgm, .wav, .flac, .ogg, .opus, .mp3, "
         ".mid, .svg or .html\n"},
        {{"-x", "5", "-o", "x.wav"}, "main(): sound 5 is for other sound hardware: extract it as .aso\n"},
        {{"-x", "0", "-o", "x.mid", "-a", "2.917"},
         "param_check(): option -a applies to sound outputs, not to .mid or .svg\n"},
        {{"-x", "0", "-o", "x.wav", "-a", "1.5"},
         "param_check(): -a 1.5: interpreters are versions 2 and 3, as 2.917 or 3.002.149, pc, or scummvm\n"},
        {{"-x", "0", "-o", "x.opus", "-r", "44100"},
         "param_check(): -r 44100: .opus takes 8000, 12000, 16000, 24000 or 48000\n"},
        {{"-x", "0", "-o", "x.wav", "-c", "5"},
         "param_check(): -c 5: channels are digits 1 to 4, as 13 for channels 1 and 3\n"},
        {{"-x", "all", "-o", "x", "-k", "aif"},
         "param_check(): -k aif: kinds are aso, ass, vgm, wav, flac, ogg, opus, mp3, mid, svg or html\n"},
        {{"-x", "0", "-o", "x.aso", "-k", "wav"}, "param_check(): -k applies to -x all into a folder\n"},
        {{"-x", "5", "-o", "x.ass"}, "main(): sound 5 is for other sound hardware: extract it as .aso\n"},
        {{"-d", "4"}, "main(): no sound 4 in the game\n"},
        {{"-l", "-d", "0"}, "param_check(): one action at a time: -l, -x, -p, -d or -b\n"},
        {{"-p", "1", "-i", "short.aso"}, "main(): input is too short for a sound object\n"},
        {{"-p", "1", "-i", "other.aso"},
         "main(): input is not a sound object for this sound chip: its first word is 0x000A, not 0x0008\n"},
        {{"-p", "1", "-i", "bad.ass"}, "script_read(): invalid note type 'A' @ 2\n"},
        {{"-p", "1", "-i", "missing.aso"}, "main(): unable to open input \"missing.aso\": No such file or directory\n"},
        {{"-p", "1", "-i", "missing.ass"}, "main(): unable to open input \"missing.ass\": No such file or directory\n"},
    };
    auto before = snapshot(w.game());
    for (const auto& c : cases) {
        SCOPED_TRACE(args_label(c.args));
        tool_result r = w.run(c.args);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        // The game must be unchanged after each refusal, and the listing below shows that no
        // output such as x.wav was begun beside it.
        EXPECT_EQ(snapshot(w.game()), before);
        EXPECT_EQ(w.dir.listing(), "bad.ass\ngame\nother.aso\nshort.aso\n");
    }
    // The folder exists but is empty, so the message is about a missing game and not about a
    // folder that can't be opened.
    tool_result none = tool_run(SNDGAME, {"-g", ".", "-l"}, empty.path().string());
    EXPECT_EQ(none.status, 255);
    EXPECT_EQ(none.out, "main(): no game in the folder: no SNDDIR and no file whose name ends in DIR\n");
}

TEST(Sndgame, TheShippedGameTakesTheImportedTuneAsTheReadmeShows)
{
    temp_dir dir;
    // The game is copied because -p writes to it, and the shipped example must stay as it is for
    // other tests.
    fs::copy(EXAMPLES "/game", dir / "mygame");
    ASSERT_EQ(tool_run(SNDIMPORT, {"-i", EXAMPLES "/tune.mid", "-o", "tune.aso"}, dir.path().string()).status, 0);
    ASSERT_EQ(tool_run(SNDGAME, {"-g", "mygame", "-p", "4", "-i", "tune.aso"}, dir.path().string()).status, 0);
    tool_result r = tool_run(SNDGAME, {"-g", "mygame", "-l"}, dir.path().string());
    // The put lands right behind the existing sounds: sound 3 starts at 0x16F and takes 56 + 5
    // bytes, so sound 4 starts at 0x1AC. Its 516 bytes are 8 for the offsets, 100 notes of 5
    // bytes, and four 2-byte end marks.
    EXPECT_EQ(r.out,
              "interpreter 2.936\n"
              "sound  vol   offset  stored  expanded  notes 1/2/3/noise  seconds\n"
              "    1    0  0x00000      91        91  15/0/0/0              4.75\n"
              "    2    0  0x00060     266       266  5/5/5/35              6.00\n"
              "    3    0  0x0016F      56        56  8/0/0/0               2.67\n"
              "    4    0  0x001AC     516       516  23/6/24/47            6.80\n");
    // The imported object must be in the VOL file byte for byte, not just give the right counts in
    // the listing.
    EXPECT_NE(file_read(dir / "mygame/VOL.0").find(file_read(dir / "tune.aso")), std::string::npos);
}

TEST(Sndgame, UsageText)
{
    const std::string usage =
        "sndgame v1.0\n"
        "list, extract and put the sounds in an agi game's resource files\n"
        "\n"
        "-g, -game = the game's folder\n"
        "-l, -list = list the game's sounds\n"
        "-x, -extract = extract sound n (0 to 255), or all, to the output\n"
        "-p, -put = put the input in the game as sound n (0 to 255)\n"
        "-d, -delete = remove sound n (0 to 255) from the game's directory\n"
        "-b, -rebuild = rewrite the VOL files with only the resources the directories name\n"
        "-i, -input = input object name, or script name ending in .ass\n"
        "-o, -output = output name ending in .aso, .ass or any of sndrender's endings (.wav, .ogg,\n"
        "              .html ...), or - for a wav on standard output (-x 2 -o - | aplay);\n"
        "              for all, a folder, or one page ending in .html\n"
        "-k, -kind = with -x all to a folder, each sound's ending: aso (default), ass or sndrender's\n"
        "-a, -as = play as an interpreter does: its version (2.917 ...), pc or scummvm (default: the game's)\n"
        "-r, -rate = the sample rate of what is rendered, as in sndrender\n"
        "-c, -channels = the channels that sound, as digits 1 to 4 (default 1234)\n"
        "-h, -help = print the help message\n"
        "-v, -verbose = print interesting messages that correspond with the current activity.\n";
    temp_dir dir;
    // Without arguments, what is missing is named ahead of the usage text, and the status is 0,
    // not the 255 of a refused run.
    tool_result none = tool_run(SNDGAME, {}, dir.path().string());
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "param_check(): game folder not defined\n\nparam_check(): action not defined\n\n" + usage);
    // There is no folder named game here, yet the complaint is about the output: the parameters
    // are checked before the game is looked for.
    tool_result half = tool_run(SNDGAME, {"-g", "game", "-x", "1"}, dir.path().string());
    EXPECT_EQ(half.out, "param_check(): output file not defined\n\n" + usage);
    // Help wins over the other options. Without -h, the pair -l and -d would be refused as two
    // actions at a time.
    tool_result help = tool_run(SNDGAME, {"-h", "-l", "-d", "1"}, dir.path().string());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, usage);
}

TEST(Sndgame, AnInterruptedPutLeavesAWholeGame)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        // The delays spread the signal over the run, from before the program has started its work
        // to after it may have finished. Which stage is hit varies with the machine, so the checks
        // below accept both outcomes.
        for (int delay_us : {0, 2000, 5000, 10000, 20000, 40000}) {
            SCOPED_TRACE(std::string(::strsignal(sig)) + " after " + std::to_string(delay_us) + " us");
            game_builder g = version_2();
            // Together with the 0xAF bytes already there this makes 1,000,175, below the limit of
            // 0xFFFFF (1,048,575), so the new sound still goes into VOL.1 and no new file appears.
            g.pad(1, 1'000'000);  // a VOL file that takes a while to write, below the offsets' reach
            workspace w(g);
            file_write(w.dir / "new.aso", text_of(random_sound(21, 5)));
            auto before = snapshot(w.game());
            // A signal ignored by the parent stays ignored across exec, as SIGHUP does under
            // nohup. Setting the default action makes the result independent of how the tests were
            // started.
            tool_process put(SNDGAME, {"-g", "game", "-p", "6", "-i", "new.aso"}, w.dir.path().string(), [] {
                for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
                    ::signal(s, SIG_DFL);
            });
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            put.signal(sig);
            tool_result r = put.wait();
            // Either the signal ended the program or the put got through first. Any other status
            // is a failure.
            EXPECT_TRUE(r.signal == sig || r.status == 0);
            auto after = snapshot(w.game());
            std::vector<std::string> names, old_names;
            for (const auto& [name, contents] : after)
                names.push_back(name);
            for (const auto& [name, contents] : before)
                old_names.push_back(name);
            EXPECT_EQ(names, old_names);  // no temporary left
            EXPECT_EQ(after["LOGDIR"], before["LOGDIR"]);
            tool_result list = w.run({"-l"});
            EXPECT_EQ(list.out.find("damaged"), std::string::npos) << list.out;
            // SNDDIR decides whether the put took place: once its entry is there, the sound must
            // read back in full. So the VOL data has to be in place before the directory names it.
            bool put_done = after["SNDDIR"] != before["SNDDIR"];
            if (put_done) {
                EXPECT_EQ(w.run({"-x", "6", "-o", "six.aso"}).status, 0);
                EXPECT_EQ(bytes_of(w.read("six.aso")), random_sound(21, 5));
            } else {
                EXPECT_EQ(after["SNDDIR"], before["SNDDIR"]);
            }
        }
    }
}

}  // namespace

namespace {

TEST(Sndgame, WritersTakeTheirTurnsAndEveryPutThatSucceededIsInTheGame)
{
    workspace w(version_2());
    // The eight writers use different numbers, 10 to 17, and different seeds, 20 to 27, so a lost
    // or swapped sound can be told from the others.
    constexpr int writers = 8;
    for (int i = 0; i < writers; i++)
        file_write(w.dir / ("in" + std::to_string(i) + ".aso"), text_of(random_sound(20 + i, 40)));
    std::vector<std::unique_ptr<tool_process>> running;
    // All the processes are started before any is waited for; waiting inside this loop would run
    // them one after the other and test nothing.
    for (int i = 0; i < writers; i++)
        running.push_back(std::make_unique<tool_process>(
            SNDGAME,
            std::vector<std::string>{"-g", "game", "-p", std::to_string(10 + i), "-i", "in" + std::to_string(i) + ".aso"},
            w.dir.path().string()));
    for (auto& p : running)
        EXPECT_EQ(p->wait().status, 0);
    // Each put changes the same SNDDIR. Had two writers read it at the same moment, the later one
    // would have wiped out the entry of the earlier, and its sound would be missing here.
    for (int i = 0; i < writers; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(w.run({"-x", std::to_string(10 + i), "-o", "back.aso"}).status, 0);
        EXPECT_EQ(bytes_of(w.read("back.aso")), random_sound(20 + i, 40));
    }
}

TEST(Sndgame, AGameHeldByAnotherProgramIsWaitedFor)
{
    // Held throughout, a change is refused after its wait; that wait is
    // waited once, for sndgame -p and a studio's save at once, in
    // SndstudioGuard's test of it.
    workspace w(version_2());
    file_write(w.dir / "in.aso", text_of(worked));
    std::string before = w.read("game/SNDDIR") + w.read("game/VOL.0") + w.read("game/VOL.1");
    // The lock is taken on the folder itself, not on a file in it, so nothing is added to the
    // game. flock asks for an open descriptor, and a directory opened for reading is enough.
    int held = ::open(w.game().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    // Let go after a while: the writer was waiting, and then writes.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ::flock(held, LOCK_UN);
    });
    // This call returns once the thread has let go of the lock, and without that thread it would
    // wait on a lock the test itself holds.
    tool_result waited = w.run({"-p", "9", "-i", "in.aso"});
    release.join();
    EXPECT_EQ(waited.status, 0);
    // Waiting is silent: the output is the same as that of a put that found the game free.
    EXPECT_EQ(waited.out, "");
    EXPECT_NE(w.read("game/SNDDIR") + w.read("game/VOL.0") + w.read("game/VOL.1"), before);
    ASSERT_EQ(w.run({"-x", "9", "-o", "back.aso"}).status, 0);
    EXPECT_EQ(w.read("back.aso"), text_of(worked));
    ::close(held);
}

}  // namespace
