/*
 * Builds a sound object in a buffer kept larger than its content, with size_ marking the end of
 * what is written. Notes go in between calls of channel_begin, and finish closes the last
 * channels, trims the buffer and only then fills in the header. object_checked looks at the uncut
 * starts, since the header words no longer show an overflow.
 */
#include "sound/object_write.h"

#include <algorithm>

#include "lib/bytes.h"
#include "lib/error.h"

namespace sound {

object_writer::object_writer(std::size_t records)
{
    image_.bytes.resize(header_bytes + note_bytes * records + end_mark_bytes * channel_count);
}

void object_writer::room(std::size_t bytes)
{
    // Doubling keeps regrowth rare; size_ + bytes covers a single request larger than that.
    image_.bytes.resize(std::max(2 * image_.bytes.size(), size_ + bytes));
}

void object_writer::end_mark_put()
{
    if (image_.bytes.size() - size_ < end_mark_bytes)
        room(end_mark_bytes);
    u16_write(image_.bytes.data() + size_, end_mark);
    size_ += end_mark_bytes;
}

void object_writer::channel_begin()
{
    assert(channel_ < channel_count);
    if (channel_ > 0)
        end_mark_put();
    image_.channel_start[static_cast<std::size_t>(channel_)] = static_cast<std::uint32_t>(size_);
    channel_++;
}

void object_writer::put(const note_image& stored)
{
    std::copy(stored.begin(), stored.end(), grow(note_bytes));
}

object_image object_writer::finish()
{
    // With no channel begun, the starts become 8, 10, 12 and 14 and the image is 16 bytes: the
    // header and four marks.
    while (channel_ < channel_count)
        channel_begin();
    end_mark_put();
    image_.bytes.resize(size_);
    for (int k = 1; k <= channel_count; k++)
        u16_write(image_.bytes.data() + offset_bytes * (k - 1), image_.channel_start[static_cast<std::size_t>(k - 1)]);
    return std::move(image_);
}

std::vector<std::uint8_t> object_checked(object_image image)
{
    // A header word holds 16 bits: no channel may start past byte 65535.
    for (int k = 1; k <= channel_count; k++)
        if (image.channel_start[static_cast<std::size_t>(k - 1)] > max_offset)
            fail("%s(): sound too long: channel %d would start past byte 65535\n", "main", k);
    return std::move(image.bytes);
}

}  // namespace sound
