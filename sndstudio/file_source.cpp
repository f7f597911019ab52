/*
 * Serves one file as the studio's only sound, compiling or reading it again through file_object at
 * each list, read and save. A save runs as one turn under changes_: the present sound is read, the
 * caller's conditions are tried against it, the merged object is written in the file's form, and
 * the new ETag is taken. Deleting, rebuilding and running end in a refusal.
 */
#include "sndstudio/file_source.h"

#include <cstdio>
#include <filesystem>

#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndstudio/sound_now.h"
#include "sndunpack/script_write.h"
#include "sound/object_read.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace sndstudio {
namespace {

void file_only(int n)
{
    if (n != 0)
        throw refusal(404, "the file holds one sound, number 0");
}

// The file's sound as it is now: no bytes where the file cannot be read or
// its script does not compile.
sound_now file_sound(const std::string& path, file_form form)
{
    // taken is true even where the file cannot be read: the sound still counts as there, only
    // without bytes and with the reason in trouble.
    sound_now now{true, std::nullopt, ""};
    try {
        now.bytes = file_object(path, form);
    } catch (const run_error& e) {
        now.trouble = said(e);
    }
    return now;
}

}  // namespace

source_facts file_source::list(const std::function<void(int, const sndgame::resource&)>& each) const
{
    sndgame::resource file{};
    // Throws before each is called, so a broken script gives no list at all.
    file.data = file_object(config_.file, form_);
    each(0, file);
    source_facts facts;
    facts.fields = {{"file", fs::path(config_.file).filename().string()}};
    return facts;
}

std::vector<std::uint8_t> file_source::read(int n) const
{
    file_only(n);
    return file_object(config_.file, form_);
}

std::string file_source::write(int n, std::vector<std::uint8_t> packed, const conditions& met)
{
    file_only(n);
    std::lock_guard<std::mutex> turn(changes_);
    const char* path = config_.file.c_str();
    sound_now now = file_sound(config_.file, form_);
    // Judged on the sound read in this same turn and ahead of any writing, so a throw from met
    // leaves the file as it was.
    met(now.taken, now.etag());
    std::vector<std::uint8_t> object = now.kept(std::move(packed));
    change_make([&] {
        if (form_ == file_form::script) {
            std::string script = sndunpack::script_write(sound::object_read(object));
            output_save(path, script.data(), script.size());
        } else {
            output_save(path, object.data(), object.size());
        }
    });
    // A script is compiled again from what was just saved, so the tag is that of the bytes read()
    // will return, not of the object sent.
    std::string etag = etag_of(form_ == file_form::script ? file_object(config_.file, form_) : object);
    if (config_.verbose)
        std::printf("saved \"%s\" as %s\n", terminal_safe(config_.file).c_str(),
                    form_ == file_form::script ? "a script" : "a sound object");
    return etag;
}

void file_source::remove(int, const conditions&)
{
    throw refusal(400, "a file holds its one sound: there is nothing to delete");
}

json file_source::rebuild()
{
    throw refusal(400, "a file has no VOL files: there is nothing to rebuild");
}

bool file_source::run()
{
    throw refusal(400, "a file has no game to run: sndstudio -g FOLDER runs one");
}

}  // namespace sndstudio
