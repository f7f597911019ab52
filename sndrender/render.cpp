/*
 * Turns one sound into the bytes of a requested output kind, either whole in memory or straight
 * into a file. render_bytes picks the maker by kind; the compressed audio kinds, and the sound
 * inside the HTML page, pass PCM blocks through an encoder. render_save has render_bytes finish
 * before it opens the output, except for a WAV that ScummVM does not play, which is written block
 * by block as it is rendered. Both ways meet in one commit, which an exception on the way skips.
 */
#include "sndrender/render.h"

#include <cstdio>

#include "format/sound_midi.h"
#include "lib/error.h"
#include "lib/midi_file.h"
#include "lib/output_file.h"
#include "sndrender/audio_encode.h"
#include "sndrender/midi_export.h"
#include "sndrender/page_write.h"
#include "sndrender/piano_roll.h"
#include "sndrender/progress.h"
#include "sndrender/vgm_write.h"
#include "sndrender/wav_render.h"

namespace sndrender {
namespace {

// The sound encoded whole as codec at rate Hz.
std::vector<std::uint8_t> encoded(const sound::sound_object& object, const vgm_options& options, audio_codec codec,
                                  int rate, const cancel_check& cancelled)
{
    // The frame count only sizes the progress meter; the encoder takes whatever blocks pcm_render
    // hands it.
    std::int64_t frames = wav_frames(sound_ticks(object), rate);
    audio_encoder encoder(codec, rate);
    progress_meter meter(frames, rate);
    pcm_render(object, options.channels, options.shaping, rate,
               [&encoder](const std::int16_t* samples, std::size_t count) { encoder.write(samples, count); }, &meter,
               cancelled);
    // finish has to come after the last block, since the bytes it returns are the whole encoded
    // sound.
    return encoder.finish();
}

std::vector<std::uint8_t> midi_of(const sound::sound_object& object, const vgm_options& options)
{
    // Tested before the export starts: the length in MIDI ticks may equal the largest
    // variable-length quantity but not pass it.
    if (sound_ticks(object) * midi::ticks_per_sound_tick > midi::max_vlq)
        fail("%s(): sound too long to render\n", "main");
    // midi_export reports through this how many notes it had to hold at the top of the range; they
    // cause a notice, and the file is still returned.
    int held = 0;
    midi::file file = midi_export(object, options.channels, options.track_name, held);
    if (held > 0)
        std::printf("%s(): %d %s above MIDI's range: key 127 with the pitch bend held at its highest\n", "main",
                    held, held == 1 ? "note" : "notes");
    return midi::file_write(file);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// The kind and the rate are not carried over, so callers pass the rate beside these options.
vgm_options options_of(const render_request& request)
{
    vgm_options options;
    options.channels = request.channels;
    options.track_name = request.track_name;
    options.shaping = request.shaping;
    return options;
}

}  // namespace

std::vector<std::uint8_t> render_bytes(const render_request& config, const sound::sound_object& object,
                                       const cancel_check& cancelled)
{
    vgm_options options = options_of(config);
    if (config.shaping.kind == player_kind::scummvm && config.kind == output_kind::vgm)
        fail("%s(): option -a scummvm applies to audio outputs and pages, not to .vgm, .mid or .svg\n", "main");
    std::vector<std::uint8_t> bytes;
    switch (config.kind) {
    case output_kind::vgm: bytes = vgm_write(object, options); break;
    case output_kind::flac: bytes = encoded(object, options, audio_codec::flac, config.rate, cancelled); break;
    case output_kind::ogg: bytes = encoded(object, options, audio_codec::vorbis, config.rate, cancelled); break;
    case output_kind::opus: bytes = encoded(object, options, audio_codec::opus, config.rate, cancelled); break;
    case output_kind::mp3: bytes = encoded(object, options, audio_codec::mp3, config.rate, cancelled); break;
    case output_kind::mid: bytes = midi_of(object, options); break;
    case output_kind::svg:
        // The XML declaration is put on here, for the standalone file only; the HTML page gets the
        // drawn roll without it.
        bytes = bytes_of("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                         piano_roll_draw(object, options.channels, options.track_name).svg);
        break;
    case output_kind::html:
        bytes = bytes_of(page_write(piano_roll_draw(object, options.channels, options.track_name),
                                    encoded(object, options, audio_codec::opus, config.rate, cancelled),
                                    options.track_name));
        break;
    case output_kind::wav:
        // Collects the blocks that render_save would otherwise stream, and runs without a progress
        // meter.
        wav_render(object, options.channels, options.shaping, config.rate,
                   [&bytes](const std::uint8_t* data, std::size_t n) { bytes.insert(bytes.end(), data, data + n); },
                   nullptr, cancelled);
        break;
    }
    return bytes;
}

std::size_t render_save(const render_request& config, const sound::sound_object& object, const char* path,
                        int fd)
{
    vgm_options options = options_of(config);
    std::vector<std::uint8_t> bytes;
    // ScummVM's sound is whole before the output is opened, so that a refusal writes nothing.
    const bool streamed = config.kind == output_kind::wav && config.shaping.kind != player_kind::scummvm;
    // A sound that is too long or an encoder that fails throws here, while the output is still
    // untouched.
    if (!streamed)
        bytes = render_bytes(config, object);
    output_file out;
    // Descriptor 0 counts as given; only a negative fd makes path matter.
    if (fd >= 0)
        out.open_descriptor(fd);
    else
        output_open(out, path);
    std::size_t size = bytes.size();
    if (streamed) {
        // bytes is empty when streaming, so the size is counted as each block is written.
        size = 0;
        std::int64_t frames = wav_frames(sound_ticks(object), config.rate);
        progress_meter meter(frames, config.rate);
        wav_render(object, options.channels, options.shaping, config.rate,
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

}  // namespace sndrender
