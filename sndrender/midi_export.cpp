/*
 * Turns a decoded sound object into a format 1 MIDI file in memory. midi_export builds the tempo
 * track, then has channel_track make a track of each chosen channel, walking its notes with a
 * running start time and asking tone_key_of and velocity_of for pitch and loudness. The held count
 * is passed by reference down to channel_track, which only adds to it.
 */
#include "sndrender/midi_export.h"

#include <algorithm>
#include <cmath>

#include "format/sound_midi.h"
#include "sndrender/vgm_write.h"
#include "sound/note.h"
#include "sound/pitch.h"

namespace sndrender {
namespace {

using midi::event;

// The channel goes into the low four bits of the status byte, so it must be 0 to 15 and message
// must have those bits clear; a and b must be 0 to 127, as MIDI data bytes are.
event channel_event(std::uint64_t tick, std::uint8_t message, int channel, int a, int b)
{
    return {tick, static_cast<std::uint8_t>(message | channel), 0,
            {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)}};
}

event program_event(std::uint64_t tick, int channel, int program)
{
    return {tick, static_cast<std::uint8_t>(midi::program | channel), 0, {static_cast<std::uint8_t>(program)}};
}

event meta_event(std::uint64_t tick, std::uint8_t type, midi::event_bytes data)
{
    return {tick, midi::meta, type, std::move(data)};
}

event name_event(const std::string& name)
{
    return meta_event(0, midi::meta_track_name, midi::event_bytes(name.begin(), name.end()));
}

event end_event(std::uint64_t tick) { return meta_event(tick, midi::meta_end_of_track, {}); }

// The channel's notes as MIDI events on MIDI channel c, after its opening
// events, and its end at end (MIDI ticks); nothing when none of them is
// audible.
midi::track channel_track(const sound::object_channel& channel, int k, std::uint64_t end, int& held)
{
    bool noise = k == sound::noise_channel;
    int c = noise ? midi::drum_channel : k - 1;
    midi::track events;
    events.push_back(name_event(noise ? "noise" : "tone " + std::to_string(k)));
    if (!noise) {
        events.push_back(program_event(0, c, midi::tone_program));
        events.push_back(channel_event(0, midi::controller, c, midi::cc_volume, midi::max_value));
        // Selects the bend range parameter, sets it, then deselects it, so that a later data entry
        // cannot change the range.
        const int rpn[][2] = {{midi::cc_rpn, 0},
                              {midi::cc_rpn_fine, midi::rpn_bend_range},
                              {midi::cc_data_entry, midi::tone_bend_range},
                              {midi::cc_data_entry_fine, 0},
                              {midi::cc_rpn, midi::rpn_none},
                              {midi::cc_rpn_fine, midi::rpn_none}};
        for (const auto& [number, value] : rpn)
            events.push_back(channel_event(0, midi::controller, c, number, value));
    }

    std::uint64_t start = 0;  // MIDI ticks
    bool any = false;
    for (const sound::note& note : channel.notes) {
        std::uint64_t stop = start + std::uint64_t{note.duration} * midi::ticks_per_sound_tick;
        // A silent note sends nothing, yet start still moves on below, so the notes after it keep
        // their time.
        if (sound::audible(note)) {
            int key;
            if (noise) {
                const auto& keys = note.white ? midi::white_noise_keys : midi::periodic_noise_keys;
                key = keys[note.value & sound::noise_setting_mask];
            } else {
                // The bend is pushed ahead of the note-on of the same tick, so that the key does
                // not start at the previous note's bend.
                tone_key tone = tone_key_of(note.value);
                key = tone.key;
                held += tone.held;
                // 14-bit bend: 7 low bits, then 7 high bits
                events.push_back(channel_event(start, midi::pitch_bend, c, tone.bend & 0x7F, tone.bend >> 7));
            }
            int velocity = velocity_of(note.attenuation);
            events.push_back(channel_event(start, midi::note_on, c, key, velocity));
            events.push_back(channel_event(stop, midi::note_off, c, key, 64));
            any = true;
        }
        start = stop;
    }
    // The name and setup events alone do not make a track: an empty one tells midi_export to leave
    // the channel out.
    if (!any)
        events.clear();
    else
        events.push_back(end_event(end));
    return events;
}

}  // namespace

tone_key tone_key_of(unsigned count)
{
    double exact = sound::key_of(sound::hertz_of(count));
    int key = std::min(static_cast<int>(std::lround(exact)), midi::max_value);
    double cents = (exact - key) * 100;
    // Pitch 60.3 takes key 60 and is 30 cents over: 8192 + round(8192 x 30 / 200) = 9421. Pitch
    // 129, capped to key 127, would need 16384, one past the top, so it is held.
    long bend = midi::bend_centre + std::lround(midi::bend_centre * cents / (100.0 * midi::tone_bend_range));
    bool held = bend > midi::bend_max;
    return {key, static_cast<int>(std::clamp<long>(bend, 0, midi::bend_max)), held};
}

// An audible note has attenuation 14 at most, so its velocity is at least 5; MIDI would take a
// note-on of velocity 0 as a note-off. Attenuation 5 gives 127 x 0.316, rounded to 40.
int velocity_of(unsigned attenuation)
{
    // 2 dB a step of attenuation, as the chip's volume
    return static_cast<int>(std::lround(midi::max_value * std::pow(10.0, -static_cast<double>(attenuation) / 10)));
}

midi::file midi_export(const sound::sound_object& object, unsigned channels, const std::string& track_name,
                       int& held)
{
    midi::file out;
    out.format = 1;
    out.division = midi::sound_division;
    // tempo: 24 bits of microseconds a quarter; time signature: 4/4, 24 clocks a click, 8 32nds a quarter
    constexpr std::uint32_t tempo = midi::sound_tempo;
    // Every track ends where the sound does, its rests played out.
    std::uint64_t end = static_cast<std::uint64_t>(sound_ticks(object)) * midi::ticks_per_sound_tick;
    // The tempo goes high byte first: 500,000 microseconds are 7, 161, 32. The 2 in the time
    // signature is a power of two, for quarters.
    midi::track first = {
        meta_event(0, midi::meta_tempo, {tempo >> 16 & 0xFF, tempo >> 8 & 0xFF, tempo & 0xFF}),
        meta_event(0, midi::meta_time_signature, {4, 2, 24, 8}),
        name_event(track_name),
        end_event(end),
    };
    out.tracks.push_back(std::move(first));
    held = 0;
    for (int k = 1; k <= sound::channel_count; k++) {
        if ((channels & (1u << (k - 1))) == 0)
            continue;
        midi::track t = channel_track(object[k - 1], k, end, held);
        if (!t.empty())
            out.tracks.push_back(std::move(t));
    }
    return out;
}

}  // namespace sndrender
