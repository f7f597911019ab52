/*
 * Builds a game in memory and writes it out in one go. add and pad only record steps, and write
 * replays them in order, growing one string for each volume and noting where each resource starts
 * in the directory of its kind. Since write is const and starts from empty buffers, one builder
 * can write several folders. random_sound stands apart and makes data that can be passed to add.
 */
#include "tests/support/game_builder.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "tests/support/files.h"
#include "tests/support/lzw_encode.h"

game_builder& game_builder::add(int kind, int number, int vol, std::vector<std::uint8_t> data, bool compress,
                                bool picture)
{
    resources_.push_back({kind, number, vol, std::move(data), compress, picture});
    // The step keeps an index, not a pointer, because resources_ may move its elements as it
    // grows.
    steps_.push_back({false, vol, resources_.size() - 1});
    return *this;
}

game_builder& game_builder::pad(int vol, std::size_t bytes)
{
    steps_.push_back({true, vol, bytes});
    return *this;
}

void game_builder::write(const std::filesystem::path& folder, bool lower) const
{
    auto name = [lower](std::string n) {
        if (lower)
            std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
        return n;
    };
    std::map<int, std::string> vols;
    std::vector<std::vector<std::uint8_t>> directories(4);
    auto entry = [&directories](int kind, int number, int vol, std::size_t offset) {
        auto& d = directories[static_cast<std::size_t>(kind)];
        // The directory reaches just as far as its highest number. Entries skipped on the way stay
        // FF FF FF, and adding a number again overwrites its entry.
        if (d.size() < static_cast<std::size_t>(number + 1) * 3)
            d.resize(static_cast<std::size_t>(number + 1) * 3, 0xFF);
        // The volume takes the top 4 bits and the offset the low 20, so an offset must stay below
        // 0x100000. Volume 2 at offset 0x12345 becomes 21 23 45.
        std::uint32_t value = static_cast<std::uint32_t>(vol) << 20 | static_cast<std::uint32_t>(offset);
        d[static_cast<std::size_t>(number) * 3] = static_cast<std::uint8_t>(value >> 16);
        d[static_cast<std::size_t>(number) * 3 + 1] = static_cast<std::uint8_t>(value >> 8);
        d[static_cast<std::size_t>(number) * 3 + 2] = static_cast<std::uint8_t>(value);
    };
    for (const step& s : steps_) {
        // The lookup creates the volume, so one that holds nothing but padding still gets a file.
        std::string& vol = vols[s.vol];
        if (s.pad) {
            vol.append(s.value, '\xAA');
            continue;
        }
        const built_resource& r = resources_[s.value];
        // The offset is taken before the header is appended, so the entry points at the header's
        // first byte.
        entry(r.kind, r.number, r.vol, vol.size());
        std::vector<std::uint8_t> stored = r.compress ? lzw_compress(r.data) : r.data;
        vol += '\x12';
        vol += '\x34';
        if (version_ == 2) {
            vol += static_cast<char>(r.vol);
        } else {
            // Version 3 has a 7-byte header, with the unpacked size before the stored one; version
            // 2 has 5 bytes and the stored size alone.
            vol += static_cast<char>(r.vol | (r.picture ? 0x80 : 0));
            vol += static_cast<char>(r.data.size() & 0xFF);
            vol += static_cast<char>(r.data.size() >> 8);
        }
        vol += static_cast<char>(stored.size() & 0xFF);
        vol += static_cast<char>(stored.size() >> 8);
        vol.append(stored.begin(), stored.end());
    }
    std::string prefix = version_ == 2 ? "" : prefix_;
    for (const auto& [number, bytes] : vols)
        file_write(folder / name(prefix + "VOL." + std::to_string(number)), bytes);
    if (version_ == 2) {
        const char* names[] = {"LOGDIR", "PICDIR", "VIEWDIR", "SNDDIR"};
        for (int k = 0; k < 4; k++)
            file_write(folder / name(names[k]), std::string(directories[k].begin(), directories[k].end()));
        return;
    }
    // Version 3 joins the four directories behind four 16-bit offsets, low byte first. The first
    // is 8; with two entries (6 bytes) in that directory, the second is 14.
    std::string dir(8, '\0');
    for (int k = 0; k < 4; k++) {
        std::size_t at = dir.size();
        dir[static_cast<std::size_t>(2 * k)] = static_cast<char>(at & 0xFF);
        dir[static_cast<std::size_t>(2 * k + 1)] = static_cast<char>(at >> 8);
        dir.append(directories[k].begin(), directories[k].end());
    }
    file_write(folder / name(prefix_ + "DIR"), dir);
}

std::vector<std::uint8_t> random_sound(unsigned seed, int notes)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> object(8);
    std::size_t at = 8;
    for (int k = 0; k < 4; k++) {
        object[static_cast<std::size_t>(2 * k)] = static_cast<std::uint8_t>(at);
        object[static_cast<std::size_t>(2 * k + 1)] = static_cast<std::uint8_t>(at >> 8);
        for (int i = 0; i < notes; i++) {
            // Each value has its own declarator, which fixes the order of the draws and so the
            // bytes a seed gives.
            unsigned duration = 1 + random() % 120, count = random() % 1024, attenuation = random() % 16;
            std::uint8_t command = static_cast<std::uint8_t>(0x80 | k << 5);
            object.push_back(static_cast<std::uint8_t>(duration));
            object.push_back(static_cast<std::uint8_t>(duration >> 8));
            if (k == 3) {
                object.push_back(0);
                object.push_back(static_cast<std::uint8_t>(0xE0 | (random() % 8)));
            } else {
                // The 10-bit count is split: 0x3A5 gives 0x3A here and 5 in the low bits of the
                // next byte.
                object.push_back(static_cast<std::uint8_t>(count >> 4));
                object.push_back(static_cast<std::uint8_t>(command | (count & 0x0F)));
            }
            object.push_back(static_cast<std::uint8_t>(command | 0x10 | attenuation));
        }
        // Durations stay within 1 to 120, so no note can start with this end mark.
        object.push_back(0xFF);
        object.push_back(0xFF);
        at = object.size();
    }
    return object;
}
