// The reader's song structure; its messages and bytes are covered by the
// golden script fixtures run through the built compiler.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/error.h"
#include "sndpack/script_read.h"

namespace {

// The song is null when the script has no channel line; out is what the reader printed while
// reading.
struct read_result {
    song_ptr song;
    std::string out;
};

read_result read(std::string text)
{
    std::FILE* scr = ::fmemopen(text.data(), text.size(), "r");
    testing::internal::CaptureStdout();
    read_result r;
    try {
        r.song = sndpack::script_read(scr);
    } catch (...) {
        // The capture has to end before the exception leaves, or the next one could not start. The
        // text is dropped here, so a test of an error goes by the exception's own message.
        testing::internal::GetCapturedStdout();
        std::fclose(scr);
        throw;
    }
    r.out = testing::internal::GetCapturedStdout();
    std::fclose(scr);
    return r;
}

// A channel without notes has a null list and gives an empty vector. The pointers lead into the
// song's lists, so the read_result must outlive them.
std::vector<const sound::note*> notes_of(const channel_record* channel)
{
    std::vector<const sound::note*> notes;
    if (channel->notes != nullptr)
        for (auto* n = static_cast<const sound::note*>(list_first(channel->notes)); n != nullptr;
             n = static_cast<const sound::note*>(list_next(n)))
            notes.push_back(n);
    return notes;
}

TEST(ScriptRead, NoChannelLinesGiveNoSong)
{
    // The note line comes before any channel line, so it has no channel to go to and makes none.
    EXPECT_EQ(read("# nothing\n1, 2, 3\n").song, nullptr);
    EXPECT_EQ(read("").song, nullptr);
}

TEST(ScriptRead, CarriedTypesStoreEveryToneNoteAsCounts)
{
    read_result r = read("tone\na, 100, 1, 10\n200, 2, 20\n300, 3, 30\nf, 440, 4, 40\n220, 5, 50\n");
    ASSERT_EQ(list_count(r.song.get()), 1);
    auto* channel = static_cast<const channel_record*>(list_first(r.song.get()));
    EXPECT_EQ(channel->kind, channel_tone);
    // The reader leaves the number at -1; object_write gives out the numbers later.
    EXPECT_EQ(channel->number, -1);
    std::vector<const sound::note*> notes = notes_of(channel);
    ASSERT_EQ(notes.size(), 5u);
    // The second and third notes carry on as counts, the last as hertz: 111860 / 440 = 254.2 is
    // stored as 254, and 111860 / 220 = 508.5, just under the half, as 508.
    const int values[] = {100, 200, 300, 254, 508};
    for (int i = 0; i < 5; i++) {
        EXPECT_FALSE(notes[i]->white);
        EXPECT_EQ(notes[i]->value, values[i]);
        EXPECT_EQ(notes[i]->attenuation, i + 1);
        EXPECT_EQ(notes[i]->duration, 10 * (i + 1));
    }
    EXPECT_EQ(r.out, "");
}

// The object keeps a field's low bits: 16 of a duration, and of a count
// or attenuation the bits its register bytes hold.
TEST(ScriptRead, FieldsPastTheirRangeKeepTheirLowBits)
{
    read_result r = read("tone\na, 1024, 31, 131070\n70000, 256, 65537\n");
    auto* channel = static_cast<const channel_record*>(list_first(r.song.get()));
    std::vector<const sound::note*> notes = notes_of(channel);
    ASSERT_EQ(notes.size(), 2u);
    // 131070 is 0x1FFFE and keeps 0xFFFE. Count 1024 and attenuation 31 are stored whole, though
    // the register bytes hold less, because the cut to register bits comes only with packing.
    EXPECT_EQ(*notes[0], (sound::note{0xFFFE, 1024, 31, false}));
    // 70000 - 65536 = 4464 for the count, 256 leaves 0 in an 8-bit attenuation, and 65537 leaves a
    // duration of 1.
    EXPECT_EQ(*notes[1], (sound::note{1, 70000 & 0xFFFF, 0, false}));
}

TEST(ScriptRead, ChannelsInScriptOrderWithAndWithoutNotes)
{
    // The last line shows that capitals are accepted in a channel line. The tone before it has no
    // notes and must still keep its place in the list, with null for its notes.
    read_result r = read("noise\np, 1, 0, 1\nw, 2, 300, 2\ntone\nNOISE\n");
    ASSERT_EQ(list_count(r.song.get()), 3);
    auto* noise = static_cast<const channel_record*>(list_at(r.song.get(), 0));
    EXPECT_EQ(noise->kind, channel_noise);
    std::vector<const sound::note*> notes = notes_of(noise);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_FALSE(notes[0]->white);  // p
    EXPECT_TRUE(notes[1]->white);   // w
    // 300 - 256 = 44 is what the attenuation's 8 bits keep.
    EXPECT_EQ(notes[1]->attenuation, 300 & 0xFF);
    EXPECT_EQ(static_cast<const channel_record*>(list_at(r.song.get(), 1))->notes, nullptr);
    EXPECT_EQ(static_cast<const channel_record*>(list_at(r.song.get(), 2))->kind, channel_noise);
}

TEST(ScriptRead, ErrorsAreThrownWithTheirPrintedMessage)
{
    try {
        read("tone\n\nq, 1, 2, 3\n");
        FAIL() << "no error";
    } catch (const run_error& e) {
        EXPECT_STREQ(e.what(), "script_read(): invalid note type 'q' @ 3\n");
    }
}

TEST(ScriptRead, AFailedReadIsAnErrorNotTheEndOfTheScript)
{
    std::FILE* folder = std::fopen(".", "r");  // opens, but every read fails
    ASSERT_NE(folder, nullptr);
    testing::internal::CaptureStdout();
    // Calls the reader directly, since the helper takes text and drops the printed message when
    // something is thrown. A read error and the end of the file both stop the input, and only the
    // error may throw.
    EXPECT_THROW(sndpack::script_read(folder), run_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "script_read(): unable to read input\n");
    std::fclose(folder);
}

// The call runs in a child process, so its abort doesn't end the test program; the text is matched
// against what the child writes to standard error.
TEST(ScriptReadDeathTest, ContractAssertion) { EXPECT_DEATH(sndpack::script_read(nullptr), "scr != NULL"); }

}  // namespace
