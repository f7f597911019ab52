// Where a game's interpreter is named: the versions games shipped with,
// each one the players take, and the version a WinAGI game file names, in
// its text form and its binary form.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "sndgame/game.h"
#include "sndrender/interpreters.h"
#include "sndrender/player.h"

namespace {

using namespace std::string_literals;

// The list of versions, the lookup of players and the default versions are checked against each
// other, so a version added to the list must also be one player_of() knows.
TEST(Interpreters, EveryVersionGamesShippedWithIsOneThePlayersTake)
{
    for (std::string_view v : sndrender::interpreter_versions) {
        SCOPED_TRACE(std::string(v));
        std::optional<sndrender::player> p = sndrender::player_of(std::string(v));
        // An assertion, since p is dereferenced below: a version without a player ends the test
        // here, and those after it are not tried.
        ASSERT_TRUE(p);
        EXPECT_EQ(p->kind, sndrender::player_kind::pcjr);
        // The player must carry the very version asked for, not that of a near relative it might
        // stand in for.
        EXPECT_EQ(p->name, v);
    }
    for (int version : {2, 3}) {
        std::string_view fallback = sndrender::scummvm_default_version(version);
        EXPECT_NE(std::find(sndrender::interpreter_versions.begin(), sndrender::interpreter_versions.end(), fallback),
                  sndrender::interpreter_versions.end())
            << fallback;
        // The default must belong to the major version asked for: for 2 it has to start with '0' +
        // 2, the character '2'.
        EXPECT_EQ(fallback[0], '0' + version);
    }
}

// Both forms go through the same call, which is given only the bytes, so the form has to be told
// from the contents.
TEST(Interpreters, AWinagiGameFileNamesItsInterpreterInEitherForm)
{
    // Sixteen characters with the padding; it ends the four binary cases and is in none of the
    // text ones.
    const std::string id = "WINAGI v1.2     ";
    // Label, contents, expected version. The s suffix keeps the zero bytes inside a literal, which
    // a plain C string would end at. Literals are split after \x00 where a digit follows, because
    // a hex escape takes in every hex digit after it. Among the digits and points, 12.936, 2.9361
    // and 2.936.1 each contain 2.936 but must not count as it; only 2.089 stands by itself as a
    // version.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"text form", "[General]\r\nGameID = \"KQ1\"\r\nInterpreter = \"2.936\"\r\n", "2.936"},
        {"unquoted, no spaces, the key in lower case", "[general]\ninterpreter=3.002.149\n", "3.002.149"},
        {"other keys before, one of them a version", "[General]\nLastEdit = \"2.917\"\nDescription=a b\n"
                                                     "  Interpreter  =  2.440  \n",
         "2.440"},
        {"[General]'s key over another section's", "[Palette]\nInterpreter = 2.089\n[ General ]\nInterpreter = 2.411\n",
         "2.411"},
        {"another section's where [General] has none", "[General]\nGameID=X\n[Build]\nInterpreter=\"2.272\"", "2.272"},
        {"after a byte order mark, no newline at the end", "\xEF\xBB\xBF[General]\nInterpreter=2.425", "2.425"},
        {"a version that is not one", "[General]\nInterpreter = \"4.000\"\n", ""},
        {"pc is no version", "[General]\nInterpreter = pc\n", ""},
        {"a key that is not a version, a version elsewhere", "[General]\nInterpreter = \"none\"\nLastEdit = 2.917\n",
         ""},
        {"the text form without the key", "[General]\nGameID = \"2.917\"\n", ""},
        {"binary form amid other bytes", "\x05\x00\x01KQ1\x00\x10"s + "2.936" + "\x00\x03\xFF"s + id, "2.936"},
        {"binary form, a version 3 interpreter", "\x02\x00Quest\x00"s + "3.002.086\x00"s + id, "3.002.086"},
        {"binary form, digits and points about a version", "12.936\x00" "2.9361\x00" "2.936.1\x00" "v1.2.917\x00"
                                                           "4.000\x00" "2.93\x00" "2.089"s + id,
         "2.089"},
        {"binary form without a version", "\x00\x01\x02"s + id, ""},
        {"nothing", "", ""},
    };
    for (const auto& [label, text, version] : cases) {
        SCOPED_TRACE(label);
        // Copied by iterators, so the whole length is passed on, zero bytes included.
        EXPECT_EQ(sndgame::wag_interpreter_find(std::vector<std::uint8_t>(text.begin(), text.end())), version);
    }
}

}  // namespace
