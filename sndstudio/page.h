// The studio's page: HTML, CSS and JavaScript in one, built into the binary.
#pragma once

namespace sndstudio {

const char* page_html();

}  // namespace sndstudio
