#include "sndrender/piano_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "format/midi_format.h"
#include "lib/text.h"
#include "sndrender/colours.h"
#include "sndrender/vgm_write.h"
#include "sound/note.h"
#include "sound/pitch.h"

namespace sndrender {
namespace {

constexpr double max_width = 8000;         // pixels
constexpr double full_scale = 120;         // pixels a second
constexpr double min_mark_spacing = 12;    // pixels between time marks
constexpr double semitone = 6;             // pixels
constexpr double room = 2;                 // semitones above and below the notes
constexpr double margin_left = 48, margin_right = 16, title_height = 48;  // pixels
constexpr double lane_gap = 10, lane_height = 24, axis_height = 28;      // pixels
constexpr double text_size = 11, title_size = 14;                        // pixels, font sizes
constexpr double text_margin = 8;                    // pixels left of the title and legend, and right of the widest
constexpr double swatch = 10, swatch_gap = 4, legend_gap = 16;  // pixels
constexpr double label_x = 4;                        // pixels: the C and noise labels, left of the roll

// Text widths are estimated, never measured.  The widest of the common
// sans-serif faces, DejaVu Sans, takes at most 0.41 em a character (0.49
// bold) for the narrow ones of ASCII, 0.64 em (0.72) for the other small
// letters and the digits, 1 em (1.1) for the wide ones, 0.84 em (0.87) for
// the rest of ASCII, and 1.08 em (1.22) for Cyrillic Zhe, the widest met
// beyond it.
constexpr char narrow_characters[] = " !'(),-./:;I[]fijlrt|";
constexpr char small_characters[] = "abcdeghknopqsuvxyz0123456789";
constexpr char wide_characters[] = "%@MWmw";  // and the controls, and every character beyond ASCII
constexpr double narrow_em = 0.45, narrow_bold_em = 0.5;  // ems a character
constexpr double small_em = 0.65, small_bold_em = 0.75;   // ems a character
constexpr double usual_em = 0.85, usual_bold_em = 0.9;    // ems a character
constexpr double wide_em = 1.1, wide_bold_em = 1.25;      // ems a character

constexpr const char* key_names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

void append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(std::string& out, const char* format, ...)
{
    char text[512];
    std::va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    out.append(text, static_cast<std::size_t>(std::min<int>(length, sizeof text - 1)));
}

std::string key_name(int key) { return key_names[key % 12] + std::to_string(key / 12 - 1); }

double seconds(std::int64_t ticks) { return static_cast<double>(ticks) / sound::ticks_per_second; }

// "tone 1: count 254, 440.39 Hz, A4 +2 cents, attenuation 5, ticks 0 to 30 (0.00 s to 0.50 s)"
std::string note_title(int k, const sound::note& note, std::int64_t start)
{
    std::string title;
    if (k == sound::noise_channel) {
        append(title, "noise: %s noise, setting %u", note.white ? "white" : "periodic", unsigned{note.value});
    } else {
        double hertz = sound::hertz_of(note.value);
        double exact = sound::key_of(hertz);
        int key = static_cast<int>(std::lround(exact));
        append(title, "tone %d: count %u, %.2f Hz, %s %+ld cents", k, unsigned{note.value}, hertz,
               key_name(key).c_str(), std::lround((exact - key) * 100));
    }
    std::int64_t end = start + note.duration;
    append(title, ", attenuation %u, ticks %lld to %lld (%.2f s to %.2f s)", unsigned{note.attenuation},
           static_cast<long long>(start), static_cast<long long>(end), seconds(start), seconds(end));
    return title;
}

// pixels: at most the width of utf8 (as xml_escaped writes it) at size pixels.
double text_width(const std::string& utf8, double size, bool bold)
{
    double ems = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned code = utf8_next(utf8, i);
        auto among = [code](const char* set) { return code < 0x80 && std::strchr(set, static_cast<int>(code)); };
        ems += among(narrow_characters) ? (bold ? narrow_bold_em : narrow_em)
               : among(small_characters) ? (bold ? small_bold_em : small_em)
               : code >= 0x20 && code < 0x80 && !among(wide_characters) ? (bold ? usual_bold_em : usual_em)
                                                                          : (bold ? wide_bold_em : wide_em);
    }
    return ems * size;
}

double opacity(unsigned attenuation) { return 1 - 0.8 * attenuation / (sound::silent - 1); }

struct legend_entry {
    int k;     // the channel
    double x;  // pixels: its swatch
    std::string text;
};

// A swatch and a text for each channel in channels, in a row from
// text_margin: the channel's notes as the object holds them, and how many
// of them are heard (heard[k - 1]) where that is fewer.  right is moved
// to the last text's end at least.
std::vector<legend_entry> legend_lay(const sound::sound_object& object, unsigned channels,
                                     const std::array<int, sound::channel_count>& heard, double& right)
{
    std::vector<legend_entry> legend;
    double x = text_margin;
    for (int k = 1; k <= sound::channel_count; k++) {
        if ((channels & (1u << (k - 1))) == 0)
            continue;
        std::size_t notes = object[k - 1].notes.size();
        std::string text = (k == sound::noise_channel ? "noise" : "tone " + std::to_string(k)) + ": " +
                           std::to_string(notes) + (notes == 1 ? " note" : " notes");
        if (static_cast<std::size_t>(heard[k - 1]) != notes)
            text += ", " + std::to_string(heard[k - 1]) + " heard";
        double end = x + swatch + swatch_gap + text_width(text, text_size, false);
        right = std::max(right, end);
        legend.push_back({k, x, text});
        x = end + legend_gap;
    }
    return legend;
}

std::string mark_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", seconds);
    return text;
}

}  // namespace

