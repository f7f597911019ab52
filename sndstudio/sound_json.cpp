#include "sndstudio/sound_json.h"

#include <string>

#include "format/sound_format.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "sndpack/object_write.h"

namespace sndstudio {
namespace {

using nlohmann::json;

// The whole number at note[key], within 0..highest.
int field_of(const json& note, const char* key, int highest, const std::string& where)
{
    auto found = note.find(key);
    if (found == note.end() || !found->is_number_integer())
        throw refusal(400, where + ": \"" + key + "\" must be a whole number");
    long long value = found->get<long long>();
    if (value < 0 || value > highest)
        throw refusal(400, where + ": \"" + key + "\" is " + std::to_string(value) + ", outside 0 to " +
                               std::to_string(highest));
    return static_cast<int>(value);
}

}  // namespace

std::string said(const run_error& e)
{
    std::string text = e.what();
    std::size_t from = text.find("(): ");
    from = from == std::string::npos ? 0 : from + 4;
    std::size_t to = text.find_last_not_of('\n');
    return text.substr(from, to == std::string::npos ? 0 : to + 1 - from);
}

json sound_json(const sndunpack::sound_object& object)
{
    json channels = json::array();
    for (int k = 1; k <= sound::channel_count; k++) {
        json notes = json::array();
        for (const auto& n : object[static_cast<std::size_t>(k - 1)].notes) {
            if (k == sound::noise_channel)
                notes.push_back({{"ticks", n.duration}, {"white", n.white}, {"rate", n.value & sound::noise_setting_mask},
                                 {"att", n.attenuation}});
            else
                notes.push_back({{"ticks", n.duration}, {"count", n.value}, {"att", n.attenuation}});
        }
        channels.push_back(std::move(notes));
    }
    return {{"channels", std::move(channels)}};
}

std::vector<std::uint8_t> sound_object_of(const json& sound)
{
    auto channels = sound.is_object() ? sound.find("channels") : sound.end();
    if (!sound.is_object() || channels == sound.end() || !channels->is_array() ||
        channels->size() != sound::channel_count)
        throw refusal(400, "a sound is {\"channels\": [four lists of notes]}");
    sndpack::object_image image{};
    image.bytes.resize(sound::header_bytes);
    for (int k = 1; k <= sound::channel_count; k++) {
        const json& notes = (*channels)[static_cast<std::size_t>(k - 1)];
        if (!notes.is_array())
            throw refusal(400, "channel " + std::to_string(k) + " must be a list of notes");
        std::size_t start = image.bytes.size();
        image.channel_start[static_cast<std::size_t>(k - 1)] = static_cast<std::uint32_t>(start);
        image.bytes.resize(start + sound::note_bytes * notes.size() + sound::end_mark_bytes);
        std::uint8_t* out = image.bytes.data() + start;
        for (std::size_t i = 0; i < notes.size(); i++, out += sound::note_bytes) {
            const json& n = notes[i];
            std::string where = "channel " + std::to_string(k) + ", note " + std::to_string(i + 1);
            if (!n.is_object())
                throw refusal(400, where + " must be an object");
            note_record note{'a', field_of(n, "ticks", sound::max_duration, where), 0,
                             static_cast<std::uint8_t>(field_of(n, "att", sound::silent, where))};
            if (k == sound::noise_channel) {
                auto white = n.find("white");
                if (white == n.end() || !white->is_boolean())
                    throw refusal(400, where + ": \"white\" must be true or false");
                note.type = white->get<bool>() ? 'w' : 'p';
                note.value = field_of(n, "rate", sound::noise_setting_mask, where);
            } else {
                note.value = field_of(n, "count", sound::count_mask, where);
            }
            sndpack::note_put(out, note, k);
        }
        u16_write(out, sound::end_mark);
    }
    for (int k = 1; k <= sound::channel_count; k++)
        u16_write(image.bytes.data() + sound::offset_bytes * (k - 1), image.channel_start[k - 1] & 0xFFFF);
    try {
        return sndpack::object_checked(std::move(image));
    } catch (const run_error& e) {
        throw refusal(400, said(e));
    }
}

}  // namespace sndstudio
