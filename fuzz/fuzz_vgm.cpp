// Object bytes to VGM bytes, as written or as an interpreter plays them.
// Whatever the object, the VGM's offsets
// agree with its size and its sample count with the sound's length, or
// the sound is refused as too long for that count.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_common.h"
#include "lib/bytes.h"
#include "lib/error.h"
#include "sndrender/vgm_write.h"
#include "sound/object_read.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sound::sound_object object;
    try {
        object = sound::object_read({data, size});
    } catch (const run_error&) {
        return 0;
    }
    sndrender::vgm_options options;
    options.channels = size > 0 ? data[0] & 0xF : 0xF;
    options.zero = size > 1 && (data[1] & 1) ? sndrender::zero_count::as_1023 : sndrender::zero_count::as_stored;
    static const char* const players[] = {"2.440", "2.917", "3.002.149", "pc"};
    if (size > 1 && (data[1] >> 1) % 5 < 4)  // or as written
        options.shaping = *sndrender::player_of(players[(data[1] >> 1) % 5]);
    std::int64_t ticks = sndrender::sound_ticks(object);
    bytes vgm;
    try {
        vgm = sndrender::vgm_write(object, options);
    } catch (const run_error&) {
        FUZZ_ASSERT(ticks * 735 > 0xFFFFFFFF);  // refused only when too long for the sample count
        return 0;
    }

    FUZZ_ASSERT(vgm.size() >= 0x40 + 1 + 12);
    FUZZ_ASSERT(u32_read(&vgm[0x04]) + 4 == vgm.size());
    std::size_t gd3 = 0x14 + u32_read(&vgm[0x14]);
    FUZZ_ASSERT(gd3 + 12 <= vgm.size() && vgm[gd3 - 1] == 0x66);
    FUZZ_ASSERT(gd3 + 12 + u32_read(&vgm[gd3 + 8]) == vgm.size());
    FUZZ_ASSERT(u32_read(&vgm[0x18]) == ticks * 735);
    return 0;
}
