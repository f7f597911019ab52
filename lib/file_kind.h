// What a file is, told by its first bytes rather than its name: the
// other formats a user may hand a tool that takes sounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>

enum class file_kind { midi, vgm, vgm_gzipped, wav, ogg, other };

// MIDI ("MThd"), VGM ("Vgm "), gzip data whose first bytes expand to
// "Vgm ", a WAV ("RIFF" and "WAVE") or an Ogg stream ("OggS"); anything
// else is other.  Expands at most the first block.
file_kind file_kind_of(std::span<const std::uint8_t> bytes);

// "a MIDI file", "a VGM file", "a gzipped VGM file", "a WAV file", "an Ogg
// file"; "" for other.
const char* file_kind_name(file_kind kind);

// The path as the shell takes it back: as it is when it holds only
// letters, digits and "._-/+,:@%", else in single quotes.
std::string shell_word(const std::string& path);

// Whether sndimport takes it: MIDI and VGM.
constexpr bool importable(file_kind kind)
{
    return kind == file_kind::midi || kind == file_kind::vgm || kind == file_kind::vgm_gzipped;
}

// Where path is a MIDI or VGM file: "PATH is a MIDI file: sndimport -i PATH
// -o STEM.aso makes it a sound", for a tool that takes only sounds; else "".
std::string import_hint(const std::string& path, std::span<const std::uint8_t> bytes);
