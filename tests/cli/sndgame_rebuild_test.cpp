// sndgame's saves and rebuilds against the interpreter's limits, each game
// read back through its directories by the tests' own reader: a storm of
// saves, the rebuild (-b), a kill at every system call of a rebuild and of
// a save, the bytes a small save writes, and a full disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "format/game_format.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/game_reader.h"
#include "tests/support/lzw_encode.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using files = std::map<std::string, std::string>;  // a folder's files by name, with their bytes

enum { logic, picture, view, sound };

constexpr const char* strace = "/usr/bin/strace";
constexpr const char* journal = ".AGISND.JOURNAL";

bytes filler(std::size_t size, std::uint8_t seed)
{
    bytes b(size);
    for (std::size_t i = 0; i < size; i++)
        b[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 13);
    return b;
}

std::string text_of(const bytes& b) { return {b.begin(), b.end()}; }

// Every kind in VOL.0, VOL.1 and VOL.3, with dead space in each: a pad, a
// replaced sound's old record, a tail no entry names; version 3's
// resources LZW-compressed but for a picture and a stored sound.
game_builder every_kind(int version)
{
    bool v3 = version == 3;
    game_builder g(version, "XY");
    g.pad(0, 30).add(logic, 0, 0, filler(400, 1), v3).add(picture, 0, 0, filler(250, 2), false, v3).pad(0, 700);
    g.add(sound, 2, 0, random_sound(1, 30), v3).add(view, 1, 0, filler(300, 3), v3).add(logic, 5, 0, filler(60, 4));
    g.pad(0, 1000).add(sound, 0, 1, random_sound(2, 8)).add(picture, 3, 1, filler(900, 5), false, v3).pad(1, 50);
    g.add(sound, 2, 1, random_sound(3, 12), v3);  // sound 2 again: its record in VOL.0 is dead
    g.add(view, 0, 3, filler(500, 6), v3).add(logic, 1, 3, filler(120, 7)).pad(3, 2000);
    return g;
}

files snapshot(const fs::path& folder)
{
    files found;
    for (const auto& entry : fs::directory_iterator(folder))
        found[entry.path().filename().string()] = file_read(entry.path());
    return found;
}

// Names with their inode numbers: a file replaced gets a new one.
std::map<std::string, ino_t> inodes(const fs::path& folder)
{
    std::map<std::string, ino_t> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat s {};
        ::stat(entry.path().c_str(), &s);
        found[entry.path().filename().string()] = s.st_ino;
    }
    return found;
}

// A game in folder/game, the test's other files in folder.
struct workspace {
    temp_dir dir;
    explicit workspace(const game_builder& g, bool lower = false)
    {
        fs::create_directory(game());
        g.write(game(), lower);
    }
    explicit workspace(const files& game_files)
    {
        fs::create_directory(game());
        for (const auto& [name, contents] : game_files)
            file_write(game() / name, contents);
    }
    fs::path game() const { return dir.path() / "game"; }
    tool_result run(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"-g", "game"});
        return tool_run(SNDGAME, args, dir.path().string());
    }
};

// The folder's files that are not the game's own, each followed by a
// space: anything but its directories and the VOL files its version's
// interpreter opens (version 3: prefix XY).
std::string strays(const fs::path& folder, int version)
{
    std::set<std::string> own;
    if (version == 2)
        own = {"LOGDIR", "PICDIR", "VIEWDIR", "SNDDIR"};
    else
        own = {"XYDIR"};
    for (int v = 0; v <= game::max_vol_of(version); v++)
        own.insert((version == 2 ? "VOL." : "XYVOL.") + std::to_string(v));
    std::string found;
    for (const auto& [name, contents] : snapshot(folder)) {
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        if (!own.count(upper))
            found += name + " ";
    }
    return found;
}

std::string key_text(const std::pair<int, int>& key)
{
    return std::string(game::kind_names[key.first]) + " " + std::to_string(key.second);
}

// What differs between before and after in the records of every entry
// but those of skip, each byte for byte but its VOL number; empty when
// nothing does.
std::string records_moved(const game_contents& before, const game_contents& after,
                          const std::set<std::pair<int, int>>& skip = {})
{
    std::string differs;
    for (const auto& [key, r] : before.records) {
        if (skip.count(key))
            continue;
        auto now = after.records.find(key);
        if (now == after.records.end())
            differs += key_text(key) + " is gone; ";
        else if (record_but_vol(before.version, r) != record_but_vol(after.version, now->second))
            differs += key_text(key) + " changed; ";
    }
    for (const auto& [key, r] : after.records)
        if (!before.records.count(key) && !skip.count(key))
            differs += key_text(key) + " is new; ";
    return differs;
}

