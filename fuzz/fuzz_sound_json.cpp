// The studio's sounds from random JSON, as a page might send them.  A
// sound the studio takes is an object that reads whole, each note with the
// fields given, and, made JSON again and taken again, gives the same bytes,
// its raw bytes among them; sent back so, the object is kept as it is.
// Anything else is refused, never read outside.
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
    nlohmann::json read = sndstudio::sound_json(object);
    for (std::size_t k = 0; k < read["channels"].size(); k++) {
        const nlohmann::json& notes = read["channels"][k];
        FUZZ_ASSERT(notes.size() == sound["channels"][k].size());
        for (std::size_t i = 0; i < notes.size(); i++)
            for (const auto& [key, value] : notes[i].items())
                FUZZ_ASSERT(key == "raw" || sound["channels"][k][i][key] == value);
    }
    bytes again = sndstudio::sound_object_of(read);
    FUZZ_ASSERT(again == object);
    FUZZ_ASSERT(sndstudio::layout_kept(again, object) == object);
    return 0;
}
