// Game files from random bytes: a directory and two VOL files laid in a
// folder in memory (/dev/shm), read as sndgame reads them, every entry of
// every directory followed, checked and expanded.  Nothing reads outside
// the files; a resource that reads whole has its expanded length; a whole
// game rebuilt holds every resource as it did; and LZW
// data that expands, compressed again and expanded, gives the same bytes.
// The interpreter's version found in the bytes stands in them after "Version ".
// A journal left in the folder is finished touching nothing but the game's files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "fuzz/fuzz_common.h"
#include "lib/error.h"
#include "sndgame/game.h"
#include "sndgame/journal.h"
#include "sndgame/lzw.h"
#include "tests/support/lzw_encode.h"

namespace fs = std::filesystem;

namespace {

fs::path folder;

// The next part of the input: a 16-bit length, then that many bytes (or what is left).
bytes part(const std::uint8_t*& data, std::size_t& size)
{
    std::size_t length = size >= 2 ? (data[0] | data[1] << 8) : 0;
    std::size_t skip = std::min<std::size_t>(size, 2);
    data += skip, size -= skip;
    length = std::min(length, size);
    bytes out(data, data + length);
    data += length, size -= length;
    return out;
}

void put(const std::string& name, const bytes& contents)
{
    std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(contents.data()),
                                                         static_cast<std::streamsize>(contents.size()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_messages();
    folder = fs::path("/dev/shm") / ("fuzz_game." + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    int version = (data[0] & 1) ? 3 : 2;
    bool lzw_only = (data[0] & 2) != 0;
    bool journal_only = (data[0] & 4) != 0;
    data++, size--;

    // A journal left in a game's folder, finished as the next run finishes
    // it: it only ever renames the game's temporaries onto the game's
    // files and removes the game's files, and it is gone once finished.
    if (journal_only) {
        for (const auto& entry : fs::directory_iterator(folder))
            fs::remove(entry.path());
        put(".VOL.0.AbC12z", {1, 2, 3});
        put("VOL.1", {4});
        put("WORDS.TOK", {5});
        put(sndgame::journal_name, bytes(data, data + size));
        try {
            sndgame::journal_finish(folder, false);
            FUZZ_ASSERT(!fs::exists(folder / sndgame::journal_name));
        } catch (const run_error&) {
            FUZZ_ASSERT(fs::exists(folder / sndgame::journal_name));  // refused, and left
        }
        FUZZ_ASSERT(fs::exists(folder / "WORDS.TOK"));
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            FUZZ_ASSERT(name == ".VOL.0.AbC12z" || name == "VOL.0" || name == "VOL.1" || name == "WORDS.TOK" ||
                        name == sndgame::journal_name);
        }
        return 0;
    }

    if (lzw_only) {
        bytes length = part(data, size);
        std::size_t expanded = length.size() >= 2 ? (length[0] | length[1] << 8) : 0;
        std::string fault;
        bytes out = sndgame::lzw_expand({data, size}, expanded, fault);
        if (fault.empty()) {
            FUZZ_ASSERT(out.size() == expanded);
            bytes again = sndgame::lzw_expand(lzw_compress(out), out.size(), fault);
            FUZZ_ASSERT(fault.empty() && again == out);
        }
        return 0;
    }

    // The interpreter's version text, where the first VOL file's bytes stand for its data file.
    std::string version_text = sndgame::interpreter_version_find(bytes(data, data + size));
    if (!version_text.empty()) {
        std::string all(data, data + size);
        FUZZ_ASSERT((version_text.size() == 5 || version_text.size() == 9) &&
                    all.find("Version " + version_text) != std::string::npos);
    }

    for (const auto& entry : fs::directory_iterator(folder))
        fs::remove(entry.path());
    bytes directory = part(data, size);
    bytes vol0 = part(data, size);
    bytes vol1(data, data + size);
    if (version == 2) {
        put("SNDDIR", directory);
        put("LOGDIR", vol1.size() > 6 ? bytes(vol1.begin(), vol1.begin() + 6) : vol1);
    } else {
        put("XYDIR", directory);
    }
    put(version == 2 ? "VOL.0" : "XYVOL.0", vol0);
    put(version == 2 ? "VOL.1" : "XYVOL.1", vol1);

    try {
        sndgame::game_folder g = sndgame::game_folder::open(folder);
        std::vector<sndgame::resource> held;  // every entry's, in directory order
        for (int k = 0; k < game::kinds; k++)
            for (int n = 0; n < g.count(static_cast<game::kind>(k)); n++) {
                sndgame::resource_entry e = g.entry(static_cast<game::kind>(k), n);
                if (e.empty)
                    continue;
                sndgame::resource r = g.resource_read(e);
                if (r.fault.empty() && !r.picture)
                    FUZZ_ASSERT(r.data.size() == r.expanded);
                held.push_back(r);
            }
        // A whole game rebuilt holds every resource as before.
        if (g.damage().empty()) {
            g.rebuild(false);
            sndgame::game_folder again = sndgame::game_folder::open(folder);
            std::size_t i = 0;
            for (int k = 0; k < game::kinds; k++)
                for (int n = 0; n < again.count(static_cast<game::kind>(k)); n++) {
                    sndgame::resource_entry e = again.entry(static_cast<game::kind>(k), n);
                    if (e.empty)
                        continue;
                    sndgame::resource r = again.resource_read(e);
                    FUZZ_ASSERT(i < held.size() && r.data == held[i].data && r.fault == held[i].fault &&
                                r.picture == held[i].picture);
                    i++;
                }
            FUZZ_ASSERT(i == held.size());
        }
    } catch (const run_error&) {
        // a directory that does not fit its own layout
    }
    return 0;
}
