#include "sndrender/run.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

#include "format/sound_midi.h"
#include "format/vgm_format.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "sndpack/compile.h"
#include "sndrender/audio_encode.h"
#include "sndrender/midi_export.h"
#include "sndrender/options.h"
#include "sndrender/page_write.h"
#include "sndrender/piano_roll.h"
#include "sndrender/progress.h"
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

// The VGM log that the audio outputs play: a count of 0 written as 1023,
// which libgme plays as the chip plays 0.
std::vector<std::uint8_t> vgm_to_play(const sndunpack::sound_object& object, const vgm_options& options)
{
    vgm_options played = options;
    played.zero = zero_count::as_1023;
    return vgm_write(object, played);
}

// The sound encoded whole as codec at rate Hz.
std::vector<std::uint8_t> encoded(const sndunpack::sound_object& object, const vgm_options& options, audio_codec codec,
                                  int rate)
{
    std::int64_t frames = wav_frames(sound_ticks(object), rate);
    audio_encoder encoder(codec, rate);
    progress_meter meter(frames, rate);
    pcm_render(vgm_to_play(object, options), rate, frames,
               [&encoder](const std::int16_t* samples, std::size_t count) { encoder.write(samples, count); }, &meter);
    return encoder.finish();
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

// Writes the output (to output_fd for -o -) and returns its size in bytes.
std::size_t output_save(const render_config& config, const sndunpack::sound_object& object, int output_fd)
{
    vgm_options options;
    options.channels = config.channels;
    options.track_name = std::filesystem::path(config.input).stem().string();
    options.shaping = config.shaping;

    std::vector<std::uint8_t> bytes;
    switch (config.kind) {
    case output_kind::vgm: bytes = vgm_write(object, options); break;
    case output_kind::flac: bytes = encoded(object, options, audio_codec::flac, config.rate); break;
    case output_kind::ogg: bytes = encoded(object, options, audio_codec::vorbis, config.rate); break;
    case output_kind::opus: bytes = encoded(object, options, audio_codec::opus, config.rate); break;
    case output_kind::mp3: bytes = encoded(object, options, audio_codec::mp3, config.rate); break;
    case output_kind::mid: bytes = midi_of(object, options); break;
    case output_kind::svg:
        bytes = bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                         piano_roll_draw(object, options.channels, options.track_name).svg);
        break;
    case output_kind::html:
        bytes = bytes_of(page_write(piano_roll_draw(object, options.channels, options.track_name),
                                    encoded(object, options, audio_codec::opus, config.rate), options.track_name));
        break;
    case output_kind::wav: break;  // streamed below as it is rendered
    }

    output_file out;
    if (config.to_stdout)
        out.open_descriptor(output_fd);
    else
        output_open(out, config.output);
    std::size_t size = bytes.size();
    if (config.kind == output_kind::wav) {
        size = 0;
        std::int64_t frames = wav_frames(sound_ticks(object), config.rate);
        progress_meter meter(frames, config.rate);
        wav_render(vgm_to_play(object, options), config.rate, frames,
                   [&out, &size](const std::uint8_t* data, std::size_t n) {
                       output_write(out, data, n);
                       size += n;
                   },
                   &meter);
    } else {
        output_write(out, bytes.data(), bytes.size());
    }
    output_commit(out);
    return size;
}

// For -o -: the WAV goes to what standard output is, and everything the
// tool says to standard error instead.  Returns the WAV's descriptor.
int stdout_take()
{
    if (::isatty(STDOUT_FILENO) == 1)
        fail("%s(): standard output is a terminal: name a file or pipe to a player\n", "main");
    std::fflush(stdout);
    int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        fail("%s(): unable to open output\n", "main");
    return fd;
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
        int output_fd = config->to_stdout ? stdout_take() : -1;
        sndunpack::sound_object object = sndunpack::object_read(input_load(*config));
        if (config->verbose) {
            print_channels(object);
            if (config->shaping.kind != player_kind::as_written)
                std::printf("%s(): %s\n", "main", config->shaping.description().c_str());
        }
        std::size_t size = output_save(*config, object, output_fd);
        if (config->verbose)
            std::printf("%s(): wrote %zu bytes to \"%s\"\n", "main", size, config->output);
        return 0;
    });
}

}  // namespace sndrender
