#include "sndrender/page_write.h"

#include <cstdio>

#include "lib/text.h"

namespace sndrender {
namespace {

constexpr char page_head[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>%s</title>\n"
    "<style>\n"
    "body { font-family: sans-serif; margin: 16px; }\n"
    "audio { display: block; width: 100%%; max-width: 800px; margin-bottom: 8px; }\n"
    "#roll { overflow-x: auto; }\n"
    "#roll svg { display: block; cursor: pointer; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n";

// The playing position: a line moved to left + seconds x pixelsPerSecond
// in the roll's own units, every frame while playing and on every seek.
constexpr char page_script[] =
    "<script>\n"
    "(function () {\n"
    "  var left = %.4f, pixelsPerSecond = %.6f, height = %.0f;\n"
    "  var audio = document.getElementById('player');\n"
    "  var svg = document.querySelector('#roll svg');\n"
    "  var line = document.createElementNS('http://www.w3.org/2000/svg', 'line');\n"
    "  line.setAttribute('id', 'cursor');\n"
    "  line.setAttribute('y1', 0);\n"
    "  line.setAttribute('y2', height);\n"
    "  line.setAttribute('stroke', '#000000');\n"
    "  line.setAttribute('stroke-width', 1.5);\n"
    "  line.setAttribute('pointer-events', 'none');\n"
    "  svg.appendChild(line);\n"
    "  function place() {\n"
    "    var x = left + audio.currentTime * pixelsPerSecond;\n"
    "    line.setAttribute('x1', x);\n"
    "    line.setAttribute('x2', x);\n"
    "  }\n"
    "  function follow() {\n"
    "    place();\n"
    "    if (!audio.paused) requestAnimationFrame(follow);\n"
    "  }\n"
    "  audio.addEventListener('play', follow);\n"
    "  audio.addEventListener('seeked', place);\n"
    "  audio.addEventListener('timeupdate', place);\n"
    "  svg.addEventListener('click', function (event) {\n"
    "    var box = svg.getBoundingClientRect();\n"
    "    var x = (event.clientX - box.left) * svg.viewBox.baseVal.width / box.width;\n"
    "    var seconds = Math.max(0, (x - left) / pixelsPerSecond);\n"
    "    if (isFinite(audio.duration)) seconds = Math.min(seconds, audio.duration);\n"
    "    audio.currentTime = seconds;\n"
    "    place();\n"
    "  });\n"
    "  place();\n"
    "})();\n"
    "</script>\n";

}  // namespace

std::string page_write(const piano_roll& roll, const std::vector<std::uint8_t>& opus, const std::string& name)
{
    std::string title = xml_escaped(name);
    std::string page;
    page.reserve(roll.svg.size() + opus.size() * 4 / 3 + 4096);
    std::vector<char> text(sizeof page_head + title.size());
    std::snprintf(text.data(), text.size(), page_head, title.c_str());
    page += text.data();
    page += "<audio id=\"player\" controls preload=\"auto\" src=\"data:audio/ogg;codecs=opus;base64,";
    page += base64(opus.data(), opus.size());
    page += "\"></audio>\n<div id=\"roll\">\n";
    page += roll.svg;
    page += "</div>\n";
    char script[sizeof page_script + 64];
    std::snprintf(script, sizeof script, page_script, roll.left, roll.pixels_per_second, roll.height);
    page += script;
    page += "</body>\n</html>\n";
    return page;
}

}  // namespace sndrender
