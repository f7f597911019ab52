#include "tests/support/scummvm.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

enum { logic, picture, view, sound };

// Logic opcodes, and the test and the marks of an if's condition.
namespace op {
constexpr std::uint8_t return_ = 0x00;
constexpr std::uint8_t set = 0x0C;         // set(flag)
constexpr std::uint8_t load_sound = 0x62;  // load.sound(n)
constexpr std::uint8_t sound = 0x63;       // sound(n, flag): plays n, sets flag at its end
constexpr std::uint8_t isset = 0x07;       // the test isset(flag)
constexpr std::uint8_t not_ = 0xFD;        // negates the test after it
constexpr std::uint8_t if_ = 0xFF;         // opens and closes the condition; the block's length follows
}  // namespace op

constexpr std::uint8_t sound_on = 9;      // f9: the sound on
constexpr std::uint8_t started = 200;     // f200: the sound has been started
constexpr std::uint8_t sound_done = 201;  // f201: set at the sound's end

// WORDS.TOK: a 16-bit offset for each letter of the first word that begins
// with it, 0 where none does, then the words.
constexpr std::size_t words_letters = 26;
// OBJECT: the 16-bit offset of the names (the 3-byte entries, one an
// object, lie between this header and them: none), then the number of
// animated objects. ScummVM reads it as no objects, plain as here or XORed.
constexpr std::uint8_t no_objects[] = {0x00, 0x00, 0x00};

// The audio file: whole frames of 16-bit samples, left and right.
constexpr std::size_t frame_bytes = scummvm::channels * sizeof(std::int16_t);
constexpr std::size_t read_bytes = std::size_t{1} << 20;  // at each look
constexpr rlim_t max_audio_bytes = rlim_t{1} << 31;        // of the audio file: minutes of silence and sound
constexpr auto poll = std::chrono::milliseconds(5);
constexpr auto give_up = std::chrono::seconds(30);    // for the sound to play its seconds
constexpr auto quit_grace = std::chrono::seconds(10);  // for SIGTERM, before SIGKILL
// ScummVM 2.7.0 crashes now and then, the more so on a loaded machine, on
// the untouched game as on any: SIGSEGV as the engine starts, SIGABRT from
// a corrupted heap ("free(): corrupted unsorted chunks"). A run it crashes
// in before it has played the seconds is run again, this many runs at most.
constexpr int attempts = 4;

// Every file and folder under folder by its path there, with its bytes
// (a folder's: "/").
std::map<std::string, std::string> folder_contents(const fs::path& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        found[name] = entry.is_directory() ? "/" : file_read(entry.path());
    }
    return found;
}

// "VOL.0 changed; x added; ": empty where nothing differs.
std::string changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after)
{
    std::string text;
    for (const auto& [name, contents] : before) {
        auto now = after.find(name);
        if (now == after.end())
            text += name + " removed; ";
        else if (now->second != contents)
            text += name + " changed; ";
    }
    for (const auto& [name, contents] : after)
        if (!before.count(name))
            text += name + " added; ";
    return text;
}

// The rest of the line in text after the first mark, up to end (or the
// line's end); empty where the mark is not found.
std::string after_mark(const std::string& text, const std::string& mark, char end = '\n')
{
    std::size_t at = text.find(mark);
    if (at == std::string::npos)
        return "";
    at += mark.size();
    std::size_t stop = text.find_first_of(std::string(1, end) + "\n", at);
    return text.substr(at, stop == std::string::npos ? std::string::npos : stop - at);
}

// SDL's disk driver with no delay writes the audio as fast as the mixer
// makes it, some 250 seconds of it a second: the game starts in wall time,
// after much silence, and plays in the file's time from there.
// In ScummVM's child, before it starts: it ends with the test (a test that
// aborts leaves no ScummVM writing audio for ever), and its audio file
// stops at a size no run needs (SIGXFSZ ends it there).
void outlive_no_test()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    struct rlimit size {max_audio_bytes, max_audio_bytes};
    ::setrlimit(RLIMIT_FSIZE, &size);
}

