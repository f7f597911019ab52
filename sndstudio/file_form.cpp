#include "sndstudio/file_form.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

#include "lib/common.h"
#include "lib/error.h"
#include "lib/file_kind.h"
#include "lib/text.h"
#include "sndpack/compile.h"
#include "sndpack/script_check.h"
#include "sndstudio/sound_json.h"
#include "sound/object_read.h"

namespace sndstudio {
namespace {

std::vector<std::uint8_t> file_bytes(const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = file_load(path.c_str());
    if (!bytes)
        open_fail("input", path.c_str(), errno);
    return std::move(*bytes);
}

// Where the bytes are no text: the first control character other than
// tab, line feed, vertical tab, form feed and carriage return.
std::optional<std::size_t> not_text_at(std::span<const std::uint8_t> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); i++) {
        std::uint8_t b = bytes[i];
        if ((b < 0x20 && std::strchr("\t\n\v\f\r", b) == nullptr) || b == 0x7F)
            return i;
    }
    return std::nullopt;
}

// Whether some line of the text is neither blank nor a comment (a line
// that begins with '#').
bool has_words(std::span<const std::uint8_t> bytes)
{
    bool line_start = true, in_comment = false;
    for (std::uint8_t b : bytes) {
        if (b == '\n') {
            line_start = true;
            in_comment = false;
        } else if (line_start && b == '#') {
            line_start = false;
            in_comment = true;
        } else if (!in_comment && std::strchr(" \t\v\f\r", b) == nullptr) {
            return true;
        } else {
            line_start = false;
        }
    }
    return false;
}

// Whether some line of the text starts a channel, as the compiler reads it.
bool has_channel(std::span<const std::uint8_t> bytes)
{
    auto begins = [&bytes](std::size_t at, const char* word) {
        std::size_t n = std::strlen(word);
        if (bytes.size() - at < n)
            return false;
        for (std::size_t i = 0; i < n; i++)
            if ((bytes[at + i] | 0x20) != word[i])
                return false;
        return true;
    };
    for (std::size_t at = 0; at < bytes.size();) {
        if (begins(at, "tone") || begins(at, "noise"))
            return true;
        const void* feed = std::memchr(bytes.data() + at, '\n', bytes.size() - at);
        if (feed == nullptr)
            break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(feed) - bytes.data()) + 1;
    }
    return false;
}

}  // namespace

file_form file_form_check(const std::string& path, std::string& notices)
{
    const std::string shown = terminal_safe(path);
    const char* name = shown.c_str();
    std::vector<std::uint8_t> bytes = file_bytes(path);
    file_kind kind = file_kind_of(bytes);
    if (importable(kind))
        fail("%s(): %s is %s: sndimport turns it into a script, which sndstudio -i edits\n", "main", name,
             file_kind_name(kind));
    // What sndrender writes, which may also pass for an object.
    if (kind != file_kind::other)
        fail("%s(): %s is %s: sndstudio -i edits a script or a sound object\n", "main", name, file_kind_name(kind));
    std::string fault;
    sound::object_decode(bytes, fault);
    if (fault.empty())
        return file_form::object;
    if (std::optional<std::size_t> at = not_text_at(bytes))
        fail("%s(): %s is neither a sound object (%s) nor a script: byte %zu (0x%02X) is no text\n", "main", name,
             fault.c_str(), *at, bytes[*at]);
    try {
        fail_quietly quiet;
        sndpack::script_check check(&notices);
        sndpack::script_text_compile(bytes, &check);
        check.finish();
    } catch (const run_error& e) {
        fail("%s(): %s is neither a sound object nor a script sndpack compiles: %s\n", "main", name,
             said(e).c_str());
    }
    // The compiler passes over every line before the first channel: a text
    // with words and no channel line is no script, whatever it is.
    if (!has_channel(bytes) && has_words(bytes))
        fail("%s(): %s is neither a sound object nor a script: no line starts a tone or noise channel\n", "main",
             name);
    return file_form::script;
}

std::vector<std::uint8_t> file_object(const std::string& path, file_form form)
{
    fail_quietly quiet;
    std::vector<std::uint8_t> bytes = file_bytes(path);
    if (form == file_form::object)
        return bytes;
    std::string ignored;  // said once, at the start
    sndpack::script_check check(&ignored);
    return sndpack::script_text_compile(bytes, &check);
}

}  // namespace sndstudio
