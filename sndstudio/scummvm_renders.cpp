/*
 * Renders a sound to Opus once for as long as its entry is kept, and shares the result between
 * requests. opus_of matches sounds by their packed bytes: it finds an entry and waits on its
 * future, or adds one and renders. The mutex guards the list alone and is held neither while
 * rendering nor while waiting.
 */
#include "sndstudio/scummvm_renders.h"

#include <utility>

#include "sndrender/outputs.h"
#include "sndrender/player.h"
#include "sndrender/render.h"

namespace sndstudio {

scummvm_renders::audio scummvm_renders::opus_of(const std::vector<std::uint8_t>& packed,
                                                const sound::sound_object& object)
{
    std::promise<audio> made;
    std::shared_future<audio> waited;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (it->packed == packed) {
                kept_.splice(kept_.begin(), kept_, it);
                waited = it->opus;
                break;
            }
        }
        // Added under the same lock as the search, so two requests for one sound cannot both start
        // a render.
        if (!waited.valid())
            kept_.push_front({packed, made.get_future().share(), 0});
    }
    if (waited.valid())
        return waited.get();

    const sndrender::render_request request{sndrender::output_kind::opus, sndrender::opus_default_rate, 0xF,
                                            sndrender::scummvm_player(), "sound"};
    audio opus;
    try {
        opus = std::make_shared<const std::vector<std::uint8_t>>(sndrender::render_bytes(request, object));
    } catch (...) {
        made.set_exception(std::current_exception());
        std::lock_guard<std::mutex> hold(mutex_);
        kept_.remove_if([&packed](const entry& e) { return e.packed == packed; });
        throw;
    }
    made.set_value(opus);
    std::lock_guard<std::mutex> hold(mutex_);
    // Looked up afresh, as the list was unlocked meanwhile; a size above 0 lets trim drop the
    // entry.
    for (entry& e : kept_)
        if (e.packed == packed)
            e.bytes = opus->size() + packed.size();
    trim();
    return opus;
}

void scummvm_renders::trim()
{
    // Counted from the latest used: of nine finished entries the ninth goes, while the first stays
    // however large.
    std::size_t bytes = 0, count = 0;
    for (auto it = kept_.begin(); it != kept_.end();) {
        bytes += it->bytes;
        ++count;
        // Renders still under way (no bytes yet) are kept: requests wait on them.
        if (it->bytes != 0 && count > 1 && (count > most_kept || bytes > most_bytes)) {
            bytes -= it->bytes;
            --count;
            it = kept_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace sndstudio
