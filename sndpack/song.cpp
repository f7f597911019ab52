/*
 * Frees a script from the inside out: each channel's notes first, then the list of channels that
 * points to them.
 */
#include "sndpack/song.h"

void song_free(list* song)
{
    if (song == nullptr)
        return;
    for (auto* channel = static_cast<channel_record*>(list_first(song)); channel != nullptr;
         channel = static_cast<channel_record*>(list_next(channel))) {
        if (channel->notes != nullptr)
            list_free(channel->notes);
    }
    list_free(song);
}
