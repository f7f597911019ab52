#include "sndrender/run.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "format/sound_midi.h"
#include "format/vgm_format.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "sndpack/compile.h"
#include "sndrender/midi_export.h"
#include "sndrender/options.h"
#include "sndrender/page_write.h"
#include "sndrender/piano_roll.h"
#include "sndrender/vgm_write.h"
#include "sndrender/wav_render.h"
#include "sndunpack/object_read.h"

namespace sndrender {
namespace {

std::vector<std::uint8_t> input_load(const render_config& config)
{
    return config.script ? sndpack::script_compile(config.input, config.verbose)
                         : sndunpack::object_load(config.input);
}

void print_channels(const sndunpack::sound_object& object)
{
    for (int k = 1; k <= sound::channel_count; k++) {
        std::int64_t ticks = sndunpack::channel_ticks(object[k - 1]);
        std::size_t notes = object[k - 1].notes.size();
        std::printf("%s(): channel %d: %zu %s, %" PRId64 " ticks (%0.2f s)\n", "main", k, notes,
                    notes == 1 ? "note" : "notes", ticks, static_cast<double>(ticks) / sound::ticks_per_second);
    }
}

std::vector<std::uint8_t> wav_of(const render_config& config, const sndunpack::sound_object& object,
                                 const vgm_options& options, const byte_sink& put)
{
    vgm_options wav_options = options;
    wav_options.zero = zero_count::as_1023;
    std::int64_t frames = wav_frames(sound_ticks(object), config.rate);
    std::vector<std::uint8_t> vgm = vgm_write(object, wav_options);
    std::vector<std::uint8_t> kept;
    wav_render(vgm, config.rate, frames, put ? put : [&kept](const std::uint8_t* data, std::size_t size) {
        kept.insert(kept.end(), data, data + size);
    });
    return kept;
}

std::vector<std::uint8_t> midi_of(const sndunpack::sound_object& object, const vgm_options& options)
{
    if (sound_ticks(object) * midi::ticks_per_sound_tick > midi::max_vlq)
        fail("%s(): sound too long to render\n", "main");
    int held = 0;
    midi::file file = midi_export(object, options.channels, options.track_name, held);
    if (held > 0)
        std::printf("%s(): %d %s above MIDI's range: key 127 with the pitch bend held at its highest\n", "main",
                    held, held == 1 ? "note" : "notes");
    return midi::file_write(file);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Writes the output and returns its size in bytes.
std::size_t output_save(const render_config& config, const sndunpack::sound_object& object)
{
    vgm_options options;
    options.channels = config.channels;
    options.track_name = std::filesystem::path(config.input).stem().string();
    options.shaping = config.shaping;

    std::vector<std::uint8_t> bytes;
    switch (config.kind) {
    case output_kind::vgm: bytes = vgm_write(object, options); break;
    case output_kind::mid: bytes = midi_of(object, options); break;
    case output_kind::svg:
        bytes = bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                         piano_roll_draw(object, options.channels, options.track_name).svg);
        break;
    case output_kind::html:
        bytes = bytes_of(page_write(piano_roll_draw(object, options.channels, options.track_name),
                                    wav_of(config, object, options, {}), options.track_name));
        break;
    case output_kind::wav: break;  // streamed below as it is rendered
    }

    output_file out;
    output_open(out, config.output);
    std::size_t size = bytes.size();
    if (config.kind == output_kind::wav) {
        size = 0;
        wav_of(config, object, options, [&out, &size](const std::uint8_t* data, std::size_t n) {
            output_write(out, data, n);
            size += n;
        });
    } else {
        output_write(out, bytes.data(), bytes.size());
    }
    output_commit(out);
    return size;
}

}  // namespace

int run(int argc, const char* const* argv)
{
    return run_guarded([&] {
        option_table options = options_new();
        param_parse(argc, argv, option_count, options.data());
        std::optional<render_config> config = param_check(option_count, options.data());
        if (!config)
            return 0;
        sndunpack::sound_object object = sndunpack::object_read(input_load(*config));
        if (config->verbose) {
            print_channels(object);
            if (config->shaping.kind != player_kind::as_written)
                std::printf("%s(): %s\n", "main", config->shaping.description().c_str());
        }
        std::size_t size = output_save(*config, object);
        if (config->verbose)
            std::printf("%s(): wrote %zu bytes to \"%s\"\n", "main", size, config->output);
        return 0;
    });
}

}  // namespace sndrender
