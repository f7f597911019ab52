// In-process figures for the largest sound: compiling, decompiling,
// writing the VGM log, rendering the WAV and importing it as a MIDI file
// (plainly and arranged), per note.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/largest_sound.h"
#include "format/sound_format.h"
#include "lib/error.h"
#include "lib/midi_file.h"
#include "lib/output_file.h"
#include "sndimport/convert.h"
#include "sndpack/object_write.h"
#include "sndpack/script_read.h"
#include "sndrender/midi_export.h"
#include "sndrender/pcm_tracks.h"
#include "sndrender/vgm_write.h"
#include "sndrender/wav_render.h"
#include "sndunpack/script_write.h"
#include "sound/object_read.h"

namespace {

using bytes = std::vector<std::uint8_t>;

const std::string& script()
{
    // The text is made on the first call and kept until exit, so later callers get the same string
    // without building it again.
    static const std::string text = largest_sound_script();
    return text;
}

bytes compile(const std::string& text)
{
    // fmemopen takes a non-const pointer, so the const text is copied, and the copy has to stay
    // alive until the stream is closed.
    std::string copy = text;
    std::FILE* scr = ::fmemopen(copy.data(), copy.size(), "r");
    song_ptr song = sndpack::script_read(scr);
    std::fclose(scr);
    return sndpack::object_write(song.get()).bytes;
}

const bytes& object()
{
    static const bytes compiled = compile(script());
    return compiled;
}

benchmark::Counter per_note()
{
    // The rate multiplies 13,000 notes by the iterations and divides by the elapsed time; the
    // inversion turns notes a second into seconds a note. An iteration of 26 ms gives 500,000
    // notes a second, shown as 2 microseconds a note.
    return benchmark::Counter(largest_notes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_compile(benchmark::State& state)
{
    std::string text = script();
    for (auto _ : state) {
        // Reading uses the stream up, so each iteration opens a new one over the same text, and
        // that cost is part of the figure.
        std::FILE* scr = ::fmemopen(text.data(), text.size(), "r");
        song_ptr song = sndpack::script_read(scr);
        std::fclose(scr);
        benchmark::DoNotOptimize(sndpack::object_write(song.get()).bytes.data());
    }
    state.counters["per_note"] = per_note();
}
BENCHMARK(BM_compile)->Unit(benchmark::kMicrosecond);

void BM_decompile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sndunpack::script_write(sound::object_read(object())).data());
    state.counters["per_note"] = per_note();
}
BENCHMARK(BM_decompile)->Unit(benchmark::kMicrosecond);

void BM_vgm_write(benchmark::State& state)
{
    sound::sound_object decoded = sound::object_read(object());
    for (auto _ : state)
        benchmark::DoNotOptimize(sndrender::vgm_write(decoded, {}).data());
    state.counters["per_note"] = per_note();
}
BENCHMARK(BM_vgm_write)->Unit(benchmark::kMicrosecond);

void BM_wav_render(benchmark::State& state)
{
    sound::sound_object decoded = sound::object_read(object());
    std::int64_t ticks = sndrender::sound_ticks(decoded);
    for (auto _ : state) {
        output_file out;
        if (!out.open("/dev/null"))
            state.SkipWithError("cannot open /dev/null");
        sndrender::wav_render(decoded, 0xF, {}, 44100,
                              [&out](const std::uint8_t* data, std::size_t size) { output_write(out, data, size); });
        out.commit();
    }
    state.counters["per_note"] = per_note();
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(ticks) / sound::ticks_per_second,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_wav_render)->Unit(benchmark::kMillisecond);

// A sound of 164 days, the longest: tone 1 plays 13,000 notes of 65,534
// ticks, each its own count and attenuation.
sound::sound_object days_164()
{
    sound::sound_object object{};
    for (int i = 0; i < 13000; i++)
        object[0].notes.push_back({sound::max_duration, static_cast<std::uint16_t>(40 + i * 37 % 900),
                                   static_cast<std::uint8_t>(i % 10), false});
    return object;
}

// The studio page's span of two seconds (tracks_wav at 44,100 Hz) from
// tick range(0) of the largest sound, or of the 164-day one where
// range(1) is 1.
void BM_tracks_span(benchmark::State& state)
{
    sound::sound_object decoded = state.range(1) == 0 ? sound::object_read(object()) : days_164();
    std::int64_t first = sndrender::wav_frames(state.range(0), 44100);
    std::int64_t frames = sndrender::wav_frames(state.range(0) + 120, 44100) - first;
    for (auto _ : state)
        benchmark::DoNotOptimize(sndrender::tracks_wav(decoded, {}, 44100, first, frames).data());
}
BENCHMARK(BM_tracks_span)
    ->Args({0, 0})            // the largest sound's start
    ->Args({17880, 0})        // its first piece's last two seconds: the most played before a span
    ->Args({49800, 0})        // 13:50
    ->Args({851939880, 1})    // 164 days in, a piece's last two seconds
    ->Unit(benchmark::kMillisecond);

// The conversion of the largest sound as a MIDI file (what sndrender -o
// .mid writes), from its bytes to the object's.
void BM_import(benchmark::State& state)
{
    int held = 0;
    bytes file = midi::file_write(sndrender::midi_export(sound::object_read(object()), 0xF, "largest", held));
    midi::file_layout layout = midi::layout_read(file);
    sndimport::import_config config{"largest.mid", "largest.aso", true, {}, false, 10, false, 0, false};
    for (auto _ : state)
        benchmark::DoNotOptimize(sndimport::convert(file, layout, config).object.data());
    state.counters["per_note"] = per_note();
}
BENCHMARK(BM_import)->Unit(benchmark::kMicrosecond);

// The same conversion arranged (-A), which the largest sound refuses:
// its arrangement is past 65,535 bytes, found once all of it is made.
void BM_import_arranged(benchmark::State& state)
{
    int held = 0;
    bytes file = midi::file_write(sndrender::midi_export(sound::object_read(object()), 0xF, "largest", held));
    midi::file_layout layout = midi::layout_read(file);
    sndimport::import_config config{"largest.mid", "largest.aso", true, {}, false, 10, false, 0, false};
    config.arrange = true;
    fail_quietly quiet;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(sndimport::convert(file, layout, config).object.data());
            state.SkipWithError("the arrangement fits: the benchmark's sound is not the largest");
        } catch (const run_error&) {
        }
    }
    state.counters["per_note"] = per_note();
}
BENCHMARK(BM_import_arranged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
