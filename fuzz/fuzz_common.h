// What the fuzz targets share: compiling and decompiling in memory, the
// way the tools' runs do it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using bytes = std::vector<std::uint8_t>;

// Sends the tools' messages to /dev/null for the whole fuzzing run.
void quiet_messages();

// The script compiled as sndpack compiles it, or nothing for a script that
// sndpack refuses (its error is caught as the run catches it).
std::optional<bytes> compile(std::string script);

// The object decompiled as sndunpack decompiles it, or nothing for an
// object that sndunpack refuses.
std::optional<std::string> decompile(const bytes& object);

// Stops the fuzzer with a finding when a property does not hold.
#define FUZZ_ASSERT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
