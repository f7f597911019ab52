#include "sndgame/run.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/game_format.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "sndgame/game.h"
#include "sndgame/options.h"
#include "sndpack/compile.h"
#include "sndunpack/object_read.h"
#include "sndunpack/script_write.h"

namespace fs = std::filesystem;

namespace sndgame {
namespace {

bool for_this_chip(const std::vector<std::uint8_t>& data)
{
    return data.size() >= 2 && u16_read(data.data()) == game::pcjr_sound_first_word;
}

// Calls each(n, r) for every sound the directory names, in order, r read
// and expanded (its fault set where it is damaged).
template <typename Each>
void sounds_each(game_folder& g, Each each)
{
    for (int n = 0; n < g.count(game::kind::sound); n++) {
        resource_entry e = g.entry(game::kind::sound, n);
        if (!e.empty)
            each(n, g.resource_read(e));
    }
}

void list(game_folder& g)
{
    std::printf("interpreter %s\n", g.interpreter().empty() ? "unknown" : g.interpreter().c_str());
    std::printf("sound  vol   offset  stored  expanded  notes 1/2/3/noise  seconds\n");
    sounds_each(g, [](int n, const resource& r) {
        if (!r.fault.empty()) {
            std::printf("%5d  damaged: %s\n", n, r.fault.c_str());
            return;
        }
        std::printf("%5d  %3d  0x%05X  %6zu  %8zu  ", n, r.vol, unsigned{r.offset}, r.stored, r.expanded);
        if (!for_this_chip(r.data)) {
            std::printf("for other sound hardware (first word 0x%04X)\n",
                        r.data.size() >= 2 ? unsigned{u16_read(r.data.data())} : 0u);
            return;
        }
        std::string fault;
        sndunpack::sound_object object = sndunpack::object_decode(r.data, fault);
        if (!fault.empty()) {
            std::printf("damaged: %s\n", fault.c_str());
            return;
        }
        std::int64_t ticks = 0;
        std::string notes;
        for (const auto& channel : object) {
            ticks = std::max(ticks, sndunpack::channel_ticks(channel));
            if (!notes.empty())
                notes += '/';
            notes += std::to_string(channel.notes.size());
        }
        std::printf("%-17s  %7.2f\n", notes.c_str(), static_cast<double>(ticks) / sound::ticks_per_second);
    });
}

// Temporaries that an interrupted write of the game's files left in its
// folder: named, sized, left where they are.
void list_leftovers(const game_folder& g)
{
    std::error_code error;
    std::vector<std::pair<std::string, std::uintmax_t>> leftovers;
    for (const auto& entry : fs::directory_iterator(g.folder(), error)) {
        std::string name = entry.path().filename().string();
        std::error_code ignored;
        if (output_file::temporary_name(name) && entry.is_regular_file(ignored))
            leftovers.emplace_back(name, entry.file_size(ignored));
    }
    std::sort(leftovers.begin(), leftovers.end());
    for (const auto& [name, size] : leftovers)
        std::printf("%s(): \"%s\" (%ju bytes) is left from an interrupted write: nothing reads it, it can be deleted\n",
                    "main", name.c_str(), size);
}

// Sound n's data, whole; "main(): ..." and run_error when there is none.
std::vector<std::uint8_t> sound_of(game_folder& g, int n)
{
    resource_entry e = g.entry(game::kind::sound, n);
    if (e.empty)
        fail("%s(): no sound %d in the game\n", "main", n);
    resource r = g.resource_read(e);
    if (!r.fault.empty())
        fail("%s(): sound %d is damaged: %s\n", "main", n, r.fault.c_str());
    return std::move(r.data);
}

void extract(game_folder& g, const game_config& config)
{
    std::vector<std::uint8_t> data = sound_of(g, config.sound);
    if (!config.script) {
        output_save(config.output, data.data(), data.size());  // a sound for other hardware too, as it is
        return;
    }
    if (!for_this_chip(data))
        fail("%s(): sound %d is for other sound hardware: extract it as .aso\n", "main", config.sound);
    std::string script = sndunpack::script_write(sndunpack::object_read(data));
    output_save(config.output, script.data(), script.size());
}

void extract_all(game_folder& g, const game_config& config)
{
    std::error_code error;
    fs::create_directories(config.output, error);
    if (!fs::is_directory(config.output))
        fail("%s(): unable to open output\n", "main");
    sounds_each(g, [&config](int n, const resource& r) {
        if (!r.fault.empty()) {
            std::printf("%s(): sound %d skipped: %s\n", "main", n, r.fault.c_str());
            return;
        }
        std::string name = "sound." + std::to_string(n) + ".aso";
        output_save((fs::path(config.output) / name).c_str(), r.data.data(), r.data.size());
        if (config.verbose)
            std::printf("%s(): wrote \"%s\"\n", "main", name.c_str());
    });
}

void refuse_damage(game_folder& g)
{
    std::string damage = g.damage();
    if (!damage.empty())
        fail("%s(): the game is damaged, nothing changed: %s\n", "main", damage.c_str());
}

void put(game_folder& g, const game_config& config)
{
    std::vector<std::uint8_t> data = config.script ? sndpack::script_compile(config.input, config.verbose)
                                                   : sndunpack::object_load(config.input);
    if (data.size() >= 2 && !for_this_chip(data))
        fail("%s(): input is not a sound object for this sound chip: its first word is 0x%04X, not 0x0008\n", "main",
             unsigned{u16_read(data.data())});
    sndunpack::object_read(data);  // an object that does not fit its own header is refused here
    refuse_damage(g);
    g.sound_put(config.sound, data, config.verbose);
}

void remove(game_folder& g, const game_config& config)
{
    if (g.entry(game::kind::sound, config.sound).empty)
        fail("%s(): no sound %d in the game\n", "main", config.sound);
    refuse_damage(g);
    g.sound_delete(config.sound, config.verbose);
}

}  // namespace

int run(int argc, const char* const* argv)
{
    return run_guarded([&] {
        option_table options = options_new();
        param_parse(argc, argv, option_count, options.data());
        std::optional<game_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        game_folder g = game_folder::open(config->game);
        if (config->verbose)
            std::printf("%s(): version %d game in \"%s\", %d sound entries\n", "main", g.version(), config->game,
                        g.count(game::kind::sound));
        switch (config->what) {
        case action::list:
            list(g);
            list_leftovers(g);
            break;
        case action::extract: extract(g, *config); break;
        case action::extract_all: extract_all(g, *config); break;
        case action::put: put(g, *config); break;
        case action::remove: remove(g, *config); break;
        }
        return 0;
    });
}

}  // namespace sndgame
