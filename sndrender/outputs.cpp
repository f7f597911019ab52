#include "sndrender/outputs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "format/sound_format.h"
#include "lib/common.h"
#include "lib/error.h"

namespace sndrender {
namespace {

constexpr struct {
    const char* ending;
    output_kind kind;
} endings[] = {{".vgm", output_kind::vgm},   {".wav", output_kind::wav},   {".flac", output_kind::flac},
               {".ogg", output_kind::ogg},   {".opus", output_kind::opus}, {".mp3", output_kind::mp3},
               {".mid", output_kind::mid},   {".svg", output_kind::svg},   {".html", output_kind::html}};

template <typename Rates>
bool among(const Rates& rates, int rate)
{
    return std::find(std::begin(rates), std::end(rates), rate) != std::end(rates);
}

}  // namespace

const char* const endings_text = ".vgm, .wav, .flac, .ogg, .opus, .mp3, .mid, .svg or .html";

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

int rate_of(output_kind kind, const char* text)
{
    bool opus = kind == output_kind::opus || kind == output_kind::html;
    if (text == nullptr)
        return opus ? opus_default_rate : default_rate;
    long rate = 0;
    std::size_t digits = std::strspn(text, "0123456789");
    if (digits > 0 && digits <= 6 && text[digits] == '\0')
        rate = std::strtol(text, nullptr, 10);
    if (rate < min_rate || rate > max_rate)
        fail("%s(): invalid rate \"%s\"\n", "param_check", text);
    if (opus && !among(opus_rates, static_cast<int>(rate)))
        fail("%s(): %s takes a rate of %s\n", "param_check", ending_of(kind), "8000, 12000, 16000, 24000 or 48000");
    if (kind == output_kind::mp3 && !among(mp3_rates, static_cast<int>(rate)))
        fail("%s(): %s takes a rate of %s\n", "param_check", ending_of(kind),
             "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 or 48000");
    return static_cast<int>(rate);
}

player player_option(const char* text, std::optional<output_kind> kind)
{
    std::optional<player> shaping = player_of(text);
    if (!shaping)
        fail("%s(): unknown interpreter \"%s\": give its version, as 2.917 or 3.002.149, or pc\n", "param_check",
             text);
    if (kind && !heard(*kind))
        fail("%s(): option -a applies to sound outputs, not to .mid or .svg\n", "param_check");
    return *shaping;
}

unsigned channels_of(const char* text)
{
    unsigned mask = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '1' || *c > '0' + sound::channel_count)
            fail("%s(): invalid channels \"%s\"\n", "param_check", text);
        mask |= 1u << (*c - '1');
    }
    if (mask == 0)
        fail("%s(): invalid channels \"%s\"\n", "param_check", text);
    return mask;
}

}  // namespace sndrender
