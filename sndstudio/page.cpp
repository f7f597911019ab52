#include "sndstudio/page.h"

namespace sndstudio {
namespace web_embedded {

// Every file of sndstudio/web, index.html first, in the source that
// web_embed.cmake makes of them at build time.
extern const std::span<const web_file> files;

}  // namespace web_embedded

std::span<const web_file> web_files() { return web_embedded::files; }

}  // namespace sndstudio
