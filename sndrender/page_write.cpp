/*
 * Builds one HTML page that carries its sounds and pictures inside it: audio as base64 data, piano
 * rolls as inline SVG. The head comes first, then a section for each sound, then the script that
 * moves a line across each roll as its audio plays. The two sides meet in the section's data
 * attributes, where the C++ writes the roll's geometry and the script reads it back. A section
 * without a roll gets neither player nor attributes, and the script passes over it.
 */
#include "sndrender/page_write.h"

#include <cstdio>

#include "lib/text.h"

namespace sndrender {
namespace {

// A printf format with one %s for the title, so a literal percent sign must be doubled, as in
// 100%%. page_script is appended as it stands and needs no doubling.
constexpr char page_head[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>%s</title>\n"
    "<style>\n"
    "body { font-family: sans-serif; margin: 16px; }\n"
    "h1 { font-size: 1.3em; }\n"
    "h2 { font-size: 1em; margin: 20px 0 6px; }\n"
    "audio { display: block; width: 100%%; max-width: 800px; margin-bottom: 8px; }\n"
    ".roll { overflow-x: auto; }\n"
    ".roll svg { display: block; cursor: pointer; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n";

// In each section, the playing position: a line from the lanes' top to
// their foot (not over the title, the legend or the time axis), moved to
// left + seconds x pixelsPerSecond in the roll's own units, every frame
// while playing and on every seek.
constexpr char page_script[] =
    "<script>\n"
    "(function () {\n"
    "  var players = Array.prototype.slice.call(document.querySelectorAll('.sound audio'));\n"
    "  document.querySelectorAll('.sound').forEach(function (section) {\n"
    "    var audio = section.querySelector('audio');\n"
    "    var svg = section.querySelector('.roll svg');\n"
    "    if (!audio || !svg) return;\n"
    "    var left = Number(section.dataset.left), pixelsPerSecond = Number(section.dataset.pixelsPerSecond);\n"
    "    var line = document.createElementNS('http://www.w3.org/2000/svg', 'line');\n"
    "    line.setAttribute('class', 'cursor');\n"
    "    line.setAttribute('y1', section.dataset.top);\n"
    "    line.setAttribute('y2', section.dataset.bottom);\n"
    "    line.setAttribute('stroke', '#000000');\n"
    "    line.setAttribute('stroke-width', 1.5);\n"
    "    line.setAttribute('pointer-events', 'none');\n"
    "    svg.appendChild(line);\n"
    "    function place() {\n"
    "      var x = left + audio.currentTime * pixelsPerSecond;\n"
    "      line.setAttribute('x1', x);\n"
    "      line.setAttribute('x2', x);\n"
    "    }\n"
    "    function follow() {\n"
    "      place();\n"
    "      if (!audio.paused) requestAnimationFrame(follow);\n"
    "    }\n"
    "    audio.addEventListener('play', function () {\n"
    "      players.forEach(function (other) { if (other !== audio) other.pause(); });\n"
    "      follow();\n"
    "    });\n"
    "    audio.addEventListener('seeked', place);\n"
    "    audio.addEventListener('timeupdate', place);\n"
    "    svg.addEventListener('click', function (event) {\n"
    "      var box = svg.getBoundingClientRect();\n"
    "      var x = (event.clientX - box.left) * svg.viewBox.baseVal.width / box.width;\n"
    "      var seconds = Math.max(0, (x - left) / pixelsPerSecond);\n"
    "      if (isFinite(audio.duration)) seconds = Math.min(seconds, audio.duration);\n"
    "      audio.currentTime = seconds;\n"
    "      place();\n"
    "    });\n"
    "    place();\n"
    "  });\n"
    "})();\n"
    "</script>\n";

}  // namespace

std::string page_write(const std::string& title, const std::string& heading, const std::vector<page_section>& sections)
{
    // Only an estimate to save reallocations; the string still grows if it falls short. Base64
    // turns 3 bytes into 4 characters, so 30000 bytes of Opus count as 40000, and 512 covers a
    // section's markup.
    std::size_t size = 4096 + sizeof page_script;
    for (const auto& s : sections)
        size += s.roll.svg.size() + s.opus.size() * 4 / 3 + 512;
    std::string page;
    page.reserve(size);
    std::string escaped = xml_escaped(title);
    // Large enough for any title: sizeof counts the terminator, and formatting only shortens the
    // head itself, as %s and the doubled percent sign give way.
    std::vector<char> text(sizeof page_head + escaped.size());
    std::snprintf(text.data(), text.size(), page_head, escaped.c_str());
    page += text.data();
    if (!heading.empty())
        page += "<h1>" + xml_escaped(heading) + "</h1>\n";
    for (const auto& s : sections) {
        char data[192];
        // The script sees data-pixels-per-second as dataset.pixelsPerSecond. With left 40 and 50
        // pixels a second, 3 seconds puts the line at 190. The scale has more decimals than the
        // rest because its rounding error is multiplied by the time.
        std::snprintf(data, sizeof data,
                      " data-left=\"%.4f\" data-pixels-per-second=\"%.6f\" data-top=\"%.2f\" data-bottom=\"%.2f\"",
                      s.roll.left, s.roll.pixels_per_second, s.roll.top, s.roll.bottom);
        page += "<div class=\"sound\"";
        if (!s.roll.svg.empty())
            page += data;
        page += ">\n";
        if (!s.heading.empty())
            page += "<h2>" + xml_escaped(s.heading) + "</h2>\n";
        // The roll alone decides: with an empty svg the section is just its heading, even if opus
        // holds bytes.
        if (!s.roll.svg.empty()) {
            page += "<audio controls preload=\"auto\" src=\"data:audio/ogg;codecs=opus;base64,";
            // Base64 has no quotes or angle brackets, so it can stand in the attribute unescaped.
            page += base64(s.opus.data(), s.opus.size());
            page += "\"></audio>\n<div class=\"roll\">\n";
            // Goes in as markup, not escaped text: the script needs a real svg element to add its
            // line to and to scale clicks by its viewBox.
            page += s.roll.svg;
            page += "</div>\n";
        }
        page += "</div>\n";
    }
    // Placed after the sections because it runs as soon as it is parsed and looks for their
    // elements at once.
    page += page_script;
    page += "</body>\n</html>\n";
    return page;
}

std::string page_write(const piano_roll& roll, const std::vector<std::uint8_t>& opus, const std::string& name)
{
    // With both headings empty no h1 or h2 is written, and name goes only into the page's title.
    return page_write(name, "", {page_section{"", roll, opus}});
}

}  // namespace sndrender
