#include "sndrender/scummvm_play.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "format/game_format.h"
#include "format/sound_format.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndrender/vgm_write.h"
#include "sndrender/wav_render.h"
#include "sound/object_write.h"

extern char** environ;

namespace sndrender {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

namespace scummvm {
constexpr const char* program_variable = "AGISND_SCUMMVM";
constexpr const char* program_name = "scummvm";
constexpr const char* debian_program = "/usr/games/scummvm";
constexpr int out_channels = 2;                                        // 16-bit stereo, left first
constexpr std::size_t frame_bytes = out_channels * sizeof(std::int16_t);  // bytes
constexpr std::size_t read_bytes = std::size_t{1} << 20;                // bytes at each look
constexpr auto poll = std::chrono::milliseconds(5);
// It mixes some 250 seconds of audio a wall second: this is for it to start
// the game, and then this many seconds of sound a wall second at the least.
constexpr auto start_allowance = std::chrono::seconds(30);
constexpr int least_speed = 20;
constexpr auto quit_grace = std::chrono::seconds(5);  // after SIGTERM, before SIGKILL
// ScummVM 2.7.0 crashes now and then (SIGSEGV as the engine starts, SIGABRT
// from a corrupted heap); a run it crashes in is run again, this many at most.
constexpr int attempts = 4;
constexpr int lines_reported = 4;  // of what it printed, at the end
constexpr int max_rate = 131071;  // Hz: its rate converter takes no more
constexpr std::uintmax_t silence_allowance = std::uintmax_t{1} << 30;  // bytes of its audio file before the sound
}  // namespace scummvm

// The one-sound game: logic 0 and sound sound_number in VOL.0.
namespace agi_game {
constexpr int sound_number = 1;
constexpr const char* vol_name = "VOL.0";
constexpr const char* words_name = "WORDS.TOK";
constexpr const char* objects_name = "OBJECT";
// WORDS.TOK of no words: a 16-bit offset a letter, each 0.
constexpr std::size_t words_bytes = 26 * 2;
// OBJECT of no objects: the names' offset 0, then no animated objects.
constexpr std::uint8_t no_objects[] = {0x00, 0x00, 0x00};

// Logic opcodes, the test and the marks of an if's condition.
constexpr std::uint8_t op_return = 0x00;
constexpr std::uint8_t op_set = 0x0C;         // set(flag)
constexpr std::uint8_t op_load_sound = 0x62;  // load.sound(n)
constexpr std::uint8_t op_sound = 0x63;       // sound(n, flag)
constexpr std::uint8_t test_isset = 0x07;
constexpr std::uint8_t test_not = 0xFD;
constexpr std::uint8_t op_if = 0xFF;
constexpr std::uint8_t flag_sound_on = 9;
constexpr std::uint8_t flag_started = 200;
constexpr std::uint8_t flag_sound_done = 201;
}  // namespace agi_game

// set(f9); if (!isset(f200)) { load.sound(N); sound(N, f201); set(f200); }
// return; then no messages: 22 bytes, the code's length first.
bytes logic_bytes(int n)
{
    using namespace agi_game;
    const auto s = static_cast<std::uint8_t>(n);
    const bytes block = {op_load_sound, s, op_sound, s, flag_sound_done, op_set, flag_started};
    bytes code = {op_set, flag_sound_on, op_if, test_not, test_isset, flag_started, op_if,
                  static_cast<std::uint8_t>(block.size()), 0x00};
    code.insert(code.end(), block.begin(), block.end());
    code.push_back(op_return);
    bytes logic(2);
    u16_write(logic.data(), static_cast<unsigned>(code.size()));
    logic.insert(logic.end(), code.begin(), code.end());
    logic.insert(logic.end(), {0x00, 0x00, 0x00});  // no messages, and the end of their text
    return logic;
}

// The object with only the channels of channels: the others end at once.
bytes object_bytes(const sound::sound_object& object, unsigned channels)
{
    sound::object_writer out;
    for (int k = 1; k <= sound::channel_count; k++) {
        out.channel_begin();
        if ((channels >> (k - 1) & 1u) != 0)
            for (const sound::note& n : object[static_cast<std::size_t>(k - 1)].notes)
                out.put(n);
    }
    sound::object_image image = out.finish();
    for (std::uint32_t start : image.channel_start)
        if (start > sound::max_offset)
            fail("%s(): sound too long to render\n", "main");
    return std::move(image.bytes);
}

void file_put(const fs::path& path, const bytes& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!f.flush())
        fail("%s(): unable to write the game for ScummVM\n", "main");
}

// A version 2 directory entry: VOL 0, the offset.
bytes entry_of(std::uint32_t offset)
{
    return {static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 8),
            static_cast<std::uint8_t>(offset)};
}