piano_roll piano_roll_draw(const sound::sound_object& object, unsigned channels, const std::string& name)
{
    auto selected = [channels](int k) { return (channels & (1u << (k - 1))) != 0; };
    std::optional<double> lowest, highest;  // keys of the tone notes drawn
    std::array<int, sound::channel_count> heard{};
    for (int k = 1; k <= sound::channel_count; k++) {
        if (!selected(k))
            continue;
        for (const auto& note : object[k - 1].notes) {
            if (!sound::audible(note))
                continue;
            heard[k - 1]++;
            if (k != sound::noise_channel) {
                double key = sound::key_of(sound::hertz_of(note.value));
                lowest = std::min(lowest.value_or(key), key);
                highest = std::max(highest.value_or(key), key);
            }
        }
    }
    double bottom_key = std::floor(lowest.value_or(midi::a4_key - 9) - room);  // an empty roll shows C4
    double top_key = std::ceil(highest.value_or(midi::a4_key - 9) + room);

    std::int64_t ticks = sound_ticks(object);
    double length = seconds(ticks);
    piano_roll roll;
    roll.left = margin_left;
    roll.pixels_per_second = length * full_scale + margin_left + margin_right <= max_width
                                 ? full_scale
                                 : (max_width - margin_left - margin_right) / length;
    double roll_width = std::max(length * roll.pixels_per_second, 1.0);
    double pitch_top = title_height;
    double lane_top = pitch_top + (top_key - bottom_key) * semitone + lane_gap;
    double axis_top = lane_top + lane_height;
    roll.top = pitch_top;
    roll.bottom = axis_top;
    auto x_of = [&roll](std::int64_t tick) { return roll.left + seconds(tick) * roll.pixels_per_second; };
    auto y_of = [&](double key) { return pitch_top + (top_key - key) * semitone; };

    // The texts are laid out first: the picture is as wide as the roll or
    // as they are, whichever is wider.
    char length_text[32];
    std::snprintf(length_text, sizeof length_text, ": %.2f s", length);
    double right = text_margin + text_width(name + length_text, title_size, true);
    std::vector<legend_entry> legend = legend_lay(object, channels, heard, right);
    const std::string axis_word = "seconds";
    double axis_word_x = std::max(roll.left + roll_width, label_x + text_width(axis_word, text_size, false));  // its end
    right = std::max(right, axis_word_x);
    double step = 1;  // seconds between marks: 1, then 10, 100 ... where they would crowd
    while (step * roll.pixels_per_second < min_mark_spacing)
        step *= 10;
    double last_mark = std::floor(length / step + 1e-9) * step;  // seconds
    right = std::max(right, roll.left + last_mark * roll.pixels_per_second +
                                text_width(mark_text(last_mark), text_size, false) / 2);
    roll.width = std::ceil(std::max(margin_left + roll_width + margin_right, right + text_margin));
    roll.height = std::ceil(axis_top + axis_height);

    std::string& svg = roll.svg;
    std::string title = xml_escaped(name);
    append(svg,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.0f\" height=\"%.0f\" "
           "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"%.0f\">\n",
           roll.width, roll.height, roll.width, roll.height, text_size);
    svg += "<title>" + title + "</title>\n";
    append(svg, "<rect x=\"0\" y=\"0\" width=\"%.0f\" height=\"%.0f\" fill=\"#FFFFFF\"/>\n", roll.width, roll.height);
    append(svg, "<text x=\"%.0f\" y=\"18\" font-size=\"%.0f\" font-weight=\"bold\">", text_margin, title_size);
    svg += title + length_text + "</text>\n";
    for (const auto& entry : legend) {
        const char* colour = colours::channels[static_cast<std::size_t>(entry.k - 1)];
        append(svg, "<rect x=\"%.0f\" y=\"28\" width=\"%.0f\" height=\"%.0f\" fill=\"%s\"/>", entry.x, swatch,
               swatch, colour);
        append(svg, "<text x=\"%.0f\" y=\"37\">%s</text>\n", entry.x + swatch + swatch_gap, entry.text.c_str());
    }

    // Pitch lines at every C, the noise lane, the time axis.
    for (int key = static_cast<int>(bottom_key); key <= static_cast<int>(top_key); key++) {
        if (key % 12 != 0)
            continue;
        append(svg, "<line x1=\"%.0f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#DDDDDD\"/>", roll.left, y_of(key),
               roll.left + roll_width, y_of(key));
        append(svg, "<text x=\"%.0f\" y=\"%.2f\">%s</text>\n", label_x, y_of(key) + 4, key_name(key).c_str());
    }
    append(svg, "<rect x=\"%.0f\" y=\"%.2f\" width=\"%.2f\" height=\"%.0f\" fill=\"#F2F2F2\"/>", roll.left,
           lane_top, roll_width, lane_height);
    append(svg, "<text x=\"%.0f\" y=\"%.2f\">noise</text>\n", label_x, lane_top + lane_height / 2 + 4);
    append(svg, "<line x1=\"%.0f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000000\"/>\n", roll.left, axis_top,
           roll.left + roll_width, axis_top);
    for (double t = 0; t <= length + 1e-9; t += step) {
        double x = roll.left + t * roll.pixels_per_second;
        append(svg, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000000\"/>", x, axis_top, x,
               axis_top + 4);
        append(svg, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>\n", x, axis_top + 16,
               mark_text(t).c_str());
    }
    append(svg, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"end\">%s</text>\n", axis_word_x, axis_top + 27,
           axis_word.c_str());

    // The notes.
    for (int k = 1; k <= sound::channel_count; k++) {
        if (!selected(k))
            continue;
        bool noise = k == sound::noise_channel;
        std::int64_t start = 0;
        for (const auto& note : object[k - 1].notes) {
            if (sound::audible(note)) {
                double x = x_of(start), width = x_of(start + note.duration) - x;
                double y = noise ? lane_top + 2 : y_of(sound::key_of(sound::hertz_of(note.value))) - semitone / 2;
                double height = noise ? lane_height - 4 : semitone;
                const char* colour = !noise || note.white ? colours::channels[static_cast<std::size_t>(k - 1)]
                                                           : colours::periodic_noise;
                append(svg,
                       "<rect class=\"%s%s\" x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.0f\" fill=\"%s\" "
                       "fill-opacity=\"%.3f\"><title>",
                       noise ? "noise" : "tone", noise ? "" : std::to_string(k).c_str(), x, y, width, height, colour,
                       opacity(note.attenuation));
                svg += note_title(k, note, start) + "</title></rect>\n";
                if (noise && width >= 10)
                    append(svg, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" fill=\"#FFFFFF\">%u</text>\n",
                           x + width / 2, lane_top + lane_height / 2 + 4, unsigned{note.value});
            }
            start += note.duration;
        }
    }
    svg += "</svg>\n";
    return roll;
}

}  // namespace sndrender
