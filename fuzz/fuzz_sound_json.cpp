// The studio's sounds from random JSON, as a page might send them.  A
// sound the studio takes is an object that reads whole and, made JSON
// again and taken again, gives the same bytes; anything else is refused,
// never read outside.
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_common.h"
#include "sndstudio/sound_json.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quiet_messages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    nlohmann::json sound = nlohmann::json::parse(data, data + size, nullptr, false);
    if (sound.is_discarded())
        return 0;
    bytes object;
    try {
        object = sndstudio::sound_object_of(sound);
    } catch (const sndstudio::refusal& r) {
        FUZZ_ASSERT(r.status == 400);
        return 0;
    }
    bytes again = sndstudio::sound_object_of(sndstudio::sound_json(sndunpack::object_read(object)));
    FUZZ_ASSERT(again == object);
    return 0;
}
