#include "sndimport/voices.h"

#include <algorithm>
#include <string>

#include "format/sound_midi.h"
#include "sndimport/arrange.h"
#include "sndimport/counts.h"
#include "sound/object_write.h"

namespace sndimport {
namespace {

constexpr int pool_voices = sound::tone_channel_count;

bool monophonic(const std::vector<placed_note>& notes)
{
    std::int64_t end = 0;
    for (const placed_note& n : notes) {  // in order of start
        if (n.start < end)
            return false;
        end = n.end;
    }
    return true;
}

// One note at a time, the newest winning: a note still sounding when the
// next starts ends there (and goes when nothing of it is left).
std::vector<placed_note> newest_wins(std::vector<placed_note> notes, change kind, change_log& log)
{
    auto by_start = [](const placed_note& a, const placed_note& b) { return a.start < b.start; };
    if (!std::is_sorted(notes.begin(), notes.end(), by_start))
        std::stable_sort(notes.begin(), notes.end(), by_start);
    std::size_t kept = 0;  // notes[0, kept) are the ones kept so far
    for (const placed_note& n : notes) {
        if (kept > 0 && notes[kept - 1].end > n.start) {
            placed_note& sounding = notes[kept - 1];
            log.record(kind, sounding);
            sounding.end = n.start;
            if (sounding.end <= sounding.start)
                kept--;
        }
        notes[kept++] = n;
    }
    notes.resize(kept);
    return notes;
}

// The pool of three voices: a note takes the lowest free voice; where all
// are busy, of the four notes the one neither among the highest two nor
// the lowest goes (a sounding one is cut there), the older winning a tie.
std::array<std::vector<placed_note>, pool_voices> pool_place(std::vector<placed_note> notes, change_log& log)
{
    std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
        return a.start != b.start ? a.start < b.start : a.pitch > b.pitch;
    });
    std::array<std::vector<placed_note>, pool_voices> voices;
    for (const placed_note& n : notes) {
        int voice = -1;
        for (int v = 0; v < pool_voices && voice < 0; v++)
            if (voices[v].empty() || voices[v].back().end <= n.start)
                voice = v;
        if (voice >= 0) {
            voices[static_cast<std::size_t>(voice)].push_back(n);
            continue;
        }
        std::array<const placed_note*, pool_voices + 1> four = {&voices[0].back(), &voices[1].back(),
                                                                &voices[2].back(), &n};
        std::array<const placed_note*, pool_voices + 1> by_pitch = four;
        std::stable_sort(by_pitch.begin(), by_pitch.end(), [](auto a, auto b) { return a->pitch < b->pitch; });
        double victim_pitch = by_pitch[1]->pitch;
        const placed_note* victim = nullptr;  // the newest of that pitch: the older wins a tie
        for (const placed_note* candidate : four)
            if (candidate->pitch == victim_pitch &&
                (victim == nullptr || std::make_pair(candidate->start, candidate->order) >
                                          std::make_pair(victim->start, victim->order)))
                victim = candidate;
        if (victim == &n) {
            log.record(change::dropped_crowded, n);
            continue;
        }
        std::size_t v = 0;
        while (four[v] != victim)
            v++;
        auto& lane = voices[v];
        if (lane.back().start >= n.start) {
            log.record(change::dropped_crowded, lane.back());
            lane.pop_back();
        } else {
            log.record(change::cut_crowded, lane.back());
            lane.back().end = n.start;
        }
        lane.push_back(n);
    }
    return voices;
}