void game_write(const fs::path& folder, const bytes& object)
{
    using namespace agi_game;
    bytes vol;
    auto add = [&vol](const bytes& data) {
        auto at = static_cast<std::uint32_t>(vol.size());
        bytes header(game::v2_header_bytes);
        header[0] = game::signature_0;
        header[1] = game::signature_1;
        header[game::v2_header_vol] = 0;
        u16_write(&header[game::v2_header_length], static_cast<unsigned>(data.size()));
        vol.insert(vol.end(), header.begin(), header.end());
        vol.insert(vol.end(), data.begin(), data.end());
        return at;
    };
    const bytes logic_entry = entry_of(add(logic_bytes(sound_number)));
    bytes sounds;
    for (int n = 0; n < sound_number; n++)
        sounds.insert(sounds.end(), {0xFF, 0xFF, 0xFF});
    const bytes sound_entry = entry_of(add(object));
    sounds.insert(sounds.end(), sound_entry.begin(), sound_entry.end());
    const bytes directories[game::kinds] = {logic_entry, {}, {}, sounds};
    for (int k = 0; k < game::kinds; k++)
        file_put(folder / game::v2_directory_names[k], directories[k]);
    file_put(folder / vol_name, vol);
    file_put(folder / words_name, bytes(words_bytes, 0));
    file_put(folder / objects_name, bytes(std::begin(no_objects), std::end(no_objects)));
}

// A folder of its own under TMPDIR (or /tmp), removed with all it holds.
class scratch_folder {
public:
    scratch_folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sndrender-scummvm-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("%s(): unable to make a temporary folder for ScummVM: %s\n", "main", std::strerror(errno));
        path_ = pattern;
    }
    ~scratch_folder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// ScummVM as it runs; stopped (SIGTERM, then SIGKILL) and reaped at the end.
