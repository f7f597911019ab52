// ScummVM's renders of the sounds the page plays, each kept until the
// sound changes: ScummVM takes a second or more to start, so a sound
// played again comes from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "sound/object_read.h"

namespace sndstudio {

class scummvm_renders {
public:
    using audio = std::shared_ptr<const std::vector<std::uint8_t>>;

    // The Ogg Opus of the sound whose object is packed as ScummVM plays
    // it (sndrender's -a scummvm, every channel).  Rendered once for those
    // bytes: a request for a sound being rendered waits for that render.
    // A render that fails is not kept; its run_error (ScummVM missing, or
    // what it said) reaches every request that waited for it.  The latest
    // sounds are kept, at most most_kept of them and most_bytes in all.
    audio opus_of(const std::vector<std::uint8_t>& packed, const sound::sound_object& object);

private:
    struct entry {
        std::vector<std::uint8_t> packed;
        std::shared_future<audio> opus;
        std::size_t bytes = 0;  // the Opus's, once rendered
    };
    static constexpr std::size_t most_kept = 8;
    static constexpr std::size_t most_bytes = 64u << 20;

    void trim();

    std::mutex mutex_;
    std::list<entry> kept_;  // the latest used first
};

}  // namespace sndstudio
