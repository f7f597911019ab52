// Game folders built for tests: resources of any kind in VOL files, their
// directories with gaps, version 2 or 3.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct built_resource {
    int kind;       // 0 logic, 1 picture, 2 view, 3 sound
    int number;     // its entry in its directory
    int vol;        // 0..15
    std::vector<std::uint8_t> data;
    bool compress;  // version 3: stored LZW-compressed
    bool picture;   // version 3: the header's picture bit
};

class game_builder {
public:
    // version 2, or 3 with files named prefix + "DIR", prefix + "VOL.n".
    explicit game_builder(int version, std::string prefix = "XY") : version_(version), prefix_(std::move(prefix)) {}

    game_builder& add(int kind, int number, int vol, std::vector<std::uint8_t> data, bool compress = false,
                      bool picture = false);
    // Bytes of filler before the next resource in vol (a gap no entry names).
    game_builder& pad(int vol, std::size_t bytes);
    // Lays out the VOL files (resources in the order added) and the
    // directories in folder; names in lower case where lower is set.
    void write(const std::filesystem::path& folder, bool lower = false) const;

private:
    int version_;
    std::string prefix_;
    std::vector<built_resource> resources_;
    struct step {
        bool pad;
        int vol;
        std::size_t value;  // pad bytes, or the resource's index
    };
    std::vector<step> steps_;
};

// A sound object of notes random notes in each tone channel and the noise
// channel, seeded.
std::vector<std::uint8_t> random_sound(unsigned seed, int notes);
