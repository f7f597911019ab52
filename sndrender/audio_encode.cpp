/*
 * Streams 16-bit mono samples through libsndfile into a byte vector in memory. The constructor
 * opens the library over callbacks that share one encoder_state, write feeds samples while hashing
 * them, and finish closes the handle before it takes the vector. For Ogg the hash then replaces
 * the serial number. Once finish has run the handle is gone, so no further write may follow.
 */
#include "sndrender/audio_encode.h"

#include <algorithm>
#include <cstring>

#include <sndfile.h>

#include "lib/error.h"
#include "lib/ogg_pages.h"

namespace sndrender {

// Kept on the heap behind a unique_ptr, because libsndfile holds its address as the callbacks'
// user data until the file is closed.
struct encoder_state {
    std::vector<std::uint8_t> bytes;
    sf_count_t at = 0;  // where libsndfile writes next
    // Null again once finish takes it over, which tells the destructor there is nothing left to
    // close.
    SNDFILE* file = nullptr;
    bool ogg = false;
    std::uint32_t hash = 2166136261u;  // FNV-1a of the samples, for the Ogg serial number
};

namespace {

using state = encoder_state;

// The file in memory, for libsndfile: it writes, seeks back, writes again.
sf_count_t length_of(void* user) { return static_cast<sf_count_t>(static_cast<state*>(user)->bytes.size()); }

sf_count_t seek_to(sf_count_t offset, int whence, void* user)
{
    auto* s = static_cast<state*>(user);
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : static_cast<sf_count_t>(s->bytes.size());
    // A position before the start becomes 0, but one past the end is kept; a later write there
    // fills the gap with zeros through resize.
    s->at = std::max<sf_count_t>(0, base + offset);
    return s->at;
}

sf_count_t read_from(void* out, sf_count_t count, void* user)
{
    auto* s = static_cast<state*>(user);
    sf_count_t size = static_cast<sf_count_t>(s->bytes.size());
    // With 100 bytes held and at 90, a request for 20 yields 10; at or past the end it yields 0.
    sf_count_t n = std::clamp<sf_count_t>(size - s->at, 0, count);
    std::memcpy(out, s->bytes.data() + s->at, static_cast<std::size_t>(n));
    s->at += n;
    return n;
}

sf_count_t write_to(const void* data, sf_count_t count, void* user)
{
    auto* s = static_cast<state*>(user);
    auto end = static_cast<std::size_t>(s->at + count);
    // The vector only grows. Rewriting 8 bytes at position 4 of 100 replaces them in place and
    // leaves the size at 100.
    if (end > s->bytes.size())
        s->bytes.resize(end);
    std::memcpy(s->bytes.data() + s->at, data, static_cast<std::size_t>(count));
    s->at += count;
    return count;
}

sf_count_t tell_of(void* user) { return static_cast<state*>(user)->at; }

SF_VIRTUAL_IO memory_io = {length_of, seek_to, read_from, write_to, tell_of};

[[noreturn]] void encode_fail(SNDFILE* file)
{
    fail("%s(): unable to encode: %s\n", "main", sf_strerror(file));
}

void command(SNDFILE* file, int what, double value)
{
    if (sf_command(file, what, &value, sizeof value) != SF_TRUE)
        encode_fail(file);
}

}  // namespace

audio_encoder::audio_encoder(audio_codec codec, int rate) : state_(std::make_unique<encoder_state>())
{
    // Indexed by the value of audio_codec, so the rows must keep the enum's order.
    static constexpr int formats[] = {
        SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
        SF_FORMAT_OGG | SF_FORMAT_VORBIS,
        SF_FORMAT_OGG | SF_FORMAT_OPUS,
        SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
    };
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = formats[static_cast<int>(codec)];
    state_->ogg = codec == audio_codec::vorbis || codec == audio_codec::opus;
    state_->file = sf_open_virtual(&memory_io, SFM_WRITE, &info, state_.get());
    if (state_->file == nullptr)
        encode_fail(nullptr);
    // Settings for square waves and noise: FLAC at its smallest; the lossy
    // ones where the harmonics of the tones stay clean (bench/README.md).
    switch (codec) {
    case audio_codec::flac: command(state_->file, SFC_SET_COMPRESSION_LEVEL, 1.0); break;
    case audio_codec::vorbis: command(state_->file, SFC_SET_COMPRESSION_LEVEL, 0.6); break;
    case audio_codec::opus: command(state_->file, SFC_SET_COMPRESSION_LEVEL, 0.85); break;
    case audio_codec::mp3: {
        // libsndfile 1.2 answers this one with SF_FALSE whatever it did: ask it back
        int mode = SF_BITRATE_MODE_VARIABLE;
        sf_command(state_->file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
        if (sf_command(state_->file, SFC_GET_BITRATE_MODE, nullptr, 0) != mode)
            encode_fail(state_->file);
        command(state_->file, SFC_SET_COMPRESSION_LEVEL, 0.3);
        break;
    }
    }
}

audio_encoder::~audio_encoder()
{
    if (state_ && state_->file != nullptr)
        sf_close(state_->file);
}

void audio_encoder::write(const std::int16_t* samples, std::size_t count)
{
    // Low byte first, whatever the host's byte order: -2 is 0xFFFE and goes in as 0xFE, then 0xFF.
    // The hash carries over between calls, so splitting the samples differently does not change
    // it.
    for (std::size_t i = 0; i < count; i++) {
        auto s = static_cast<std::uint16_t>(samples[i]);
        state_->hash = (state_->hash ^ (s & 0xFF)) * 16777619u;
        state_->hash = (state_->hash ^ (s >> 8)) * 16777619u;
    }
    if (sf_write_short(state_->file, samples, static_cast<sf_count_t>(count)) != static_cast<sf_count_t>(count))
        encode_fail(state_->file);
}

std::vector<std::uint8_t> audio_encoder::finish()
{
    SNDFILE* file = state_->file;
    // Cleared before closing, so that a throw below does not make the destructor close the handle
    // a second time.
    state_->file = nullptr;
    if (sf_close(file) != 0)
        fail("%s(): unable to encode: %s\n", "main", "the file would not close");
    // Taken only after sf_close, which still sends its last bytes through write_to.
    std::vector<std::uint8_t> bytes = std::move(state_->bytes);
    // libsndfile draws an Ogg stream's serial number at random
    if (state_->ogg && !ogg_serial_set(bytes, state_->hash))
        fail("%s(): unable to encode: %s\n", "main", "the Ogg stream is not whole pages");
    return bytes;
}

}  // namespace sndrender
