/*
 * Turns a stored sound object into the page's JSON and back, keeping bits of a note that its
 * fields do not show. sound_json adds "raw" to a note whose stored bytes are not those its fields
 * pack to, and sound_object_of uses it only while it still reads as those fields, so an edited
 * field wins over it. layout_kept runs both on the stored object to tell whether a new one holds
 * the same notes. JSON of the wrong shape or range is refused with 400.
 */
#include "sndstudio/sound_json.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "format/sound_format.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "sound/object_write.h"

namespace sndstudio {
namespace {

using nlohmann::json;
using sound::note_image;

constexpr char hex_digits[] = "0123456789abcdef";

// The whole number at note[key], within 0..highest.
int field_of(const json& note, const char* key, int highest, const std::string& where)
{
    auto found = note.find(key);
    if (found == note.end() || !found->is_number_integer())
        throw refusal(400, where + ": \"" + key + "\" must be a whole number");
    // Compared as a long long, before the narrowing to int could turn a large number into one
    // within range. 3.0 has been refused already: JSON reads it as a float.
    long long value = found->get<long long>();
    if (value < 0 || value > highest)
        throw refusal(400, where + ": \"" + key + "\" is " + std::to_string(value) + ", outside 0 to " +
                               std::to_string(highest));
    return static_cast<int>(value);
}

note_image packed_of(const sound::note& note, int k)
{
    note_image out{};
    sound::note_put(out.data(), note, k);
    return out;
}

// What sndunpack reads of five bytes as channel k's one note; none where
// the bytes begin with the end mark.
std::optional<sound::note> record_read(const note_image& raw, int k)
{
    if (u16_read(raw.data() + sound::note_duration) == sound::end_mark)
        return std::nullopt;
    return sound::note_read(raw.data(), k);
}

std::string hex_of(const note_image& bytes)
{
    std::string text;
    // High digit first, as raw_of reads them: 0xAC gives "ac".
    for (std::uint8_t b : bytes) {
        text += hex_digits[b >> 4];
        text += hex_digits[b & 0x0F];
    }
    return text;
}

// The five bytes of note's "raw", where it has one.
std::optional<note_image> raw_of(const json& note, const std::string& where)
{
    auto found = note.find("raw");
    if (found == note.end())
        return std::nullopt;
    // Upper case is folded to lower first. The search stops at 16, short of the array's closing
    // NUL, and a character that is no digit gives -1.
    auto digit = [](char c) {
        const char* at = std::find(hex_digits, hex_digits + 16, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        return at == hex_digits + 16 ? -1 : static_cast<int>(at - hex_digits);
    };
    // A "raw" that is no string becomes empty text, so the length test refuses it with the same
    // message.
    std::string text = found->is_string() ? found->get<std::string>() : "";
    note_image bytes{};
    bool whole = text.size() == 2 * bytes.size();
    for (std::size_t i = 0; whole && i < bytes.size(); i++) {
        int high = digit(text[2 * i]), low = digit(text[2 * i + 1]);
        whole = high >= 0 && low >= 0;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    if (!whole)
        throw refusal(400, where + ": \"raw\" must be the note's five bytes in ten hex digits");
    return bytes;
}

// The fields of n, channel k's note; what is wrong with them said at where.
sound::note record_given(const json& n, int k, const std::string& where)
{
    if (!n.is_object())
        throw refusal(400, where + " must be an object");
    // The value stays 0 until the channel tells which field holds it. Braces evaluate left to
    // right, so a fault in "ticks" is reported before one in "att".
    sound::note note{static_cast<std::uint16_t>(field_of(n, "ticks", sound::max_duration, where)), 0,
                     static_cast<std::uint8_t>(field_of(n, "att", sound::silent, where)), false};
    if (k == sound::noise_channel) {
        auto white = n.find("white");
        if (white == n.end() || !white->is_boolean())
            throw refusal(400, where + ": \"white\" must be true or false");
        note.white = white->get<bool>();
        note.value = static_cast<std::uint16_t>(field_of(n, "rate", sound::noise_setting_mask, where));
    } else {
        note.value = static_cast<std::uint16_t>(field_of(n, "count", sound::count_mask, where));
    }
    return note;
}

}  // namespace

// The message without its leading function name and closing newlines: "main(): port 80 is in
// use\n" gives "port 80 is in use". Text without "(): " is kept from its start, and text of
// newlines alone gives an empty string.
std::string said(const run_error& e)
{
    std::string text = e.what();
    std::size_t from = text.find("(): ");
    from = from == std::string::npos ? 0 : from + 4;
    std::size_t to = text.find_last_not_of('\n');
    return text.substr(from, to == std::string::npos ? 0 : to + 1 - from);
}

json sound_json(std::span<const std::uint8_t> data)
{
    sound::sound_object object = sound::object_read(data);
    json channels = json::array();
    for (int k = 1; k <= sound::channel_count; k++) {
        const sound::object_channel& channel = object[static_cast<std::size_t>(k - 1)];
        json notes = json::array();
        // Follows the stored bytes in step with the decoded notes, note_bytes for each, from the
        // channel's own offset.
        std::size_t at = channel.offset;
        for (const auto& n : channel.notes) {
            json note = k == sound::noise_channel
                            ? json{{"ticks", n.duration}, {"white", n.white},
                                   {"rate", n.value & sound::noise_setting_mask}, {"att", n.attenuation}}
                            : json{{"ticks", n.duration}, {"count", n.value}, {"att", n.attenuation}};
            // A note whose bytes would run past the end of data gets no "raw", rather than a read
            // out of bounds.
            if (at + sound::note_bytes <= data.size()) {
                note_image stored{};
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), stored.size(), stored.begin());
                if (stored != packed_of(n, k))
                    note["raw"] = hex_of(stored);
            }
            notes.push_back(std::move(note));
            at += sound::note_bytes;
        }
        channels.push_back(std::move(notes));
    }
    return {{"channels", std::move(channels)}};
}

std::vector<std::uint8_t> sound_object_of(const json& sound)
{
    auto channels = sound.is_object() ? sound.find("channels") : sound.end();
    // The tests run in this order because the iterator may be followed only once it is known not
    // to be the end.
    if (!sound.is_object() || channels == sound.end() || !channels->is_array() ||
        channels->size() != sound::channel_count)
        throw refusal(400, "a sound is {\"channels\": [four lists of notes]}");
    sound::object_writer image;
    for (int k = 1; k <= sound::channel_count; k++) {
        const json& notes = (*channels)[static_cast<std::size_t>(k - 1)];
        if (!notes.is_array())
            throw refusal(400, "channel " + std::to_string(k) + " must be a list of notes");
        image.channel_begin();
        for (std::size_t i = 0; i < notes.size(); i++) {
            // Counted from 1 for the reader: notes[0] of the first list is "channel 1, note 1".
            std::string where = "channel " + std::to_string(k) + ", note " + std::to_string(i + 1);
            sound::note note = record_given(notes[i], k, where);
            std::optional<note_image> raw = raw_of(notes[i], where);
            // A "raw" that begins with the end mark reads as no note, so the note is packed from
            // its fields instead; those bytes would otherwise be taken for the channel's end.
            std::optional<sound::note> raw_read = raw ? record_read(*raw, k) : std::nullopt;
            if (raw_read && *raw_read == note)
                image.put(*raw);
            else
                image.put(note);
        }
    }
    try {
        // Faults that show only in the object as a whole come as run_error, and leave here as a
        // 400 like those of single notes.
        return sound::object_checked(image.finish());
    } catch (const run_error& e) {
        throw refusal(400, said(e));
    }
}

// Gives back stored where it holds the same notes as packed, so that saving an unchanged sound
// leaves its bytes as they were; otherwise packed. A stored object that does not decode cleanly is
// not compared.
std::vector<std::uint8_t> layout_kept(std::vector<std::uint8_t> packed, std::span<const std::uint8_t> stored)
{
    std::string fault;
    sound::object_decode(stored, fault);
    if (!fault.empty())
        return packed;
    try {
        fail_quietly quiet;
        // stored is packed anew by the path a sound from the page takes, so a difference in layout
        // alone does not count, while a changed note or "raw" does.
        if (sound_object_of(sound_json(stored)) == packed)
            return {stored.begin(), stored.end()};
    } catch (const refusal&) {
        // stored packs past a header's reach (channels that share notes): it is no sound packed could be
    }
    return packed;
}

}  // namespace sndstudio
