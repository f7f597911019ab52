// A decoded sound object as a piano roll in SVG.
#pragma once

#include <string>

#include "sound/object_read.h"

namespace sndrender {

struct piano_roll {
    std::string svg;         // the <svg> element, without an XML declaration
    double left;             // pixels: where tick 0 is drawn
    double pixels_per_second;
    double top, bottom;      // pixels: the lanes, from the pitches' top to the noise lane's foot
    double width, height;    // pixels
};

// The roll of the channels in channels (bit k-1 for channel k): time left
// to right at 120 pixels a second, less where the roll would pass 8000
// pixels; tone notes by their exact pitch at 6 pixels a semitone, two
// semitones of room below and above, a line and a label at every C; a lane
// for the noise below.  Each audible note (attenuation below 15, duration
// above 0) is one rect of class "tone1".."tone3" or "noise" with a title
// that describes it.  Above the lanes, the title (name, any bytes,
// escaped, and the length) and a legend: each channel's notes as the
// object holds them, rests included ("noise: 35 notes"), and how many are
// heard where that is fewer ("noise: 35 notes, 18 heard").  The picture is
// at least as wide as each text on it, estimated a character at a time:
// 0.45 em (0.5 em bold) for " !'(),-./:;I[]fijlrt|", 0.65 em (0.75 em)
// for the other small letters and the digits but m and w, 1.1 em (1.25 em)
// for "%@MWmw", the controls and any beyond ASCII, 0.85 em (0.9 em) for
// the rest.
piano_roll piano_roll_draw(const sound::sound_object& object, unsigned channels, const std::string& name);

}  // namespace sndrender
