// Compressed audio files, made with libsndfile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace sndrender {

enum class audio_codec { flac, vorbis, opus, mp3 };

struct encoder_state;  // the file as libsndfile makes it

// An encoder of 16-bit mono samples at rate Hz into a whole file in
// memory: FLAC, Ogg Vorbis, Ogg Opus or MP3, with settings chosen for chip
// music.  The same samples give the same bytes: an Ogg stream's serial
// number is derived from them.  The rate must be one the codec takes
// (the caller's check).  A failure of the library prints "main(): unable
// to encode: <libsndfile's text>" and throws run_error.
class audio_encoder {
public:
    audio_encoder(audio_codec codec, int rate);
    ~audio_encoder();
    audio_encoder(const audio_encoder&) = delete;
    audio_encoder& operator=(const audio_encoder&) = delete;

    void write(const std::int16_t* samples, std::size_t count);
    // The file's bytes; the encoder is done.
    std::vector<std::uint8_t> finish();

private:
    std::unique_ptr<encoder_state> state_;
};

}  // namespace sndrender