// Writes channel k's notes (in order, none overlapping) as the object's
// next channel, with rests in the gaps and everything longer than 65534
// ticks split; returns how many of its notes are heard (the parts of a
// split note each).  A pitch raised or held is counted in pitch_log where
// given.
int channel_build(const std::vector<placed_note>& notes, int k, sound::object_writer& object, count_cache& count_of,
                  change_log* pitch_log)
{
    object.channel_begin();
    bool noise = k == sound::noise_channel;
    sound::note note{0, 0, sound::silent, noise};
    std::int64_t heard = 0, now = 0;
    for (const placed_note& n : notes) {
        note.attenuation = sound::silent;  // a rest keeps the last value
        object.put_split(note, n.start - now);
        if (noise) {
            auto found = [&n](const auto& keys) { return std::find(keys.begin(), keys.end(), n.key); };
            if (auto w = found(midi::white_noise_keys); w != midi::white_noise_keys.end()) {
                note.white = true, note.value = static_cast<std::uint16_t>(w - midi::white_noise_keys.begin());
            } else if (auto p = found(midi::periodic_noise_keys); p != midi::periodic_noise_keys.end()) {
                note.white = false, note.value = static_cast<std::uint16_t>(p - midi::periodic_noise_keys.begin());
            } else {
                // other drums by kind: bass drums, snares and claps, toms; anything else a hi-hat
                bool tom = n.key == 48 || n.key == 50;
                note.white = !tom;
                note.value = n.key == 35 ? 2 : n.key == 37 || n.key == 40 || tom ? 1 : 0;
            }
        } else {
            note.value = static_cast<std::uint16_t>(count_of(n, pitch_log));
        }
        note.attenuation = n.attenuation;
        std::int64_t parts = object.put_split(note, n.end - n.start);
        heard += note.attenuation < sound::silent ? parts : 0;
        now = n.end;
    }
    return static_cast<int>(heard);
}

std::string channel_list(const std::vector<int>& channels)
{
    std::string text;
    for (int c : channels) {
        if (!text.empty())
            text += ',';
        text += std::to_string(c);
    }
    return text.empty() ? "none" : text;
}

}  // namespace

