#pragma once

// The channels' colours as CSS and SVG write them: the piano roll's SVG
// draws with them and the studio's page is given them, so that a sound
// looks the same in both.  Okabe-Ito colours, told apart by colour-blind
// readers too.

#include <array>

#include "format/sound_format.h"

namespace sndrender::colours {

// Channels 1 to 4: orange, sky blue, bluish green (the tones), vermillion
// (the noise, and its white noise).
constexpr std::array<const char*, sound::channel_count> channels = {"#E69F00", "#56B4E9", "#009E73", "#D55E00"};
constexpr const char* periodic_noise = "#EDAA80";  // vermillion, lighter

}  // namespace sndrender::colours
