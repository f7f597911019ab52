/*
 * Answers an uploaded MIDI or VGM file, taken as the raw request body, with JSON. census_post
 * counts the notes of each channel; import_post converts the bytes under the query's options,
 * which import_options checks first, and for MIDI walks the tracks again for tempo and meter.
 * Neither keeps state between requests, and what they refuse leaves as an exception for the
 * route's wrapper to answer.
 */
#include "sndstudio/import_answers.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "lib/midi_file.h"
#include "sndimport/census.h"
#include "sndimport/import.h"
#include "sndstudio/guards.h"
#include "sndstudio/sound_json.h"

using nlohmann::json;

namespace sndstudio {
namespace {

// The import's options from the query, each named as sndimport's long
// option (map, noise, transpose, step) and taken as it takes that option's
// value; arrange=1 for -A.  Refuses what sndimport refuses of them, with
// its messages, and an option given twice.
sndimport::import_config import_options(const httplib::Request& req)
{
    // The order is tied to the indexes below: texts[3] is arrange, and 0, 1, 2 and 4 are handed to
    // config_of, so a name moved here must move there too.
    const char* names[] = {"map", "noise", "transpose", "arrange", "step"};
    std::array<std::optional<std::string>, std::size(names)> texts;  // as typed, or none where not given
    for (std::size_t k = 0; k < texts.size(); k++) {
        std::string name = names[k];
        if (req.get_param_value_count(name) > 1)
            throw refusal(400, name + "= is given twice: sndimport takes each option once");
        if (!req.has_param(name))
            continue;
        texts[k] = req.get_param_value(name);
        // The value is passed on as a C string, which would end at the NUL and drop the rest.
        if (texts[k]->find('\0') != std::string::npos)
            throw refusal(400, name + "= holds a NUL byte, which no option's value holds");
    }
    std::string arrange = texts[3].value_or("0");
    if (arrange != "0" && arrange != "1")
        throw refusal(400, "arrange=" + arrange + ": 1 arranges the notes for three voices (sndimport -A), 0 not");
    // Null says the option is absent, while map= with no value gives an empty string. The pointers
    // lead into texts, which must outlive the call.
    auto given = [&texts](std::size_t k) { return texts[k] ? texts[k]->c_str() : nullptr; };
    return sndimport::config_of("import", "import.aso", {given(0), given(1), given(2), arrange == "1", given(4)});
}

}  // namespace

void census_post(const httplib::Request& req, httplib::Response& res)
{
    sndimport::channel_census census =
        sndimport::census_of(std::vector<std::uint8_t>(req.body.begin(), req.body.end()));
    json channels = json::array();
    // Channels count from 1 and the census from 0, so channel 10 is notes[9]; a channel without
    // notes is left out.
    for (int c = 1; c <= sndimport::midi_channels; c++)
        if (int notes = census.notes[static_cast<std::size_t>(c - 1)])
            channels.push_back({{"channel", c}, {"notes", notes}, {"drums", c == sndimport::default_noise_channel}});
    reply_json(res, {{"kind", census.midi ? "midi" : "vgm"}, {"channels", std::move(channels)}});
}

void import_post(const httplib::Request& req, httplib::Response& res)
{
    constexpr double microseconds_a_minute = 60e6;
    constexpr int default_meter = 4;  // beats a bar
    std::vector<std::uint8_t> bytes(req.body.begin(), req.body.end());
    sndimport::imported result = sndimport::import_bytes(bytes, import_options(req));
    json reply = {{"sound", sound_json(result.object)}, {"notices", result.notices}, {"tempo", nullptr},
                  {"meter", nullptr}};
    if (sndimport::is_midi(bytes)) {
        // The first tempo and time signature in time, the earlier track's at a tie.
        std::uint32_t tempo = midi::default_tempo;  // microseconds a quarter
        int meter = default_meter;
        // The highest tick stands for nothing found yet, so the defaults stay unless an event
        // replaces them.
        std::uint64_t tempo_tick = UINT64_MAX, meter_tick = UINT64_MAX;
        for (auto [begin, end] : sndimport::midi_layout_read(bytes).tracks) {
            midi::track_reader events(bytes, begin, end);
            for (midi::event_view e; events.next(e);) {
                if (e.status != midi::meta)
                    continue;
                if (e.type == midi::meta_tempo && e.data.size() >= 3 && e.tick < tempo_tick) {
                    // Three bytes, high first: 07 A1 20 is 500000. A zero is passed over without
                    // claiming its tick, and so never becomes the divisor below.
                    if (std::uint32_t t = e.data[0] << 16 | e.data[1] << 8 | e.data[2]; t > 0) {
                        tempo = t;
                        tempo_tick = e.tick;
                    }
                } else if (e.type == midi::meta_time_signature && !e.data.empty() && e.data[0] > 0 &&
                           e.tick < meter_tick) {
                    // Only the numerator is kept: 6/8 gives 6.
                    meter = e.data[0];
                    meter_tick = e.tick;
                }
            }
        }
        // 500000 microseconds a quarter give 120 quarters a minute.
        reply["tempo"] = microseconds_a_minute / tempo;
        reply["meter"] = meter;
    }
    reply_json(res, reply);
}

}  // namespace sndstudio