// The records of g, in the order of the VOL files: each the entries that
// name it.
std::vector<std::vector<std::pair<int, int>>> record_order(const game_contents& g)
{
    std::map<std::pair<int, std::uint32_t>, std::vector<std::pair<int, int>>> places;
    for (const auto& [key, r] : g.records)
        places[{r.vol, r.offset}].push_back(key);
    std::vector<std::vector<std::pair<int, int>>> order;
    for (auto& [place, keys] : places)
        order.push_back(keys);
    return order;
}

// How g's records fail to lie packed from VOL.0 on: each at the end of
// the one before, a VOL file begun only once the last passed the offset a
// resource may start at, every VOL file ending with its last record.
std::string packing_faults(const game_contents& g, const std::map<int, std::uintmax_t>& sizes)
{
    std::string faults;
    std::map<std::pair<int, std::uint32_t>, std::size_t> records;  // place -> bytes
    for (const auto& [key, r] : g.records)
        records[{r.vol, r.offset}] = r.header.size() + r.stored.size();
    int vol = 0;
    std::size_t end = 0;
    std::map<int, std::uintmax_t> expected;
    for (const auto& [place, size] : records) {
        if (end > game::max_start) {
            vol++;
            end = 0;
        }
        if (place != std::pair<int, std::uint32_t>{vol, static_cast<std::uint32_t>(end)})
            faults += "a record at VOL." + std::to_string(place.first) + " " + std::to_string(place.second) +
                      ", expected at VOL." + std::to_string(vol) + " " + std::to_string(end) + "; ";
        end = place.second + size;
        vol = place.first;
        expected[vol] = end;
    }
    if (sizes != expected)
        faults += "the VOL files are not their records' ends; ";
    return faults;
}

std::uintmax_t total(const std::map<int, std::uintmax_t>& sizes)
{
    std::uintmax_t sum = 0;
    for (const auto& [v, size] : sizes)
        sum += size;
    return sum;
}

