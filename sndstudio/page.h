// The studio's page: its files, built into the binary.
#pragma once

#include <span>
#include <string_view>

namespace sndstudio {

struct web_file {
    std::string_view name;   // "index.html", "studio.css", "roll.js": served at "/" + name
    std::string_view bytes;
    std::string_view type;   // the Content-Type it is served with: "text/html; charset=utf-8"
};

// Every file of the page; "index.html" is also what "/" serves.
std::span<const web_file> web_files();

}  // namespace sndstudio
