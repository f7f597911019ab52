/*
 * Knows the output kinds and checks the option values that depend on them. One table ties each
 * ending to its kind and wording, and both the recognition of names and the lists in messages are
 * drawn from it. rates_listed holds the rate rule that rates_text words and rate_of enforces, so
 * the message and the check cannot differ. The option readers return a usable value or end in
 * fail.
 */
#include "sndrender/outputs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "format/sound_format.h"
#include "lib/common.h"
#include "lib/error.h"
#include "lib/param.h"

namespace sndrender {
namespace {

// A new kind needs a row here, or its name is not recognised. No ending is the tail of another, so
// the order of rows matters only to endings_text, which lists them as they stand.
constexpr struct {
    const char* ending;
    output_kind kind;
    const char* words;
} endings[] = {{".vgm", output_kind::vgm, "a VGM file"},       {".wav", output_kind::wav, "a WAV"},
               {".flac", output_kind::flac, "a FLAC file"},    {".ogg", output_kind::ogg, "an Ogg Vorbis file"},
               {".opus", output_kind::opus, "an Ogg Opus file"}, {".mp3", output_kind::mp3, "an MP3 file"},
               {".mid", output_kind::mid, "a MIDI file"},      {".svg", output_kind::svg, "an SVG piano roll"},
               {".html", output_kind::html, "a page"}};

// Ogg Opus, on its own or in the page.
bool opus_coded(output_kind kind) { return kind == output_kind::opus || kind == output_kind::html; }

// "a, b or c".
std::string words_joined(const std::vector<std::string>& words)
{
    std::string text;
    // The first word is tested before the last, so a single word comes out alone, without " or ".
    for (std::size_t i = 0; i < words.size(); i++)
        text += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    return text;
}

}  // namespace

std::optional<output_kind> output_kind_of(const char* name)
{
    for (const auto& e : endings)
        if (name_ends_with(name, e.ending))
            return e.kind;
    return std::nullopt;
}

const char* ending_of(output_kind kind)
{
    for (const auto& e : endings)
        if (e.kind == kind)
            return e.ending;
    return "";
}

const char* kind_words(output_kind kind)
{
    for (const auto& e : endings)
        if (e.kind == kind)
            return e.words;
    return "";
}

std::string endings_text(bool points)
{
    std::vector<std::string> words;
    // Starting one character in drops the point: ".wav" becomes "wav".
    for (const auto& e : endings)
        words.emplace_back(e.ending + (points ? 0 : 1));
    return words_joined(words);
}

// An empty span does not mean that no rate is taken: it stands for the whole range from min_rate
// to max_rate, and both callers test for it.
std::span<const int> rates_listed(output_kind kind)
{
    if (opus_coded(kind))
        return opus_rates;
    if (kind == output_kind::mp3)
        return mp3_rates;
    return {};
}

std::string rates_text(output_kind kind)
{
    std::span<const int> listed = rates_listed(kind);
    if (listed.empty())
        return std::to_string(min_rate) + " to " + std::to_string(max_rate);
    std::vector<std::string> words;
    for (int rate : listed)
        words.push_back(std::to_string(rate));
    return words_joined(words);
}

int rate_of(output_kind kind, const char* text)
{
    std::span<const int> listed = rates_listed(kind);
    if (text == nullptr)
        return opus_coded(kind) ? opus_default_rate : default_rate;
    long rate = 0;
    // Only plain digits are converted, so a sign, a space or a tail as in "44100x" leaves rate at
    // 0 for the check below. The limit of six digits keeps the number within an int; it counts
    // leading zeros too, so "0044100" is not converted.
    std::size_t digits = std::strspn(text, "0123456789");
    if (digits > 0 && digits <= 6 && text[digits] == '\0')
        rate = std::strtol(text, nullptr, 10);
    bool taken = listed.empty() ? rate >= min_rate && rate <= max_rate
                                : std::find(listed.begin(), listed.end(), rate) != listed.end();
    if (!taken)
        fail("%s(): -r %s: %s takes %s\n", "param_check", param_shown(text).c_str(), ending_of(kind),
             rates_text(kind).c_str());
    return static_cast<int>(rate);
}

player player_option(const char* text, std::optional<output_kind> kind)
{
    // Matched by name, in any case, before player_of sees the text, and held to a stricter rule: a
    // .vgm output is refused here but not for the other players. Without a kind, neither rule is
    // applied.
    if (::strcasecmp(text, "scummvm") == 0) {
        if (kind && (!heard(*kind) || *kind == output_kind::vgm))
            fail("%s(): option -a scummvm applies to audio outputs and pages, not to .vgm, .mid or .svg\n",
                 "param_check");
        return scummvm_player();
    }
    std::optional<player> shaping = player_of(text);
    if (!shaping)
        fail("%s(): -a %s: interpreters are versions 2 and 3, as 2.917 or 3.002.149, pc, or scummvm\n", "param_check",
             param_shown(text).c_str());
    if (kind && !heard(*kind))
        fail("%s(): option -a applies to sound outputs, not to .mid or .svg\n", "param_check");
    return *shaping;
}

unsigned channels_of(const char* text)
{
    // Empty text starts as false, so it fails like a wrong character instead of giving a mask with
    // no channel.
    bool digits = *text != '\0';
    unsigned mask = 0;
    // "13" sets bits 0 and 2, a mask of 5. Order does not matter, and a repeated digit sets the
    // same bit again.
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '1' || *c > '0' + sound::channel_count)
            digits = false;
        else
            mask |= 1u << (*c - '1');
    }
    if (!digits)
        fail("%s(): -c %s: channels are digits 1 to %d, as 13 for channels 1 and 3\n", "param_check",
             param_shown(text).c_str(), sound::channel_count);
    return mask;
}

}  // namespace sndrender