void voices_place(notes_by_channel by_channel, const import_config& config, conversion& out, change_log& log)
{
    int noise = config.noise_channel - 1;  // -1 for none
    std::vector<placed_note> noise_notes;
    if (noise >= 0)
        noise_notes.swap(by_channel[static_cast<std::size_t>(noise)]);

    // Which MIDI channels feed which tone channel (1-based), or the pool.
    std::array<std::vector<int>, sound::tone_channel_count> map;
    bool pool = false;
    std::vector<int> used;
    for (int c = 0; c < midi_channels; c++)
        if (!by_channel[static_cast<std::size_t>(c)].empty())
            used.push_back(c + 1);
    auto named = [&map](int c) {  // in one of the map's lists
        return std::any_of(map.begin(), map.end(), [c](const auto& l) { return std::count(l.begin(), l.end(), c) > 0; });
    };
    if (config.mapped) {
        map = config.map;
        for (int c : used)
            if (!named(c))
                for (const placed_note& n : by_channel[static_cast<std::size_t>(c - 1)])
                    log.record(change::dropped_unmapped, n);
    } else if (!config.arrange) {
        bool mono = std::all_of(used.begin(), used.end(), [&](int c) { return monophonic(by_channel[c - 1]); });
        if (mono && !used.empty() && used.back() <= sound::tone_channel_count) {
            for (int c : used)
                map[static_cast<std::size_t>(c - 1)] = {c};
        } else if (mono && used.size() <= sound::tone_channel_count) {
            for (std::size_t k = 0; k < used.size(); k++)
                map[k] = {used[k]};
        } else {
            pool = true;
        }
    }

    std::array<std::vector<placed_note>, sound::tone_channel_count> tones;
    count_cache counts(config.arrange);  // arranged, high notes are lowered to be in tune
    change_log* pitch_log = &log;  // arranged, a note's parts share its count
    if (config.arrange) {
        std::vector<int> taking;  // with a map, the MIDI channels of all its lists
        for (int c : used)
            if (!config.mapped || named(c))
                taking.push_back(c);
        std::vector<placed_note> all, merged;  // in the order of their note ons, as each channel's are
        for (int c : taking) {
            const auto& from = by_channel[static_cast<std::size_t>(c - 1)];
            merged.resize(all.size() + from.size());
            std::merge(all.begin(), all.end(), from.begin(), from.end(), merged.begin(),
                       [](const placed_note& a, const placed_note& b) { return a.order < b.order; });
            all.swap(merged);
        }
        for (const placed_note& n : all)
            counts(n, &log);
        arrangement arranged =
            arrange(std::move(all), std::move(noise_notes), config.step, config.size_only, counts, log);
        if (!arranged.fits || config.size_only) {
            out.refused = arranged_refusal{arranged.bytes, arranged.drums, arranged.tones_fit, arranged.remedy};
            return;
        }
        for (int k = 0; k < sound::tone_channel_count; k++)
            tones[static_cast<std::size_t>(k)] = std::move(arranged.channels[static_cast<std::size_t>(k)]);
        noise_notes = std::move(arranged.channels[sound::noise_channel - 1]);
        pitch_log = nullptr;
        out.mapping = "tone 1 <- the top line, tone 2 <- the inner notes (a step every " +
                      std::to_string(config.step) + (config.step == 1 ? " tick" : " ticks") +
                      "), tone 3 <- the bass, of MIDI " + channel_list(taking);
    } else if (pool) {
        std::vector<placed_note> all;
        for (int c : used)
            all.insert(all.end(), by_channel[static_cast<std::size_t>(c - 1)].begin(),
                       by_channel[static_cast<std::size_t>(c - 1)].end());
        tones = pool_place(std::move(all), log);
        out.mapping = "tone 1, 2, 3 <- a pool of three voices of MIDI " + channel_list(used);
    } else {
        for (int k = 0; k < sound::tone_channel_count; k++) {
            std::vector<placed_note> notes;
            for (int c : map[static_cast<std::size_t>(k)]) {  // each MIDI channel feeds one tone channel
                auto& from = by_channel[static_cast<std::size_t>(c - 1)];
                if (notes.empty())
                    notes = std::move(from);
                else
                    notes.insert(notes.end(), from.begin(), from.end());
            }
            if (map[static_cast<std::size_t>(k)].size() > 1) {  // in the order of their note ons
                auto by_order = [](const placed_note& a, const placed_note& b) { return a.order < b.order; };
                if (!std::is_sorted(notes.begin(), notes.end(), by_order))
                    std::sort(notes.begin(), notes.end(), by_order);
            }
            // Without a map, each tone channel has one MIDI channel found
            // to play one note at a time: there is nothing to cut.
            tones[static_cast<std::size_t>(k)] =
                config.mapped ? newest_wins(std::move(notes), change::cut_same_channel, log) : std::move(notes);
            out.mapping += "tone " + std::to_string(k + 1) + " <- MIDI " + channel_list(map[static_cast<std::size_t>(k)]) + "; ";
        }
        out.mapping.resize(out.mapping.size() - 2);
    }
    out.mapping += "; noise <- MIDI " + (noise < 0 ? std::string("none") : std::to_string(noise + 1));
    if (config.arrange && noise >= 0)
        out.mapping += " (drums shaped)";

    std::size_t records = 0;  // a rest before each note at most, splits aside
    for (const auto& notes : tones)
        records += 2 * notes.size();
    records += 2 * noise_notes.size();
    sound::object_writer object(records);
    for (int k = 1; k <= sound::tone_channel_count; k++)
        out.notes[static_cast<std::size_t>(k - 1)] =
            channel_build(tones[static_cast<std::size_t>(k - 1)], k, object, counts, pitch_log);
    if (!config.arrange)
        noise_notes = newest_wins(std::move(noise_notes), change::cut_noise, log);
    out.notes[sound::noise_channel - 1] = channel_build(noise_notes, sound::noise_channel, object, counts, pitch_log);
    out.object = sound::object_checked(object.finish());
}

}  // namespace sndimport
