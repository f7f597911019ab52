/*
 * Picks the sound source at run time behind its base class; form goes unused when a game is named.
 */
#include "sndstudio/sound_source.h"

#include "sndstudio/file_source.h"
#include "sndstudio/game_source.h"

namespace sndstudio {

std::unique_ptr<sound_source> source_open(const studio_config& config, file_form form)
{
    if (!config.game.empty())
        return std::make_unique<game_source>(config);
    return std::make_unique<file_source>(config, form);
}

}  // namespace sndstudio
