// A decoded sound object as a piano roll in SVG.
#pragma once

#include <string>

#include "sndunpack/object_read.h"

namespace sndrender {

struct piano_roll {
    std::string svg;         // the <svg> element, without an XML declaration
    double left;             // pixels: where tick 0 is drawn
    double pixels_per_second;
    double width, height;    // pixels
};

// The roll of the channels in channels (bit k-1 for channel k): time left
// to right at 120 pixels a second, less where the picture would pass 8000
// pixels; tone notes by their exact pitch at 6 pixels a semitone, two
// semitones of room below and above, a line and a label at every C; a lane
// for the noise below.  Each audible note (attenuation below 15, duration
// above 0) is one rect of class "tone1".."tone3" or "noise" with a title
// that describes it.  name (any bytes) is escaped.
piano_roll piano_roll_draw(const sndunpack::sound_object& object, unsigned channels, const std::string& name);

}  // namespace sndrender