class scummvm_process {
public:
    scummvm_process(const std::string& program, const std::vector<std::string>& args,
                    const std::vector<std::string>& env, const fs::path& printed, rlim_t audio_limit)
    {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // Everything the child needs is made before the fork: between fork
        // and exec it makes only calls that are safe in a signal handler.
        const std::string out = printed.string();
        struct rlimit size {audio_limit, audio_limit};
        pid_ = ::fork();
        if (pid_ < 0)
            fail("%s(): unable to run ScummVM (%s): %s\n", "main", terminal_safe(program).c_str(),
                 std::strerror(errno));
        if (pid_ == 0) {
            // It ends with the tool, however the tool ends, and its audio
            // file stops at what the sound needs and more.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setrlimit(RLIMIT_FSIZE, &size);
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            int in = ::open("/dev/null", O_RDONLY);
            int said = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (in < 0 || said < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(said, STDOUT_FILENO) < 0 ||
                ::dup2(said, STDERR_FILENO) < 0)
                ::_exit(127);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
    }
    ~scummvm_process() { stop(); }
    scummvm_process(const scummvm_process&) = delete;
    scummvm_process& operator=(const scummvm_process&) = delete;

    bool ended()
    {
        if (reaped_)
            return true;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_)
            reaped_ = true;
        return reaped_;
    }
    // Stops it where it runs still; its wait status.
    int stop()
    {
        if (ended())
            return status_;
        ::kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + scummvm::quit_grace;
        while (!ended() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(scummvm::poll);
        if (!ended()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            reaped_ = true;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// The last lines of what it printed, fit for a terminal, "; " between.
std::string last_lines(const fs::path& printed)
{
    std::ifstream f(printed, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        if (!line.empty())
            lines.push_back(line);
    std::string text;
    std::size_t from = lines.size() > scummvm::lines_reported ? lines.size() - scummvm::lines_reported : 0;
    for (std::size_t i = from; i < lines.size(); i++)
        text += (text.empty() ? "" : "; ") + terminal_safe(lines[i]);
    return text.empty() ? "nothing" : text;
}

enum class outcome { played, crashed, failed };

// One run: the frames wanted (mono) into samples, or why not into why.
outcome play_once(const std::string& program, const fs::path& game, int rate, std::size_t wanted,
                  std::vector<std::int16_t>& samples, std::string& why)
{
    scratch_folder home;
    const fs::path audio = home.path() / "out.raw", printed = home.path() / "printed.txt";
    std::vector<std::string> env = {
        "HOME=" + home.path().string(),
        "XDG_CONFIG_HOME=" + (home.path() / ".config").string(),
        "XDG_DATA_HOME=" + (home.path() / ".local/share").string(),
        "XDG_CACHE_HOME=" + (home.path() / ".cache").string(),
        "SDL_VIDEODRIVER=dummy",
        "SDL_AUDIODRIVER=disk",
        "SDL_DISKAUDIOFILE=" + audio.string(),
        "SDL_DISKAUDIODELAY=0",
    };
    if (const char* path = std::getenv("PATH"))
        env.push_back(std::string("PATH=") + path);
    samples.clear();
    // the sound's frames in stereo, and the silence before it with room to spare
    const auto audio_limit = static_cast<rlim_t>(wanted * scummvm::frame_bytes) + scummvm::silence_allowance;
    scummvm_process p(program, {"--path=" + game.string(), "--auto-detect", "--output-rate=" + std::to_string(rate)},
                      env, printed, audio_limit);

    const auto deadline = std::chrono::steady_clock::now() + scummvm::start_allowance +
                          std::chrono::milliseconds(wanted * 1000 / static_cast<std::size_t>(rate) /
                                                    scummvm::least_speed);
    std::vector<char> buffer(scummvm::read_bytes);
    off_t read_at = 0;
    int fd = -1;
    bool ended = false;
    bool sounding = false;
    while (samples.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        if (interruptions_held::pending())
            throw run_error("interrupted");  // ScummVM stopped and the folders removed, then the signal taken
        ended = p.ended();  // before the read, so that a read after it has drained the file
        if (fd < 0)
            fd = ::open(audio.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t got = fd < 0 ? 0 : ::pread(fd, buffer.data(), buffer.size(), read_at);
        std::size_t frames = got > 0 ? static_cast<std::size_t>(got) / scummvm::frame_bytes : 0;
        if (frames == 0) {
            if (ended)
                break;
            std::this_thread::sleep_for(scummvm::poll);
            continue;
        }
        read_at += static_cast<off_t>(frames * scummvm::frame_bytes);  // a frame half written is read again
        for (std::size_t i = 0; i < frames && samples.size() < wanted; i++) {
            std::int16_t left = 0, right = 0;
            std::memcpy(&left, &buffer[i * scummvm::frame_bytes], sizeof left);
            std::memcpy(&right, &buffer[i * scummvm::frame_bytes + sizeof left], sizeof right);
            // Its left and right are the same sample: the mean is either.
            sounding = sounding || left != 0 || right != 0;
            if (sounding)
                samples.push_back(static_cast<std::int16_t>((std::int32_t{left} + right) / 2));
        }
    }
    if (fd >= 0)
        ::close(fd);
    int status = p.stop();
    if (samples.size() >= wanted)
        return outcome::played;
    if (ended && WIFSIGNALED(status))
        return outcome::crashed;
    why = !ended ? (sounding ? "stopped playing" : "played no sound")
                 : "ended (status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ") " +
                       (sounding ? "before the sound's end" : "with no sound");
    why += ": " + last_lines(printed);
    return outcome::failed;
}

bool runnable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0 && !fs::is_directory(path); }

}  // namespace

std::string scummvm_program()
{
    if (const char* named = std::getenv(scummvm::program_variable)) {
        if (runnable(named))
            return named;
    } else {
        const char* path = std::getenv("PATH");
        std::string dirs = path != nullptr ? path : "";
        for (std::size_t at = 0; at <= dirs.size();) {
            std::size_t end = std::min(dirs.find(':', at), dirs.size());
            std::string dir = dirs.substr(at, end - at);
            if (!dir.empty() && runnable(dir + "/" + scummvm::program_name))
                return dir + "/" + scummvm::program_name;
            at = end + 1;
        }
        if (runnable(scummvm::debian_program))
            return scummvm::debian_program;
    }
    fail("%s(): -a scummvm needs ScummVM: apt-get install scummvm\n", "main");
}

std::vector<std::int16_t> scummvm_render(const sound::sound_object& object, unsigned channels, int rate)
{
    const std::string program = scummvm_program();
    if (rate > scummvm::max_rate)
        fail("%s(): -a scummvm plays at most %d Hz: -r %d is past what ScummVM takes\n", "main", scummvm::max_rate,
             rate);
    // Ctrl-C and the like are taken once ScummVM is stopped and its folders gone.
    interruptions_held held;
    const auto wanted = static_cast<std::size_t>(wav_frames(sound_ticks(object), rate));
    std::vector<std::int16_t> samples;
    if (wanted == 0)
        return samples;
    const bytes data = object_bytes(object, channels);
    scratch_folder folder;
    const fs::path game = folder.path() / "game";
    fs::create_directory(game);
    game_write(game, data);
    std::string why;
    int crashes = 0;
    for (int attempt = 0; attempt < scummvm::attempts; attempt++) {
        outcome o = play_once(program, game, rate, wanted, samples, why);
        if (o == outcome::played)
            return samples;
        if (o == outcome::failed)
            fail("%s(): ScummVM %s\n", "main", why.c_str());
        crashes++;
    }
    fail("%s(): ScummVM crashed in %d runs in a row\n", "main", crashes);
}

}  // namespace sndrender
