/*
 * Carries out one command line on a game folder. run() settles where standard output goes, parses
 * and checks the options, takes the lock where it is needed, opens the folder and hands it with
 * the configuration to one function per action. The reading actions get their data through
 * sounds_each() or sound_of(); extraction then writes sound by sound through sound_write(), or
 * gathers one page in memory and saves it at the end. The changing actions pass on to
 * sound_store(), sound_remove() and game_folder::rebuild().
 */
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
#include "lib/common.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndgame/game.h"
#include "sndgame/game_lock.h"
#include "sndgame/journal.h"
#include "sndgame/options.h"
#include "sndgame/sounds.h"
#include "sndrender/page_write.h"
#include "sndrender/piano_roll.h"
#include "sndrender/render.h"
#include "sndrender/sound_input.h"
#include "sndrender/standard_output.h"
#include "sndunpack/script_write.h"
#include "sound/object_read.h"

namespace fs = std::filesystem;

namespace sndgame {
namespace {

// Calls each(n, r) for every sound the directory names, in order, r read
// and expanded (its fault set where it is damaged).
template <typename Each>
void sounds_each(game_folder& g, Each each)
{
    // count() takes in empty entries too, so n is the sound's own number and may jump.
    for (int n = 0; n < g.count(game::kind::sound); n++) {
        resource_entry e = g.entry(game::kind::sound, n);
        // Damaged sounds are passed on as well, so a callback has to look at r.fault before it
        // uses r.data.
        if (!e.empty)
            each(n, g.resource_read(e));
    }
}

void list(game_folder& g)
{
    // The data file is the interpreter's own: only a WinAGI game file is named.
    const std::string& source = g.interpreter_source();
    std::string from = name_ends_with(source.c_str(), wag_ending) ? " (from " + terminal_safe(source) + ")" : "";
    std::printf("interpreter %s%s\n", g.interpreter().empty() ? "unknown" : g.interpreter().c_str(), from.c_str());
    std::printf("sound  vol   offset  stored  expanded  notes 1/2/3/noise  seconds\n");
    sounds_each(g, [](int n, const resource& r) {
        if (!r.fault.empty()) {
            std::printf("%5d  damaged: %s\n", n, terminal_safe(r.fault).c_str());
            return;
        }
        std::printf("%5d  %3d  0x%05X  %6zu  %8zu  ", n, r.vol, unsigned{r.offset}, r.stored, r.expanded);
        // The row's first columns are already out without a line end, so each branch from here on
        // has to finish the line.
        if (!for_this_chip(r.data)) {
            // Data shorter than two bytes has no first word to read and is shown as 0x0000.
            std::printf("for other sound hardware (first word 0x%04X)\n",
                        r.data.size() >= 2 ? unsigned{u16_read(r.data.data())} : 0u);
            return;
        }
        std::string fault;
        // Trouble comes back in fault, so a sound that was read whole but does not decode costs
        // only the rest of its own row, and the list goes on.
        sound::sound_object object = sound::object_decode(r.data, fault);
        if (!fault.empty()) {
            std::printf("damaged: %s\n", fault.c_str());
            return;
        }
        sound_summary summary = summary_of(object);
        std::printf("%-17s  %7.2f\n", summary.notes.c_str(), summary.seconds);
    });
}

// Temporaries that an interrupted write of the game's files left in its
// folder: named, sized, left where they are.
void list_leftovers(const game_folder& g)
{
    for (const leftover& l : leftovers_of(g.folder()))
        std::printf("%s(): \"%s\" (%ju bytes) is left from an interrupted write: nothing reads it, it can be deleted\n",
                    "main", terminal_safe(l.name).c_str(), l.size);
}

// Sound n's data, whole; "main(): ..." and run_error when there is none.
std::vector<std::uint8_t> sound_of(game_folder& g, int n)
{
    resource_entry e = g.entry(game::kind::sound, n);
    if (e.empty)
        fail("%s(): no sound %d in the game\n", "main", n);
    resource r = g.resource_read(e);
    if (!r.fault.empty())
        fail("%s(): sound %d is damaged: %s\n", "main", n, terminal_safe(r.fault).c_str());
    // r.data is a member, which a plain return would copy; the move hands over the buffer.
    return std::move(r.data);
}

// What the game's interpreter makes of the sounds: -a, else the game's
// own, else the notes as written, with a notice that says how to choose.
sndrender::player shaping_of(const game_folder& g, const game_config& config)
{
    if (config.shaping)
        return *config.shaping;
    // A kind that is not heard needs no interpreter, and leaving here also spares the user a
    // notice about how the sounds play.
    if (!sndrender::heard(config.kind))
        return {};
    // Stays empty both when the game's interpreter is unknown and when player_of() has no player
    // for it; the notices below tell the two apart.
    std::optional<sndrender::player> own;
    if (!g.interpreter().empty())
        own = sndrender::player_of(g.interpreter());
    if (own)
        return *own;
    if (g.interpreter().empty())
        std::printf("%s(): the game's interpreter is unknown: its sounds play as written; -a VERSION (as 2.917) "
                    "or -a pc chooses one\n", "main");
    else
        std::printf("%s(): interpreter %s is not one sndrender plays: its sounds play as written; -a VERSION "
                    "(as 2.917) or -a pc chooses one\n", "main", g.interpreter().c_str());
    return {};
}

std::string sound_name(int n) { return "sound." + std::to_string(n); }

// The kind is passed apart from config because the page asks for opus whatever config.kind says. A
// kind that is not heard gets a default player, so a shaping chosen with -a does not reach it.
sndrender::render_request request_of(const game_config& config, sndrender::output_kind kind,
                                     const sndrender::player& shaping, int n)
{
    return {kind, config.rate, config.channels, sndrender::heard(kind) ? shaping : sndrender::player{},
            sound_name(n)};
}

// Writes sound n's data to path as config makes it (rendered, to fd where
// it is >= 0).
void sound_write(const std::vector<std::uint8_t>& data, int n, const game_config& config,
                 const sndrender::player& shaping, const char* path, int fd = -1)
{
    if (config.made == form::object) {
        output_save(path, data.data(), data.size());  // a sound for other hardware too, as it is
        return;
    }
    // The script and rendered forms both need the decoded notes, so from here on the data must be
    // for this chip; the object form has gone out above without being decoded.
    if (!for_this_chip(data))
        fail("%s(): sound %d is for other sound hardware: extract it as .aso\n", "main", n);
    sound::sound_object object = sound::object_read(data);
    if (config.made == form::script) {
        std::string script = sndunpack::script_write(object);
        output_save(path, script.data(), script.size());
    } else {
        sndrender::render_save(request_of(config, config.kind, shaping, n), object, path, fd);
    }
}

void extract(game_folder& g, const game_config& config, int output_fd)
{
    std::vector<std::uint8_t> data = sound_of(g, config.sound);
    // sound_write() makes the same test, but here it comes before shaping_of(), which could
    // otherwise print a notice about playing a sound that is then refused.
    if (config.made != form::object && !for_this_chip(data))
        fail("%s(): sound %d is for other sound hardware: extract it as .aso\n", "main", config.sound);
    // Only a rendered sound is played, so the game's interpreter matters for that form alone.
    sound_write(data, config.sound, config, config.made == form::rendered ? shaping_of(g, config) : sndrender::player{},
                config.output, output_fd);
}

void extract_all(game_folder& g, const game_config& config)
{
    std::error_code error;
    // The error code is not looked at: the test below decides, so a folder that already exists
    // will do and a path that names a plain file fails.
    fs::create_directories(config.output, error);
    if (!fs::is_directory(config.output))
        fail("%s(): unable to open output\n", "main");
    // Settled once ahead of the loop, so that a notice about the interpreter appears once and not
    // for every sound.
    sndrender::player shaping = config.made == form::rendered ? shaping_of(g, config) : sndrender::player{};
    const char* ending = config.made == form::object   ? ".aso"
                         : config.made == form::script ? ".ass"
                                                       : sndrender::ending_of(config.kind);
    sounds_each(g, [&](int n, const resource& r) {
        if (!r.fault.empty()) {
            std::printf("%s(): sound %d skipped: %s\n", "main", n, terminal_safe(r.fault).c_str());
            return;
        }
        // sound_write() would fail on such a sound and end the run with the later ones unwritten,
        // so it is skipped here with a message.
        if (config.made != form::object && !for_this_chip(r.data)) {
            std::printf("%s(): sound %d skipped: for other sound hardware\n", "main", n);
            return;
        }
        // Sound 7 as a script becomes sound.7.ass.
        std::string name = sound_name(n) + ending;
        // The joined path is a temporary that lives until the end of this statement, so the
        // pointer from c_str() is good only during the call.
        sound_write(r.data, n, config, shaping, (fs::path(config.output) / name).c_str());
        if (config.verbose)
            std::printf("%s(): wrote \"%s\"\n", "main", name.c_str());
    });
}

void extract_page(game_folder& g, const game_config& config)
{
    sndrender::player shaping = shaping_of(g, config);
    // Collects the whole page in memory; nothing goes to the output until the last sound is done.
    std::vector<sndrender::page_section> sections;
    sounds_each(g, [&](int n, const resource& r) {
        std::string heading = "sound " + std::to_string(n) + ": ";
        sound::sound_object object;
        // A sound in trouble keeps its place on the page as a heading that says what is wrong,
        // with no drawing and no audio. Without trouble the call has filled object for the steps
        // below.
        if (std::string trouble = sound_trouble(r, object); !trouble.empty()) {
            sections.push_back({heading + trouble, {}, {}});
            return;
        }
        sound_summary summary = summary_of(object);
        char length[32];
        std::snprintf(length, sizeof length, "%.2f s", summary.seconds);
        // The channel choice goes into this request and into the drawing below, so what is seen
        // and what is heard cover the same channels.
        sndrender::render_request request = request_of(config, sndrender::output_kind::opus, shaping, n);
        // Sound 4 with 3.5 seconds and notes 12/10/8/0 is headed "sound 4: 3.50 s, notes
        // 12/10/8/0".
        sections.push_back({heading + length + ", notes " + summary.notes,
                            sndrender::piano_roll_draw(object, config.channels, request.track_name),
                            sndrender::render_bytes(request, object)});
        if (config.verbose)
            std::printf("%s(): sound %d rendered\n", "main", n);
    });
    std::string name = game_name(g);
    // The player is named only where it differs from the game's own: a game with interpreter 2.917
    // and a shaping of that name reads just "interpreter 2.917", while another name is added after
    // "played as".
    std::string heading = name + ": interpreter " + (g.interpreter().empty() ? "unknown" : g.interpreter()) +
                          (shaping.kind == sndrender::player_kind::as_written ? ", the sounds as written"
                           : shaping.name == g.interpreter()                  ? ""
                                                                              : ", played as " + shaping.name);
    std::string page = sndrender::page_write(name + " sounds", heading, sections);
    output_save(config.output, page.data(), page.size());
}

void put(game_folder& g, const game_config& config)
{
    // The input is read in full before sound_store() is called, so one that cannot be read ends
    // the run before the game is changed.
    std::vector<std::uint8_t> data = sndrender::sound_input(config.input, config.script, config.verbose);
    sound_store(g, config.sound, data, config.verbose);
}

void remove(game_folder& g, const game_config& config)
{
    sound_remove(g, config.sound, config.verbose);
}

void rebuild(game_folder& g, const game_config& config)
{
    // records() leaves out what does not check out, so repacking a damaged game would drop those
    // bytes for good; the refusal has to come first.
    damage_refuse(g);
    g.rebuild(config.verbose);
}

}  // namespace

int run(int argc, const char* const* argv)
{
    return run_guarded([&] {
        // With -o -, even a refusal of the command line goes to the terminal, not into the pipe.
        int output_fd = sndrender::dash_output_given(argc, argv) ? sndrender::stdout_take() : -1;
        option_table options = options_new();
        if (param_parse(argc, argv, option_count, options.data()) != 0)
            return -1;  // the parser has said what is wrong; nothing is read or written
        open_report_set(open_report::named);
        std::optional<game_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        // Takes standard output if the early scan of the arguments did not; the test of output_fd
        // keeps it from being taken twice. It has to happen before the actions and the verbose
        // line print, or their text would land in the WAV.
        if (config->to_stdout && output_fd < 0)
            output_fd = sndrender::stdout_take();
        // A change holds the game from its first read to its last write;
        // so does any run that finds a change of several files cut off,
        // which it finishes first.
        std::optional<game_lock> lock;
        bool changes = config->what == action::put || config->what == action::remove || config->what == action::rebuild;
        // The lock is taken before the folder is opened, so that the game is read only after a
        // change that was cut off has been finished.
        if (changes || journal_pending(config->game))
            lock.emplace(config->game, config->verbose);
        // A run that only reads needed the lock just for that repair and lets go before it reads;
        // a changing run keeps it until the lambda ends, after its action.
        if (!changes)
            lock.reset();
        game_folder g = game_folder::open(config->game);
        if (config->verbose)
            std::printf("%s(): version %d game in \"%s\", %d sound entries\n", "main", g.version(),
                        terminal_safe(config->game).c_str(), g.count(game::kind::sound));
        switch (config->what) {
        case action::list:
            list(g);
            list_leftovers(g);
            break;
        case action::extract: extract(g, *config, output_fd); break;
        case action::extract_all: config->page ? extract_page(g, *config) : extract_all(g, *config); break;
        case action::put: put(g, *config); break;
        case action::remove: remove(g, *config); break;
        case action::rebuild: rebuild(g, *config); break;
        }
        return 0;
    });
}

}  // namespace sndgame
