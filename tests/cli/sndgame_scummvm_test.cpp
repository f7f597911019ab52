// ScummVM, the interpreter players use, on a game that sndgame has saved to
// many times, rebuilt by itself on the way, and rebuilt with -b: it still
// detects the game as it did and plays its opening sound sample for sample
// as it plays it in the untouched game.
//
// ScummVM writes its audio as fast as it mixes it, and starts the game in
// wall time: how much silence comes before the sound's first sample
// differs from run to run (tens of MB of it), so every run is cut at its
// first sample that is not silence and compared from there, exactly. From
// that sample on the sound plays in the file's own time, and run after
// run, alone or beside others on a loaded machine, the same game gives the
// same samples; but for a run now and then (one in some 700, 14 at once
// beside 8 busy loops) that plays one of the sound's channels otherwise
// from its start: ScummVM's engine starts the sound on one thread while
// its mixer, which the disk driver without delay never lets rest, runs on
// another. So the reference is what two runs of the untouched game agree
// on, and the saved game must give exactly that in one of a few runs: a
// sound changed in the game gives other samples in every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "format/game_format.h"
#include "tests/support/files.h"
#include "tests/support/game_builder.h"
#include "tests/support/game_reader.h"
#include "tests/support/scummvm.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

enum { logic, picture, view, sound };

constexpr int opening = 5;                   // the sound logic 0 plays
constexpr int saved_sounds[] = {2, 9, 40};   // what the saves replace, in turn: never the opening sound
constexpr int saves = 60;
constexpr int saved_notes = 3200;            // a note a channel: 64,016-byte sounds and more
constexpr std::size_t dead_bytes = 1'000'000;  // a VOL file's bytes no entry names
constexpr double after_end_seconds = 0.5;  // compared past the opening sound's last note
constexpr int untouched_runs = 4;          // at most, for two to agree
constexpr int saved_runs = 3;              // at most, for one to give the reference

bytes filler(std::size_t size, std::uint8_t seed)
{
    bytes b(size);
    for (std::size_t i = 0; i < size; i++)
        b[i] = static_cast<std::uint8_t>(seed + i * 5 + i / 11);
    return b;
}

std::string text_of(const bytes& b) { return {b.begin(), b.end()}; }

// 3.02 s: 181 ticks in its longest channel.
bytes opening_sound() { return random_sound(5, 3); }

// Ticks of 1/60 s to the end of the object's longest channel.
int sound_ticks(const bytes& object)
{
    constexpr std::size_t note_bytes = 5;  // the duration (16-bit little-endian), then three register bytes
    int longest = 0;
    for (int channel = 0; channel < 4; channel++) {
        std::size_t at = object[2 * channel] | object[2 * channel + 1] << 8;
        int ticks = 0;
        for (; object[at] != 0xFF || object[at + 1] != 0xFF; at += note_bytes)
            ticks += object[at] | object[at + 1] << 8;
        longest = std::max(longest, ticks);
    }
    return longest;
}

const double compared_seconds = sound_ticks(opening_sound()) / 60.0 + after_end_seconds;
const std::size_t compared_samples = static_cast<std::size_t>(compared_seconds * scummvm::rate) * scummvm::channels;

// The opening sound in VOL.reach-2 with its logic, and every VOL file
// below it nearly full of dead bytes: the saves fill the last two VOL files
// in reach before sndgame has to rebuild the game, and the rebuild moves
// the logic and the sound into VOL.0 behind the views there.
game_builder crowded_game(int version)
{
    const int last = game::max_vol_of(version) - 2;
    game_builder g = playable_game(version, opening, opening_sound(), last);
    g.add(view, 0, 0, filler(20'000, 1)).add(view, 3, 0, filler(9'000, 2));
    for (int vol = 0; vol <= last; vol++)
        g.pad(vol, dead_bytes);
    return g;
}

// Where a and b first differ, and in how many samples, for a failure.
std::string difference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    std::size_t first = a.size(), count = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); i++)
        if (a[i] != b[i]) {
            first = std::min(first, i);
            count++;
        }
    if (a.size() != b.size())
        return std::to_string(a.size()) + " samples against " + std::to_string(b.size());
    if (count == 0)
        return "none";
    return std::to_string(count) + " samples differ, the first at frame " +
           std::to_string(first / scummvm::channels) + " (" + std::to_string(a[first]) + " against " +
           std::to_string(b[first]) + ")";
}

