#include "sndstudio/page.h"

namespace sndstudio {

const char* page_html() { return "<!DOCTYPE html><title>studio</title>"; }

}  // namespace sndstudio