scummvm_play play_once(const fs::path& game, double seconds, bool& crashed)
{
    temp_dir scratch;
    const std::string audio = scratch / "out.raw";
    const std::vector<std::string> env = {
        "HOME=" + scratch.path().string(),
        "XDG_CONFIG_HOME=" + scratch / ".config",
        "XDG_DATA_HOME=" + scratch / ".local/share",
        "XDG_CACHE_HOME=" + scratch / ".cache",
        "SDL_VIDEODRIVER=dummy",
        "SDL_AUDIODRIVER=disk",
        "SDL_DISKAUDIOFILE=" + audio,
        "SDL_DISKAUDIODELAY=0",
    };
    // pcjr: the sound chip's emulation, which auto picks for these games too.
    tool_process p(scummvm::program,
                   {"--path=" + game.string(), "--auto-detect", "--output-rate=" + std::to_string(scummvm::rate),
                    "--music-driver=pcjr"},
                   scratch.path().string(), outlive_no_test, env);

    scummvm_play play;
    const std::size_t wanted = static_cast<std::size_t>(seconds * scummvm::rate) * scummvm::channels;
    const auto deadline = std::chrono::steady_clock::now() + give_up;
    std::vector<char> buffer(read_bytes);
    off_t read_at = 0;
    int fd = -1;
    bool ended = false;  // by itself, before it was stopped
    while (play.samples.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        ended = p.ended();  // before the read, so that a read after it has drained the file
        if (fd < 0)
            fd = ::open(audio.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t got = fd < 0 ? 0 : ::pread(fd, buffer.data(), buffer.size(), read_at);
        std::size_t frames = got > 0 ? static_cast<std::size_t>(got) / frame_bytes : 0;
        if (frames == 0) {
            if (ended)
                break;
            std::this_thread::sleep_for(poll);
            continue;
        }
        read_at += static_cast<off_t>(frames * frame_bytes);  // a frame half written is read again
        std::size_t from = 0;
        if (play.samples.empty()) {
            const char* frame = buffer.data();
            while (from < frames && std::all_of(frame + from * frame_bytes, frame + (from + 1) * frame_bytes,
                                                [](char c) { return c == 0; }))
                from++;
        }
        std::size_t take = std::min(frames - from, (wanted - play.samples.size()) / scummvm::channels);
        if (take == 0)
            continue;  // silence still, before the sound
        std::size_t at = play.samples.size();
        play.samples.resize(at + take * scummvm::channels);
        // in the machine's order
        std::memcpy(play.samples.data() + at, buffer.data() + from * frame_bytes, take * frame_bytes);
    }
    if (fd >= 0)
        ::close(fd);

    p.signal(SIGTERM);  // SDL makes it a quit, which ScummVM honours at once
    const auto stop = std::chrono::steady_clock::now() + quit_grace;
    while (!p.ended() && std::chrono::steady_clock::now() < stop)
        std::this_thread::sleep_for(poll);
    if (!p.ended())
        p.signal(SIGKILL);
    tool_result r = p.wait();
    crashed = ended && r.signal != 0 && play.samples.size() < wanted;

    play.printed = r.out + r.err;
    play.game_id = after_mark(play.printed, "game ID '", '\'');
    play.description = after_mark(play.printed, "\nRunning ");
    play.interpreter = after_mark(play.printed, "Emulating Sierra AGI v");
    return play;
}

}  // namespace

// The logic, 22 bytes:
//   set(f9);
//   if (!isset(f200)) { load.sound(N); sound(N, f201); set(f200); }
//   return;
// with no messages. As ScummVM runs it, traced with -d 5:
// .set(9) .load.sound(N) .sound(N 201) .set(200) .return() on the first
// cycle, .set(9) .return() on every one after.
//
//   offset  bytes           what
//    0-1    11 00           the code's length, 17 (the messages follow it)
//    2-3    0C 09           set(f9)
//    4-8    FF FD 07 C8 FF  if (!isset(f200))
//    9-10   07 00           the block's length, 7 (skipped to return where the test fails)
//   11-12   62 NN           load.sound(N)
//   13-15   63 NN C9        sound(N, f201)
//   16-17   0C C8           set(f200)
//   18      00              return
//   19      00              the messages: none
//   20-21   00 00           the end of their text (ScummVM reads nothing of it with no messages)
std::vector<std::uint8_t> logic_playing(int sound)
{
    constexpr std::uint8_t block_bytes = 7;  // load.sound, sound, set
    constexpr std::uint8_t code_bytes = 2 + 5 + 2 + block_bytes + 1;
    const std::uint8_t n = static_cast<std::uint8_t>(sound);
    return {
        code_bytes, 0x00,                                // the code's length
        op::set, sound_on,                               // set(f9)
        op::if_, op::not_, op::isset, started, op::if_,  // if (!isset(f200))
        block_bytes, 0x00,                               // {
        op::load_sound, n,                               //   load.sound(N)
        op::sound, n, sound_done,                        //   sound(N, f201)
        op::set, started,                                //   set(f200) }
        op::return_,                                     // return
        0x00, 0x00, 0x00,                                // no messages
    };
}

// Version 3's sound is LZW-compressed, its logic stored as it is.
game_builder playable_game(int version, int sound_number, const std::vector<std::uint8_t>& object, int vol)
{
    game_builder g(version, "XY");
    g.add(logic, 0, vol, logic_playing(sound_number)).add(sound, sound_number, vol, object, version == 3);
    return g;
}

// ScummVM takes a folder for an AGI game only where WORDS.TOK and OBJECT
// are there beside the directories and VOL files, empty or not.
void playable_game_write(const game_builder& g, const fs::path& folder)
{
    g.write(folder);
    file_write(folder / "WORDS.TOK", std::string(2 * words_letters, '\0'));
    file_write(folder / "OBJECT", std::string(std::begin(no_objects), std::end(no_objects)));
}

scummvm_play scummvm_play_game(const fs::path& folder, double seconds)
{
    const fs::path game = fs::absolute(folder);
    const auto before = folder_contents(game);
    scummvm_play play;
    for (int attempt = 0; attempt < attempts; attempt++) {
        bool crashed = false;
        int crashes = play.crashes;
        play = play_once(game, seconds, crashed);
        play.crashes = crashes + crashed;
        if (!crashed)
            break;
    }
    play.folder_changed = changes(before, folder_contents(game));
    return play;
}