// A run that detected the game, played the seconds compared and left the
// game's folder as it was.
void expect_played(const scummvm_play& play, int version)
{
    EXPECT_EQ(play.game_id, "agi-fanmade") << play.printed;
    EXPECT_EQ(play.description, "Fanmade AGI game (Unknown v" + std::to_string(version) + " Game/DOS)");
    EXPECT_EQ(play.interpreter, version == 2 ? "2.917" : "3.002.149");
    EXPECT_EQ(play.samples.size(), compared_samples) << play.printed;
    EXPECT_EQ(play.folder_changed, "");
}

// The audio of the first run of ScummVM on the game that agrees with an
// earlier one; every run detected the game and left its folder as it was.
std::vector<std::int16_t> agreed_audio(const fs::path& game, int version)
{
    std::vector<scummvm_play> plays;
    for (int run = 0; run < untouched_runs; run++) {
        plays.push_back(scummvm_play_game(game, compared_seconds));
        expect_played(plays.back(), version);
        for (std::size_t i = 0; i + 1 < plays.size(); i++)
            if (plays[i].samples == plays.back().samples)
                return plays.back().samples;
    }
    ADD_FAILURE() << "ScummVM played the untouched game " << untouched_runs
                  << " ways, the first two: " << difference(plays[0].samples, plays[1].samples);
    return {};
}

void saved_and_rebuilt_plays_as_before(int version)
{
    ASSERT_TRUE(fs::exists(scummvm::program)) << scummvm::missing;
    temp_dir dir;
    const fs::path untouched = dir.path() / "untouched", game = dir.path() / "game";
    fs::create_directory(untouched);
    playable_game_write(crowded_game(version), untouched);
    const game_contents original = game_read(untouched);
    ASSERT_EQ(original.fault, "");

    const std::vector<std::int16_t> reference = agreed_audio(untouched, version);
    ASSERT_EQ(reference.size(), compared_samples);

    fs::copy(untouched, game);
    int rebuilds = 0;
    for (int i = 0; i < saves; i++) {
        SCOPED_TRACE("save " + std::to_string(i));
        file_write(dir / "in.aso", text_of(random_sound(100 + static_cast<unsigned>(i), saved_notes + i % 50)));
        const std::string n = std::to_string(saved_sounds[i % 3]);
        tool_result r = tool_run(SNDGAME, {"-g", "game", "-p", n, "-i", "in.aso", "-v"}, dir.path().string());
        ASSERT_EQ(r.status, 0) << r.out;
        rebuilds += r.out.find("rebuilding the game first") != std::string::npos;
    }
    EXPECT_GT(rebuilds, 0) << "the saves never filled the VOL files in reach";
    tool_result r = tool_run(SNDGAME, {"-g", "game", "-b"}, dir.path().string());
    ASSERT_EQ(r.status, 0) << r.out;

    const game_contents saved = game_read(game);
    ASSERT_EQ(saved.fault, "") << game_text(saved);
    for (const auto& [key, record] : saved.records)
        EXPECT_LE(record.vol, game::max_vol_of(version)) << game::kind_names[key.first] << " " << key.second;
    for (const std::pair<int, int> key : {std::pair{logic, 0}, std::pair{sound, opening}}) {
        const game_record &was = original.records.at(key), &now = saved.records.at(key);
        EXPECT_NE(std::pair(now.vol, now.offset), std::pair(was.vol, was.offset)) << "not moved: " << game_text(saved);
    }

    std::string differs;
    bool matched = false;
    for (int run = 0; run < saved_runs && !matched; run++) {
        const scummvm_play played = scummvm_play_game(game, compared_seconds);
        expect_played(played, version);
        matched = played.samples == reference;
        if (!matched)
            differs += difference(played.samples, reference) + "; ";
    }
    EXPECT_TRUE(matched) << "the saved game's opening sound, in " << saved_runs << " runs: " << differs;
}

TEST(SndgameScummvm, Version2GameSavedToAndRebuiltPlaysItsOpeningSoundAsBefore)
{
    saved_and_rebuilt_plays_as_before(2);
}

TEST(SndgameScummvm, Version3GameSavedToAndRebuiltPlaysItsOpeningSoundAsBefore)
{
    saved_and_rebuilt_plays_as_before(3);
}

}  // namespace