TEST(SndgameRebuild, TheTestsReaderGivesEachEntryAndItsRecordAsTheBuilderLaidThemOut)
{
    for (int version : {2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        bool v3 = version == 3;
        game_builder g(version, "XY");
        g.pad(0, 10).add(logic, 0, 0, filler(300, 1), v3).add(picture, 2, 1, filler(20, 2), false, v3);
        g.add(sound, 1, 1, random_sound(1, 4));
        workspace w(g);
        game_contents c = game_read(w.game());
        EXPECT_EQ(c.version, version);
        EXPECT_EQ(c.fault, "");
        EXPECT_EQ(c.entries, (std::array<int, 4>{1, 3, 0, 2}));
        ASSERT_EQ(c.records.size(), 3u);
        const bytes stored = v3 ? lzw_compress(filler(300, 1)) : filler(300, 1);
        bytes header = {0x12, 0x34, 0x00};
        if (v3)
            header.insert(header.end(), {0x2C, 0x01});  // expanded: 300
        header.push_back(static_cast<std::uint8_t>(stored.size()));
        header.push_back(static_cast<std::uint8_t>(stored.size() >> 8));
        EXPECT_EQ(c.records.at({logic, 0}), (game_record{0, 10, header, stored}));
        EXPECT_EQ(c.records.at({picture, 2}).header[2], v3 ? 0x81 : 0x01);
        const game_record& s = c.records.at({sound, 1});
        EXPECT_EQ(s.vol, 1);
        EXPECT_EQ(s.offset, (v3 ? 7u : 5u) + 20);  // past the picture
        EXPECT_EQ(s.stored, random_sound(1, 4));

        fs::remove(w.game() / (v3 ? "XYVOL.1" : "VOL.1"));
        c = game_read(w.game());
        EXPECT_EQ(c.records.size(), 1u);
        EXPECT_EQ(c.fault, v3 ? "picture 2: XYVOL.1 is missing; sound 1: XYVOL.1 is missing"
                              : "picture 2: VOL.1 is missing; sound 1: VOL.1 is missing");
    }
}

TEST(SndgameRebuild, AStormOfSavesKeepsEveryEntryWithinReachAndEveryOtherRecord)
{
    constexpr int saves = 300;
    const int numbers[] = {2, 7, 31, 200};  // 2 replaces the game's own sound 2
    for (int version : {2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        workspace w(every_kind(version));
        const game_contents original = game_read(w.game());
        ASSERT_EQ(original.fault, "");
        std::map<int, bytes> last;  // sound number -> what was saved last
        std::set<std::pair<int, int>> saved;
        int rebuilds = 0;
        for (int i = 0; i < saves; i++) {
            SCOPED_TRACE("save " + std::to_string(i));
            int n = numbers[i % 4];
            bytes data = random_sound(1000 + static_cast<unsigned>(i), 3200 + i % 70);  // 64,016 to 65,396 bytes
            file_write(w.dir / "in.aso", text_of(data));
            tool_result r = w.run({"-p", std::to_string(n), "-i", "in.aso", "-v"});
            ASSERT_EQ(r.status, 0) << r.out;
            rebuilds += r.out.find("rebuilding the game first") != std::string::npos;
            last[n] = data;
            saved.insert({sound, n});

            game_contents g = game_read(w.game());
            ASSERT_EQ(g.fault, "");
            for (const auto& [key, record] : g.records) {
                ASSERT_LE(record.vol, game::max_vol_of(version)) << key_text(key);
                ASSERT_LE(record.offset, game::max_start) << key_text(key);
            }
            ASSERT_EQ(strays(w.game(), version), "");
            ASSERT_EQ(records_moved(original, g, saved), "");
            for (const auto& [number, contents] : last) {
                const game_record& record = g.records.at({sound, number});
                ASSERT_EQ(record.stored, contents) << "sound " << number;
                if (version == 3) {  // stored as it is
                    ASSERT_EQ(record.header[3] | record.header[4] << 8, static_cast<int>(contents.size()));
                }
            }
        }
        EXPECT_GT(rebuilds, 0) << "the saves never filled the VOL files in reach";
    }
}

TEST(SndgameRebuild, ARebuildPacksTheNamedRecordsFromVol0AndASecondChangesNothing)
{
    struct rebuild_case {
        std::string label;
        int version;
        game_builder game;
        bool lower = false;
        std::function<void(const fs::path&)> edit = {};
    };
    game_builder large(2);  // 1.3 MB of views and logics, too much for one VOL file
    for (int i = 0; i < 20; i++)
        large.add(i % 2 ? view : logic, i, i % 3, filler(65'000, static_cast<std::uint8_t>(i))).pad(i % 3, 3000);
    game_builder beyond(2);  // entries naming VOL files the interpreter never opens
    beyond.add(logic, 0, 0, filler(100, 1)).add(sound, 1, 5, random_sound(4, 6)).pad(5, 77);
    beyond.add(view, 2, 9, filler(300, 2)).add(picture, 3, 7, filler(40, 3)).add(sound, 4, 15, random_sound(5, 3));
    const std::vector<rebuild_case> cases = {
        {"version 2, a record named twice", 2, every_kind(2), false,
         [](const fs::path& game) {
             std::string snddir = file_read(game / "SNDDIR");
             snddir.resize(3 * 9, '\xFF');
             snddir.replace(3 * 8, 3, snddir.substr(3 * 2, 3));  // sound 8 is sound 2
             file_write(game / "SNDDIR", snddir);
         }},
        {"version 3, names in lower case", 3, every_kind(3), true},
        {"version 2, past one VOL file's reach", 2, large},
        {"version 2, entries past VOL.4", 2, beyond},
    };
    for (const rebuild_case& c : cases) {
        SCOPED_TRACE(c.label);
        workspace w(c.game, c.lower);
        if (c.edit)
            c.edit(w.game());
        const game_contents before = game_read(w.game());
        ASSERT_EQ(before.fault, "");
        const std::uintmax_t held = total(vol_sizes(w.game()));

        tool_result r = w.run({"-b", "-v"});
        ASSERT_EQ(r.status, 0) << r.out;
        game_contents after = game_read(w.game());
        std::map<int, std::uintmax_t> sizes = vol_sizes(w.game());
        EXPECT_EQ(r.out, "main(): version " + std::to_string(c.version) + " game in \"game\", " +
                             std::to_string(before.entries[sound]) + " sound entries\n" +
                             "main(): the VOL files held " + grouped(held) + " bytes, " + grouped(total(sizes)) +
                             " after the rebuild\n");
        EXPECT_EQ(after.fault, "");
        EXPECT_EQ(after.entries, before.entries);
        EXPECT_EQ(records_moved(before, after), "");
        EXPECT_EQ(record_order(after), record_order(before));
        EXPECT_EQ(packing_faults(after, sizes), "") << game_text(after);
        EXPECT_LT(total(sizes), held);
        EXPECT_EQ(strays(w.game(), c.version), "");

        auto rebuilt = snapshot(w.game());
        auto rebuilt_inodes = inodes(w.game());
        tool_result again = w.run({"-b", "-v"});
        EXPECT_EQ(again.status, 0);
        EXPECT_NE(again.out.find("held " + grouped(total(sizes)) + " bytes, " + grouped(total(sizes)) + " after"),
                  std::string::npos)
            << again.out;
        EXPECT_EQ(snapshot(w.game()), rebuilt);
        EXPECT_EQ(inodes(w.game()), rebuilt_inodes);  // not even rewritten
    }
}

TEST(SndgameRebuild, ADamagedGameIsNotRebuilt)
{
    struct damage {
        std::string label;
        std::function<void(const fs::path&)> edit;
        std::string message;
    };
    const std::vector<damage> cases = {
        {"a view's VOL file missing", [](const fs::path& game) { fs::remove(game / "VOL.3"); },
         "logic 1: VOL.3 is missing; view 0: VOL.3 is missing"},
        {"a sound past its VOL file's end",
         [](const fs::path& game) {
             std::string snddir = file_read(game / "SNDDIR");
             snddir.replace(0, 3, std::string("\x10\x40\x00", 3));
             file_write(game / "SNDDIR", snddir);
         },
         "sound 0: offset 0x04000 lies past the end of VOL.1 (-d clears a damaged sound entry)"},
    };
    for (const damage& c : cases) {
        SCOPED_TRACE(c.label);
        workspace w(every_kind(2));
        c.edit(w.game());
        auto before = snapshot(w.game());
        tool_result r = w.run({"-b"});
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "main(): the game is damaged, nothing changed: " + c.message + "\n");
        EXPECT_EQ(snapshot(w.game()), before);
    }
}

TEST(SndgameRebuild, ASaveBringsEntriesPastVol4IntoReach)
{
    game_builder g(2);
    g.add(logic, 0, 0, filler(100, 1)).add(sound, 1, 5, random_sound(4, 6)).add(view, 2, 9, filler(300, 2));
    g.add(picture, 3, 7, filler(40, 3)).add(sound, 4, 0, random_sound(5, 3));
    workspace w(g);
    const game_contents before = game_read(w.game());
    file_write(w.dir / "in.aso", text_of(random_sound(6, 10)));
    tool_result r = w.run({"-p", "4", "-i", "in.aso"});
    ASSERT_EQ(r.status, 0) << r.out;
    game_contents after = game_read(w.game());
    EXPECT_EQ(after.fault, "");
    EXPECT_EQ(strays(w.game(), 2), "");  // VOL.5, VOL.7 and VOL.9 gone
    for (const auto& [key, record] : after.records)
        EXPECT_LE(record.vol, game::v2_max_vol) << key_text(key);
    EXPECT_EQ(records_moved(before, after, {{sound, 4}}), "");
    EXPECT_EQ(after.records.at({sound, 4}).stored, random_sound(6, 10));
}

TEST(SndgameRebuild, ASaveEvenTheRebuiltGameCannotHoldIsRefused)
{
    // Sixteen records of 65,540 bytes take a VOL file past the last offset
    // a resource may start at: eighty fill VOL.0 to VOL.4.
    game_builder g(2);
    for (int i = 0; i < 80; i++)
        g.add(i % 2 ? view : logic, i / 2, i / 16, filler(game::max_resource_bytes, static_cast<std::uint8_t>(i)));
    workspace w(g);
    file_write(w.dir / "in.aso", text_of(random_sound(7, 2)));
    auto before = snapshot(w.game());
    tool_result r = w.run({"-p", "0", "-i", "in.aso"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "main(): no room for the sound's " + grouped(5 + random_sound(7, 2).size()) +
                         " bytes: rebuilt, the game's VOL files have 0 bytes free (VOL.0 to VOL.4)\n");
    EXPECT_EQ(snapshot(w.game()), before);
}

// --- Kills ------------------------------------------------------------------

// strace's arguments that run sndgame with args under it after options:
// each process followed, and a sanitized build's leak check, which cannot
// work under ptrace, turned off.
std::vector<std::string> traced(std::vector<std::string> options, const std::vector<std::string>& args)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.insert(options.begin(), {"-f", "-qq", "-E",
                                     "ASAN_OPTIONS=" + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0"});
    options.push_back(SNDGAME);
    options.insert(options.end(), args.begin(), args.end());
    return options;
}

// The system calls of a run of sndgame in cwd, in order, by name, from a
// first run of it under strace; the run's status.  getrandom is left out:
// glibc's mkostemp makes it only now and then (when its clock's bits fall
// where they would bias a name), and a kill there is one at the next call.
std::vector<std::string> calls_of(const std::vector<std::string>& args, const fs::path& cwd, int& status)
{
    temp_dir log;
    status = tool_run(strace, traced({"-o", log / "calls"}, args), cwd.string()).status;
    std::vector<std::string> calls;
    std::ifstream lines(log / "calls");
    for (std::string line; std::getline(lines, line);) {
        std::size_t name = line.find_first_not_of("0123456789 ");  // past the pid
        std::size_t open = line.find('(', name);
        if (name == std::string::npos || open == std::string::npos || !std::islower(line[name]) ||
            line.compare(name, open - name, "getrandom") == 0)
            continue;  // "--- SIGCHLD ..." and the like
        calls.push_back(line.substr(name, open - name));
    }
    return calls;
}

// The run killed by SIGKILL on entry to calls[k - 1], its k-th system call:
// strace counts each call by name, so it is that name's j-th.
tool_result killed_at(const std::vector<std::string>& calls, std::size_t k, const std::vector<std::string>& args,
                      const fs::path& cwd)
{
    const std::string& name = calls[k - 1];
    auto j = std::count(calls.begin(), calls.begin() + static_cast<long>(k), name);
    return tool_run(strace,
                    traced({"-o", "/dev/null", "-e", "trace=" + name, "-e",
                            "inject=" + name + ":signal=KILL:when=" + std::to_string(j)},
                           args),
                    cwd.string());
}

// That the run killed at calls[k - 1] was killed there.  A file may come
// in more reads than in the first run (a short read, under load): a kill
// at a read may then miss, and the run end whole.
void expect_killed(const std::vector<std::string>& calls, std::size_t k, const tool_result& r)
{
    if (calls[k - 1] == "read") {
        EXPECT_TRUE(r.signal == SIGKILL || r.status == 0) << "status " << r.status << ": " << r.out << r.err;
    } else {
        EXPECT_EQ(r.signal, SIGKILL) << "status " << r.status << ": " << r.out << r.err;
    }
}

// each(k) for k from 1 to count, on a few threads at once.
void each_of(std::size_t count, const std::function<void(std::size_t)>& each)
{
    std::atomic<std::size_t> next = 1;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < std::clamp(std::thread::hardware_concurrency(), 1u, 8u); i++)
        workers.emplace_back([&] {
            for (std::size_t k; (k = next++) <= count;)
                each(k);
        });
    for (std::thread& t : workers)
        t.join();
}

bool hidden(const std::string& name) { return name[0] == '.'; }

files visible(files f)
{
    std::erase_if(f, [](const auto& file) { return hidden(file.first); });
    return f;
}

// After a rebuild cut off at any moment: while its journal waits the
// directories may name a mix of old and new files, and otherwise the game
// reads as before or as after; the next run, a listing, finishes what the
// journal names, the game's files then exactly as before or as after; a
// temporary left beside them is named by the listing and removed by the
// next change.
void expect_whole_after_a_cut(const workspace& w, const files& before_files, const files& after_files,
                              const game_contents& before, const game_contents& after, int& journal_cuts)
{
    bool journaled = fs::exists(w.game() / journal);
    journal_cuts += journaled;
    game_contents now = game_read(w.game());
    if (!journaled) {
        EXPECT_TRUE(now == before || now == after) << game_text(now);
    }

    tool_result list = w.run({"-l"});
    EXPECT_EQ(list.status, 0) << list.out;
    files left = snapshot(w.game());
    game_contents listed = game_read(w.game());
    files game_files = visible(left);
    if (journaled) {
        EXPECT_TRUE(listed == after) << game_text(listed);
        EXPECT_TRUE(game_files == visible(after_files));
    } else {
        EXPECT_TRUE(listed == before || listed == after) << game_text(listed);
        EXPECT_TRUE(game_files == visible(before_files) || game_files == visible(after_files));
    }
    bool temporaries = false;
    for (const auto& [name, contents] : left) {
        if (!hidden(name))
            continue;
        temporaries = true;
        EXPECT_NE(name, journal);
        EXPECT_NE(list.out.find("\"" + name + "\" (" + std::to_string(contents.size()) +
                                " bytes) is left from an interrupted write"),
                  std::string::npos)
            << list.out;
    }
    if (temporaries) {
        EXPECT_EQ(w.run({"-b"}).status, 0);
        EXPECT_TRUE(snapshot(w.game()) == after_files);
    }
}

TEST(SndgameRebuild, AKillAtAnySystemCallOfARebuildLeavesTheGameBeforeOrAfter)
{
    if (!fs::exists(strace))
        GTEST_SKIP() << "no " << strace << " to kill the run at each system call (.ci/run installs it)";
    for (int version : {2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        workspace reference(every_kind(version));
        const files before_files = snapshot(reference.game());
        const game_contents before = game_read(reference.game());
        int status = -1;
        const std::vector<std::string> calls = calls_of({"-g", "game", "-b"}, reference.dir.path(), status);
        ASSERT_EQ(status, 0);
        const files after_files = snapshot(reference.game());
        const game_contents after = game_read(reference.game());
        ASSERT_NE(after, before);
        ASSERT_EQ(records_moved(before, after), "");
        ASSERT_GT(calls.size(), 10u);

        std::atomic<int> journal_cuts = 0;
        each_of(calls.size(), [&](std::size_t k) {
            if (calls[k - 1] == "execve")
                return;  // the program's own, before it runs: strace does not stop there
            SCOPED_TRACE("version " + std::to_string(version) + ", killed at call " + std::to_string(k) + " of " +
                         std::to_string(calls.size()) + ", " + calls[k - 1]);
            workspace w(before_files);
            tool_result r = killed_at(calls, k, {"-g", "game", "-b"}, w.dir.path());
            expect_killed(calls, k, r);
            int cut = 0;
            expect_whole_after_a_cut(w, before_files, after_files, before, after, cut);
            journal_cuts += cut;
        });
        EXPECT_GT(journal_cuts, 0) << "no kill came while the journal was in place";
    }
}

TEST(SndgameRebuild, AKillAtARandomMomentOfARebuildLeavesTheGameBeforeOrAfter)
{
    // 2 MB of VOL files, a third of it dead: a rebuild of some tens of ms.
    game_builder g(2);
    for (int i = 0; i < 36; i++)
        g.add(i % 4 == 3 ? sound : view, i, i % 3, i % 4 == 3 ? random_sound(i, 2000) : filler(40'000, i))
            .pad(i % 3, 20'000);
    workspace reference(g);
    const files before_files = snapshot(reference.game());
    const game_contents before = game_read(reference.game());
    ASSERT_EQ(before.fault, "");
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(reference.run({"-b"}).status, 0);
    auto took = std::chrono::steady_clock::now() - start;
    const files after_files = snapshot(reference.game());
    const game_contents after = game_read(reference.game());

    // Delays drawn up to the reference run's time; a run that ends before
    // its kill halves that range, so that eight kills land however loaded
    // the machine is.
    constexpr int kills = 8;
    std::random_device seed;
    std::mt19937 random(seed());
    long range = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    int killed = 0, journal_cuts = 0;
    for (int attempt = 0; attempt < 64 && killed < kills; attempt++) {
        auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, range)(random));
        SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
        workspace w(before_files);
        tool_process rebuild(SNDGAME, {"-g", "game", "-b"}, w.dir.path().string());
        std::this_thread::sleep_for(delay);
        rebuild.signal(SIGKILL);
        tool_result r = rebuild.wait();
        EXPECT_TRUE(r.signal == SIGKILL || r.status == 0);
        if (r.signal == SIGKILL)
            killed++;
        else
            range /= 2;
        expect_whole_after_a_cut(w, before_files, after_files, before, after, journal_cuts);
    }
    EXPECT_EQ(killed, kills);
}

TEST(SndgameRebuild, ALeftoverWhoseLettersEndInDirIsNoSecondDirectory)
{
    // A temporary's six letters end in "dir", in any case, about once in
    // 30,000: a change of a version 3 game cut off then leaves one.
    workspace w(every_kind(3));
    tool_result listed = w.run({"-l"});
    ASSERT_EQ(listed.status, 0);
    file_write(w.game() / ".XYDIR.k3aDiR", file_read(w.game() / "XYDIR"));
    tool_result r = w.run({"-l"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, listed.out + "main(): \".XYDIR.k3aDiR\" (" + std::to_string(fs::file_size(w.game() / "XYDIR")) +
                         " bytes) is left from an interrupted write: nothing reads it, it can be deleted\n");
}

TEST(SndgameRebuild, AKillAtAnySystemCallOfASaveLeavesTheOldSoundOrTheNewAndTheNextSaveReclaimsItsBytes)
{
    if (!fs::exists(strace))
        GTEST_SKIP() << "no " << strace << " to kill the run at each system call (.ci/run installs it)";
    struct save_case {
        std::string label;
        game_builder game;
    };
    game_builder near_reach = every_kind(2);  // VOL.3's last record starts at 0xFFFF0 and ends past 0xFFFFE
    near_reach.pad(3, 0xFFFF0 - (5 + 500) - (5 + 120) - 2000).add(logic, 9, 3, filler(25, 9));
    const std::vector<save_case> cases = {
        {"in place over VOL.3's dead tail", every_kind(2)},
        {"into a new VOL.4", near_reach},
    };
    const bytes data = random_sound(8, 60);  // 1,216 bytes: VOL.3's dead tail is 2,000
    for (const save_case& c : cases) {
        SCOPED_TRACE(c.label);
        workspace reference(c.game);
        file_write(reference.dir / "in.aso", text_of(data));
        const files before_files = snapshot(reference.game());
        const game_contents before = game_read(reference.game());
        int status = -1;
        const std::vector<std::string> args = {"-g", "game", "-p", "2", "-i", "in.aso"};
        const std::vector<std::string> calls = calls_of(args, reference.dir.path(), status);
        ASSERT_EQ(status, 0);
        const game_contents after = game_read(reference.game());
        ASSERT_EQ(after.records.at({sound, 2}).stored, data);
        ASSERT_EQ(records_moved(before, after, {{sound, 2}}), "");

        each_of(calls.size(), [&](std::size_t k) {
            if (calls[k - 1] == "execve")
                return;  // the program's own, before it runs: strace does not stop there
            SCOPED_TRACE(c.label + ", killed at call " + std::to_string(k) + " of " + std::to_string(calls.size()) +
                         ", " + calls[k - 1]);
            workspace w(before_files);
            file_write(w.dir / "in.aso", text_of(data));
            tool_result r = killed_at(calls, k, args, w.dir.path());
            expect_killed(calls, k, r);
            game_contents now = game_read(w.game());
            EXPECT_TRUE(now == before || now == after) << game_text(now);

            // The next save starts where the named records end and cuts what is past it.
            file_write(w.dir / "next.aso", text_of(random_sound(9, 5)));
            ASSERT_EQ(w.run({"-p", "6", "-i", "next.aso"}).status, 0);
            game_contents next = game_read(w.game());
            ASSERT_TRUE(next.records.count({sound, 6}));
            EXPECT_EQ(records_moved(now, next, {{sound, 6}}), "");
            const game_record& six = next.records.at({sound, 6});
            std::uint32_t named_end = 0;
            for (const auto& [key, record] : now.records)
                if (record.vol == six.vol)
                    named_end = std::max(named_end, static_cast<std::uint32_t>(record.offset + record.header.size() +
                                                                               record.stored.size()));
            EXPECT_EQ(six.offset, named_end);
            EXPECT_EQ(vol_sizes(w.game()).at(six.vol), six.offset + six.header.size() + six.stored.size());
            EXPECT_EQ(strays(w.game(), 2), "");
        });
    }
}

// --- What a save writes -------------------------------------------------------

// The bytes a run of sndgame in cwd handed to the kernel to write, summed
// from what each call of the write family returned under strace (an
// mmap'd write would escape it: sndgame makes none).
std::uintmax_t bytes_written(const std::vector<std::string>& args, const fs::path& cwd)
{
    temp_dir log;
    const std::string calls = "trace=write,pwrite64,writev,pwritev,pwritev2,sendfile,copy_file_range,splice";
    EXPECT_EQ(tool_run(strace, traced({"-o", log / "writes", "-e", calls}, args), cwd.string()).status, 0);
    std::uintmax_t sum = 0;
    std::ifstream lines(log / "writes");
    for (std::string line; std::getline(lines, line);) {
        std::size_t equals = line.rfind(") = ");
        if (equals != std::string::npos && std::isdigit(static_cast<unsigned char>(line[equals + 4])))
            sum += std::stoull(line.substr(equals + 4));
    }
    return sum;
}

TEST(SndgameRebuild, ASmallSaveWritesItsRecordAndTheDirectoryAndNoCopyOfTheVolFile)
{
    if (!fs::exists(strace))
        GTEST_SKIP() << "no " << strace << " to count the bytes written (.ci/run installs it)";
    for (int version : {2, 3}) {
        SCOPED_TRACE("version " + std::to_string(version));
        game_builder g = every_kind(version);
        g.pad(3, 500'000);  // VOL.3, where the save goes, about 500 KB, named records after the pad
        g.add(view, 7, 3, filler(100, 8));
        workspace w(g);
        const bytes data = random_sound(10, 9);  // 196 bytes
        file_write(w.dir / "in.aso", text_of(data));
        std::uintmax_t written = bytes_written({"-g", "game", "-p", "3", "-i", "in.aso"}, w.dir.path());
        std::uintmax_t record = (version == 2 ? game::v2_header_bytes : game::v3_header_bytes) + data.size();
        std::uintmax_t directory = fs::file_size(w.game() / (version == 2 ? "SNDDIR" : "XYDIR"));
        ASSERT_EQ(game_read(w.game()).records.at({sound, 3}).stored, data);
        EXPECT_GE(written, record + directory);
        EXPECT_LE(written, record + directory + 256);
    }
}

// --- A full disk ----------------------------------------------------------------

// A tmpfs of its own mounted on a folder while it lives (root only).
class tmpfs_mount {
public:
    tmpfs_mount(fs::path at, std::size_t size) : at_(std::move(at))
    {
        std::string options = "size=" + std::to_string(size);
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_)
            why_ = std::strerror(errno);
    }
    ~tmpfs_mount()
    {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    tmpfs_mount(const tmpfs_mount&) = delete;
    tmpfs_mount& operator=(const tmpfs_mount&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    fs::path at_;
    bool mounted_ = false;
    std::string why_;
};

const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

std::size_t pages_of(std::uintmax_t size) { return static_cast<std::size_t>((size + page - 1) / page); }

// Fills the file system of file's folder with file, all but pages_left of
// its pages.
void disk_fill(const fs::path& file, std::size_t pages_left)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(page, 'f');
    off_t size = 0;
    for (ssize_t n; (n = ::write(fd, block.data(), block.size())) > 0;)
        size += n;
    size -= size % static_cast<off_t>(page);
    ASSERT_GE(size, static_cast<off_t>(pages_left * page));
    ASSERT_EQ(::ftruncate(fd, size - static_cast<off_t>(pages_left * page)), 0);
    ::close(fd);
}

TEST(SndgameRebuild, OnAFullDiskASaveAndARebuildAreRefusedWithTheGameAsItWas)
{
    // Every kind in VOL.0 alone, dead space before each: a save goes to
    // VOL.0's end, a rebuild rewrites VOL.0 and every directory.
    game_builder g(2);
    g.pad(0, 3000).add(logic, 0, 0, filler(9000, 1)).pad(0, 5000).add(picture, 1, 0, filler(7000, 2));
    g.pad(0, 4000).add(view, 0, 0, filler(8000, 3)).pad(0, 6000).add(sound, 2, 0, random_sound(1, 50));
    const bytes data = random_sound(11, 300);  // 6,016 bytes, past VOL.0's last page
    temp_dir inputs;
    file_write(inputs / "in.aso", text_of(data));

    // What each change writes, from a run on an ordinary disk: the files it
    // replaces, in the order it writes them.
    workspace reference(g);
    const files before = snapshot(reference.game());
    ASSERT_EQ(reference.run({"-b"}).status, 0);
    const files rebuilt = snapshot(reference.game());
    std::size_t vol_pages = pages_of(rebuilt.at("VOL.0").size()), directory_pages = 0;
    for (const char* name : game::v2_directory_names)
        directory_pages += rebuilt.at(name) != before.at(name) ? pages_of(rebuilt.at(name).size()) : 0;
    ASSERT_TRUE(rebuilt.at("LOGDIR") != before.at("LOGDIR")) << "the rebuild leaves LOGDIR as it was";
    std::size_t old_vol = before.at("VOL.0").size();
    ASSERT_NE(old_vol % page, 0u);  // the record's first bytes fit the last page, the rest do not

    struct full_case {
        std::string label;
        std::vector<std::string> args;
        std::size_t pages_left;
        std::string named;
    };
    const std::vector<full_case> cases = {
        {"a save, no room", {"-p", "3", "-i", inputs / "in.aso"}, 0, "game/VOL.0"},
        {"a save, room for its record only", {"-p", "3", "-i", inputs / "in.aso"},
         pages_of(old_vol + 5 + data.size()) - pages_of(old_vol), "game/SNDDIR"},
        {"a rebuild, no room", {"-b"}, 0, "game/VOL.0"},
        {"a rebuild, room for the VOL file only", {"-b"}, vol_pages, "game/LOGDIR"},
        {"a rebuild, room for all but its journal", {"-b"}, vol_pages + directory_pages, "game/.AGISND.JOURNAL"},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.label);
        temp_dir dir;
        tmpfs_mount disk(dir.path(), 1 << 20);
        if (!disk.mounted())
            GTEST_SKIP() << "cannot mount a tmpfs to fill (" << disk.why() << "): the full disk needs root";
        fs::create_directory(dir / "game");
        g.write(dir / "game");
        ASSERT_EQ(snapshot(dir / "game"), before);
        disk_fill(dir / "filler", c.pages_left);
        std::vector<std::string> args = {"-g", "game"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        tool_result r = tool_run(SNDGAME, args, dir.path().string());
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, "main(): unable to write \"" + c.named + "\": No space left on device\n");
        EXPECT_EQ(snapshot(dir / "game"), before);
    }
}

}  // namespace
