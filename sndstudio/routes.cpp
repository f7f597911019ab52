#include "sndstudio/routes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "format/game_format.h"
#include "format/sound_format.h"
#include "lib/error.h"
#include "lib/output_file.h"
#include "lib/text.h"
#include "sndgame/game.h"
#include "sndgame/game_lock.h"
#include "sndgame/sounds.h"
#include "sndimport/census.h"
#include "sndimport/import.h"
#include "sndrender/colours.h"
#include "sndrender/interpreters.h"
#include "sndrender/pcm_tracks.h"
#include "sndrender/render.h"
#include "sndrender/scummvm_play.h"
#include "sndrender/shape.h"
#include "sndrender/vgm_write.h"
#include "sndstudio/connections.h"
#include "sndstudio/guards.h"
#include "sndstudio/page.h"
#include "sndstudio/render_answers.h"
#include "sndstudio/sound_json.h"
#include "sndunpack/script_write.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace sndstudio {
namespace {

constexpr std::int64_t render_minutes_most = 60;
constexpr std::size_t ticks_digits_most = 18;  // digits: any count of ticks fits 64 bits
constexpr const char* damage_hint_page = "; clear a damaged sound entry to save";

using handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A handler whose refusals and tools' errors become answers; the tools
// print nothing of them.
handler guarded(handler body)
{
    return [body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
        fail_quietly quiet;
        try {
            if (req.body.size() > max_body_bytes)  // chunked, and within what the connection reads
                throw refusal(413, body_past_limit);
            body(req, res);
        } catch (const refusal& r) {
            reply_error(res, r.status, r.what());
        } catch (const sndrender::render_cancelled&) {
            reply_error(res, client_gone_status, "the client closed its connection");
        } catch (const run_error& e) {
            reply_error(res, 400, said(e));
        } catch (const std::bad_alloc&) {
            reply_error(res, 500, "out of memory");
        }
    };
}

int number_of(const httplib::Request& req)
{
    std::string text = req.matches[1];
    int n = text.size() <= 3 ? std::stoi(text) : game::max_resources;
    if (n >= game::max_resources)
        throw refusal(400, "sounds are numbered 0 to 255");
    return n;
}

json body_json(const httplib::Request& req)
{
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded())
        throw refusal(400, "the body is not JSON");
    return body;
}

// Sound n of the game or the file as it is now.
struct sound_now {
    bool taken = false;                              // its entry is not empty
    std::optional<std::vector<std::uint8_t>> bytes;  // as stored, where they read
    std::string trouble;  // why GET serves none of it ("no sound 3 in the game"), or empty

    std::string etag() const { return bytes ? etag_of(*bytes) : ""; }
    // The packed sound, or the stored bytes where it is the one GET gives now.
    std::vector<std::uint8_t> kept(std::vector<std::uint8_t> packed) const
    {
        return trouble.empty() && bytes ? layout_kept(std::move(packed), *bytes) : packed;
    }
};

sound_now sound_in(sndgame::game_folder& g, int n)
{
    sound_now now;
    std::string named = "sound " + std::to_string(n);
    sndgame::resource_entry e = g.entry(game::kind::sound, n);
    now.taken = !e.empty;
    if (e.empty) {
        now.trouble = "no " + named + " in the game";
        return now;
    }
    sndgame::resource r = g.resource_read(e);
    if (!r.fault.empty()) {
        now.trouble = named + " is damaged: " + r.fault;
        return now;
    }
    if (!sndgame::for_this_chip(r.data))
        now.trouble = named + " is for other sound hardware";
    now.bytes = std::move(r.data);
    return now;
}

// The file's sound as it is now: no bytes where the file cannot be read or
// its script does not compile.
sound_now file_sound(const std::string& path, file_form form)
{
    sound_now now{true, std::nullopt, ""};
    try {
        now.bytes = file_object(path, form);
    } catch (const run_error& e) {
        now.trouble = said(e);
    }
    return now;
}

// What a save into the game refuses of the sound itself, as a request
// that is wrong.
void save_check(const std::vector<std::uint8_t>& object)
{
    try {
        sndgame::sound_check(object);
    } catch (const run_error& e) {
        throw refusal(400, said(e));
    }
}

// The chip's and the format's numbers, for the page.
json limits_json()
{
    constexpr auto hertz_count = static_cast<std::int64_t>(sound::frequency_constant);
    static_assert(hertz_count == sound::frequency_constant);
    return {{"frequency_constant", hertz_count},
            {"max_count", sound::count_mask},
            {"silent", sound::silent},
            {"max_ticks", sound::max_duration},
            {"max_bytes", sndgame::max_sound_bytes},
            {"header_bytes", sound::header_bytes},
            {"note_bytes", sound::note_bytes},
            {"end_mark_bytes", sound::end_mark_bytes},
            {"ticks_per_second", sound::ticks_per_second},
            {"noise_rates", sound::noise_setting_mask + 1}};
}

sound::sound_object sound_of(const httplib::Request& req)
{
    return sound::object_read(sound_object_of(body_json(req)));
}

// The interpreter the query's as= names; scummvm only where whole is
// (a whole sound's audio, as ScummVM's comes).
sndrender::player player_of(const httplib::Request& req, bool whole = false)
{
    std::string as = req.has_param("as") ? req.get_param_value("as") : "written";
    if (as == "written")
        return {};
    if (as == "scummvm") {
        if (!whole)
            throw refusal(400, "as=scummvm: ScummVM's sound comes whole, as audio: POST /api/render?as=scummvm");
        return sndrender::scummvm_player();
    }
    std::optional<sndrender::player> shaping = sndrender::player_of(as);
    if (!shaping)
        throw refusal(400, "as=" + as + ": hear as written, as pc, or as an interpreter's version (2.917, 3.002.149)");
    return *shaping;
}

// What render() gives, ScummVM rendering: refused (409) where there is
// no ScummVM, and with what it said (502) where its run fails.
template <typename Render>
auto scummvm_bytes(Render render)
{
    try {
        sndrender::scummvm_program();
    } catch (const run_error&) {
        throw refusal(409, "hearing the sound as ScummVM plays it needs ScummVM: apt-get install scummvm");
    }
    try {
        return render();
    } catch (const run_error& e) {
        throw refusal(502, said(e));
    }
}

// Refuses, before any work, to render ticks of sound (what: "the sound")
// past the studio's bound.
void ticks_check(std::int64_t ticks, const std::string& what)
{
    constexpr std::int64_t most = render_minutes_most * 60 * sound::ticks_per_second;
    if (ticks <= most)
        return;
    std::int64_t seconds = (ticks + sound::ticks_per_second - 1) / sound::ticks_per_second;
    throw refusal(413, what + " plays " + sndrender::play_time_text(seconds) + "; the studio renders at most " +
                           std::to_string(render_minutes_most) + ":00 (sndrender renders any length)");
}

void length_check(const sound::sound_object& object)
{
    ticks_check(sndrender::sound_ticks(object), "the sound");
}

// The query's whole number of ticks called name, or fallback where it has none.
std::int64_t ticks_param(const httplib::Request& req, const std::string& name, std::int64_t fallback)
{
    if (!req.has_param(name.c_str()))
        return fallback;
    std::string text = req.get_param_value(name.c_str());
    if (text.empty() || text.size() > ticks_digits_most || text.find_first_not_of("0123456789") != std::string::npos)
        throw refusal(400, name + "=" + text + ": a span is a whole number of ticks");
    return std::stoll(text);
}

void file_only(int n)
{
    if (n != 0)
        throw refusal(404, "the file holds one sound, number 0");
}

// Makes the change; what stops it (the game held by another program,
// damaged, not writable) is the game's or file's state: 409.
template <typename Change>
void change_make(Change change)
{
    try {
        change();
    } catch (const run_error& e) {
        throw refusal(409, said(e));
    }
}

json vol_json(const sndgame::game_folder::vol_use& use)
{
    return {{"held", use.held}, {"unnamed", use.unnamed}};
}

// The import's options from the query, each named as sndimport's long
// option (map, noise, transpose, step) and taken as it takes that option's
// value; arrange=1 for -A.  Refuses what sndimport refuses of them, with
// its messages, and an option given twice.
sndimport::import_config import_options(const httplib::Request& req)
{
    const char* names[] = {"map", "noise", "transpose", "arrange", "step"};
    std::array<std::optional<std::string>, std::size(names)> texts;  // as typed, or none where not given
    for (std::size_t k = 0; k < texts.size(); k++) {
        std::string name = names[k];
        if (req.get_param_value_count(name) > 1)
            throw refusal(400, name + "= is given twice: sndimport takes each option once");
        if (!req.has_param(name))
            continue;
        texts[k] = req.get_param_value(name);
        if (texts[k]->find('\0') != std::string::npos)
            throw refusal(400, name + "= holds a NUL byte, which no option's value holds");
    }
    std::string arrange = texts[3].value_or("0");
    if (arrange != "0" && arrange != "1")
        throw refusal(400, "arrange=" + arrange + ": 1 arranges the notes for three voices (sndimport -A), 0 not");
    auto given = [&texts](std::size_t k) { return texts[k] ? texts[k]->c_str() : nullptr; };
    return sndimport::config_of("import", "import.aso", {given(0), given(1), given(2), arrange == "1", given(4)});
}

// {"kind": "midi", "channels": [{"channel": 1, "notes": 120, "drums":
// false}, ...]} of every MIDI channel that has notes, drums the one the
// noise takes by default; {"kind": "vgm", "channels": []} of a VGM file.
void census_post(const httplib::Request& req, httplib::Response& res)
{
    sndimport::channel_census census =
        sndimport::census_of(std::vector<std::uint8_t>(req.body.begin(), req.body.end()));
    json channels = json::array();
    for (int c = 1; c <= sndimport::midi_channels; c++)
        if (int notes = census.notes[static_cast<std::size_t>(c - 1)])
            channels.push_back({{"channel", c}, {"notes", notes}, {"drums", c == sndimport::default_noise_channel}});
    reply_json(res, {{"kind", census.midi ? "midi" : "vgm"}, {"channels", std::move(channels)}});
}

}  // namespace

void studio::routes(httplib::Server& svr)
{
    svr.Get(R"(/([^/]*))", [this](const httplib::Request& req, httplib::Response& res) { page_file(req, res); });
    svr.Get("/api/game", guarded([this](const httplib::Request&, httplib::Response& res) { game_get(res); }));
    svr.Get(R"(/api/sound/(\d+))", guarded([this](const httplib::Request& req, httplib::Response& res) {
        sound_get(number_of(req), res);
    }));
    svr.Put(R"(/api/sound/(\d+))", guarded([this](const httplib::Request& req, httplib::Response& res) {
        sound_put(number_of(req), req, res);
    }));
    svr.Delete(R"(/api/sound/(\d+))", guarded([this](const httplib::Request& req, httplib::Response& res) {
        sound_delete(number_of(req), req, res);
    }));
    svr.Post("/api/render", guarded([this](const httplib::Request& req, httplib::Response& res) {
        render_post(req, res);
    }));
    svr.Post("/api/pcm", guarded([this](const httplib::Request& req, httplib::Response& res) {
        pcm_post(req, res);
    }));
    svr.Post("/api/shape", guarded([this](const httplib::Request& req, httplib::Response& res) {
        shape_post(req, res);
    }));
    svr.Post("/api/import", guarded([this](const httplib::Request& req, httplib::Response& res) {
        import_post(req, res);
    }));
    svr.Post("/api/import/channels", guarded(census_post));
    svr.Post("/api/export", guarded([this](const httplib::Request& req, httplib::Response& res) {
        export_post(req, res);
    }));
    svr.Post("/api/rebuild", guarded([this](const httplib::Request&, httplib::Response& res) { rebuild_post(res); }));
    svr.Post("/api/run", guarded([this](const httplib::Request&, httplib::Response& res) { run_post(res); }));
}

void studio::page_file(const httplib::Request& req, httplib::Response& res) const
{
    std::string name = req.matches[1];
    if (name.empty())
        name = "index.html";
    for (const web_file& file : web_files()) {
        if (file.name == name) {
            res.set_header("Cache-Control", "no-store");
            res.set_content(std::string(file.bytes), std::string(file.type));
            return;
        }
    }
    reply_error(res, 404, "the page has no file " + name);
}

void studio::game_get(httplib::Response& res) const
{
    json sounds = json::array(), leftovers = json::array();
    auto add = [&sounds](int n, const sndgame::resource& r) {
        json entry = {{"number", n}};
        if (r.fault.empty()) {
            entry["etag"] = etag_of(r.data);
            entry["bytes"] = r.data.size();
        }
        sound::sound_object object;
        if (std::string trouble = sndgame::sound_trouble(r, object); !trouble.empty()) {
            entry["fault"] = trouble;
        } else {
            json notes = json::array();
            for (const auto& channel : object)
                notes.push_back(channel.notes.size());
            entry["seconds"] = sndgame::summary_of(object).seconds;
            entry["notes"] = std::move(notes);
        }
        sounds.push_back(std::move(entry));
    };
    json reply;
    // -a over what the game's files say; a file says none.
    std::string interpreter = config_.interpreter, from = interpreter.empty() ? "" : "-a";
    int version = 2;
    if (game_mode()) {
        sndgame::game_folder g = sndgame::game_folder::open(config_.game);
        for (int n = 0; n < g.count(game::kind::sound); n++) {
            sndgame::resource_entry e = g.entry(game::kind::sound, n);
            if (!e.empty)
                add(n, g.resource_read(e));
        }
        for (const sndgame::leftover& l : sndgame::leftovers_of(g.folder()))
            leftovers.push_back({{"name", l.name}, {"bytes", l.size}});
        if (interpreter.empty()) {
            interpreter = g.interpreter();
            from = g.interpreter_source();
        }
        version = g.version();
        reply = {{"folder", sndgame::game_name(g)}, {"vol", vol_json(g.use())}};
    } else {
        sndgame::resource file{};
        file.data = sndstudio::file_object(config_.file, form_);
        add(0, file);
        reply = {{"file", fs::path(config_.file).filename().string()}};
    }
    auto or_null = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
    reply["interpreter"] = or_null(interpreter);
    reply["interpreter_from"] = or_null(from);
    reply["interpreter_default"] = std::string(sndrender::scummvm_default_version(version));
    json versions = json::array();
    for (std::string_view v : sndrender::interpreter_versions)
        versions.push_back(std::string(v));
    reply["versions"] = std::move(versions);
    reply["sounds"] = std::move(sounds);
    reply["leftovers"] = std::move(leftovers);
    reply["limits"] = limits_json();
    reply["colours"] = sndrender::colours::channels;
    reply_json(res, reply);
}

void studio::sound_get(int n, httplib::Response& res) const
{
    std::vector<std::uint8_t> data;
    if (game_mode()) {
        sndgame::game_folder g = sndgame::game_folder::open(config_.game);
        sound_now now = sound_in(g, n);
        if (!now.trouble.empty())
            throw refusal(404, now.trouble);
        data = std::move(*now.bytes);
    } else {
        file_only(n);
        data = sndstudio::file_object(config_.file, form_);
    }
    json sound = sound_json(data);
    res.set_header("ETag", etag_of(data));
    reply_json(res, sound);
}

void studio::sound_put(int n, const httplib::Request& req, httplib::Response& res)
{
    std::vector<std::uint8_t> packed = sound_object_of(body_json(req));
    if (!game_mode())
        file_only(n);
    std::lock_guard<std::mutex> turn(changes_);
    std::string etag;
    if (game_mode()) {
        change_make([&] {
            sndgame::game_lock held(config_.game, config_.verbose);
            sndgame::game_folder g = sndgame::game_folder::open(config_.game);
            sound_now now = sound_in(g, n);
            conditions_check(req, n, now.taken, now.etag());
            std::vector<std::uint8_t> object = now.kept(std::move(packed));
            save_check(object);
            sndgame::sound_store(g, n, object, config_.verbose, damage_hint_page);
            etag = etag_of(object);
        });
        if (config_.verbose)
            std::printf("saved sound %d into the game\n", n);
    } else {
        const char* path = config_.file.c_str();
        sound_now now = file_sound(config_.file, form_);
        conditions_check(req, n, now.taken, now.etag());
        std::vector<std::uint8_t> object = now.kept(std::move(packed));
        change_make([&] {
            if (form_ == file_form::script) {
                std::string script = sndunpack::script_write(sound::object_read(object));
                output_save(path, script.data(), script.size());
            } else {
                output_save(path, object.data(), object.size());
            }
        });
        etag = etag_of(form_ == file_form::script ? file_object(config_.file, form_) : object);
        if (config_.verbose)
            std::printf("saved \"%s\" as %s\n", terminal_safe(config_.file).c_str(),
                        form_ == file_form::script ? "a script" : "a sound object");
    }
    res.set_header("ETag", etag);
    reply_json(res, {{"saved", n}});
}

void studio::sound_delete(int n, const httplib::Request& req, httplib::Response& res)
{
    if (!game_mode())
        throw refusal(400, "a file holds its one sound: there is nothing to delete");
    std::lock_guard<std::mutex> turn(changes_);
    change_make([&] {
        sndgame::game_lock held(config_.game, config_.verbose);
        sndgame::game_folder g = sndgame::game_folder::open(config_.game);
        sound_now now = sound_in(g, n);
        conditions_check(req, n, now.taken, now.etag());
        if (!now.taken)
            throw refusal(404, now.trouble);
        sndgame::sound_remove(g, n, config_.verbose);  // a damaged entry too: it appends nothing
    });
    if (config_.verbose)
        std::printf("deleted sound %d from the game\n", n);
    reply_json(res, {{"deleted", n}});
}

void studio::rebuild_post(httplib::Response& res)
{
    if (!game_mode())
        throw refusal(400, "a file has no VOL files: there is nothing to rebuild");
    std::lock_guard<std::mutex> turn(changes_);
    sndgame::game_folder::vol_use before{}, after{};
    change_make([&] {
        sndgame::game_lock held(config_.game, config_.verbose);
        sndgame::game_folder g = sndgame::game_folder::open(config_.game);
        sndgame::damage_refuse(g, damage_hint_page);
        before = g.use();
        g.rebuild(config_.verbose);
        after = g.use();
    });
    std::uintmax_t was = before.held + before.unnamed, now = after.held + after.unnamed;
    if (config_.verbose)
        std::printf("rebuilt the game's VOL files: %s bytes, now %s\n", count_text(was).c_str(),
                    count_text(now).c_str());
    reply_json(res, {{"before", was}, {"after", now}, {"vol", vol_json(after)}});
}

void studio::run_post(httplib::Response& res)
{
    if (!game_mode())
        throw refusal(400, "a file has no game to run: sndstudio -g FOLDER runs one");
    if (runner_.start(config_.game, config_.verbose))
        reply_json(res, {{"started", true}});
    else
        reply_json(res, {{"started", false}, {"running", true}});
}

void studio::render_post(const httplib::Request& req, httplib::Response& res) const
{
    if (req.has_param("as") && req.get_param_value("as") == "scummvm") {
        scummvm_render_post(req, res);
        return;
    }
    sound::sound_object object = sound_of(req);
    length_check(object);
    sndrender::render_request request{sndrender::output_kind::opus, sndrender::opus_default_rate, 0xF,
                                      player_of(req), "sound"};
    std::vector<std::uint8_t> opus = sndrender::render_bytes(request, object, client_gone);
    res.set_content(std::string(opus.begin(), opus.end()), "audio/ogg");
}

void studio::scummvm_render_post(const httplib::Request& req, httplib::Response& res) const
{
    std::vector<std::uint8_t> packed = sound_object_of(body_json(req));
    sound::sound_object object = sound::object_read(packed);
    length_check(object);
    scummvm_renders::audio opus = scummvm_bytes([&] { return scummvm_.opus_of(packed, object); });
    res.set_content(std::string(opus->begin(), opus->end()), "audio/ogg");
}

void studio::pcm_post(const httplib::Request& req, httplib::Response& res) const
{
    sound::sound_object object = sound_of(req);
    sndrender::player shaping = player_of(req);
    std::int64_t total = sndrender::sound_ticks(object);
    std::int64_t from = ticks_param(req, "from", 0);
    std::int64_t ticks = ticks_param(req, "ticks", std::max<std::int64_t>(total - from, 0));
    if (from + ticks > total)
        throw refusal(400, "from=" + std::to_string(from) + "&ticks=" + std::to_string(ticks) +
                               " passes the sound's end: it plays " + std::to_string(total) + " ticks");
    ticks_check(ticks, from == 0 && ticks == total ? "the sound" : "the span");
    constexpr int rate = sndrender::default_rate;
    std::int64_t first = sndrender::wav_frames(from, rate);
    tracks_answer(res, std::move(object), shaping, rate, first, sndrender::wav_frames(from + ticks, rate) - first);
}

void studio::shape_post(const httplib::Request& req, httplib::Response& res) const
{
    sound::sound_object object = sound_of(req);
    json channels = json::array();
    for (const std::vector<sndrender::attenuation_run>& runs : sndrender::shape_of(object, player_of(req))) {
        json pairs = json::array();
        for (const sndrender::attenuation_run& run : runs)
            pairs.push_back({run.tick, run.attenuation});
        channels.push_back(std::move(pairs));
    }
    reply_json(res, {{"channels", std::move(channels)}});
}

void studio::import_post(const httplib::Request& req, httplib::Response& res) const
{
    constexpr double microseconds_a_minute = 60e6;
    constexpr int default_meter = 4;  // beats a bar
    std::vector<std::uint8_t> bytes(req.body.begin(), req.body.end());
    sndimport::imported result = sndimport::import_bytes(bytes, import_options(req));
    json reply = {{"sound", sound_json(result.object)}, {"notices", result.notices}, {"tempo", nullptr},
                  {"meter", nullptr}};
    if (sndimport::is_midi(bytes)) {
        // The first tempo and time signature in time, the earlier track's at a tie.
        std::uint32_t tempo = midi::default_tempo;  // microseconds a quarter
        int meter = default_meter;
        std::uint64_t tempo_tick = UINT64_MAX, meter_tick = UINT64_MAX;
        for (auto [begin, end] : sndimport::midi_layout_read(bytes).tracks) {
            midi::track_reader events(bytes, begin, end);
            for (midi::event_view e; events.next(e);) {
                if (e.status != midi::meta)
                    continue;
                if (e.type == midi::meta_tempo && e.data.size() >= 3 && e.tick < tempo_tick) {
                    if (std::uint32_t t = e.data[0] << 16 | e.data[1] << 8 | e.data[2]; t > 0) {
                        tempo = t;
                        tempo_tick = e.tick;
                    }
                } else if (e.type == midi::meta_time_signature && !e.data.empty() && e.data[0] > 0 &&
                           e.tick < meter_tick) {
                    meter = e.data[0];
                    meter_tick = e.tick;
                }
            }
        }
        reply["tempo"] = microseconds_a_minute / tempo;
        reply["meter"] = meter;
    }
    reply_json(res, reply);
}

void studio::export_post(const httplib::Request& req, httplib::Response& res) const
{
    std::string kind = req.get_param_value("kind");
    std::vector<std::uint8_t> packed = sound_object_of(body_json(req));
    if (game_mode())
        save_check(packed);  // what Save refuses, Export refuses alike
    sound::sound_object object = sound::object_read(packed);
    std::vector<std::uint8_t> bytes;
    const char* type = "application/octet-stream";
    bool streamed = false;
    if (kind == "aso") {
        bytes = std::move(packed);
    } else if (kind == "ass") {
        std::string script = sndunpack::script_write(object);
        bytes.assign(script.begin(), script.end());
        type = "text/plain; charset=utf-8";
    } else if (kind == "mid" || kind == "wav" || kind == "vgm") {
        sndrender::output_kind out = kind == "mid"   ? sndrender::output_kind::mid
                                     : kind == "wav" ? sndrender::output_kind::wav
                                                     : sndrender::output_kind::vgm;
        sndrender::render_request request{out, sndrender::default_rate, 0xF,
                                          out == sndrender::output_kind::mid ? sndrender::player{}
                                                                             : player_of(req, out == sndrender::output_kind::wav),
                                          "sound"};
        if (out == sndrender::output_kind::wav && request.shaping.kind == sndrender::player_kind::scummvm) {
            length_check(object);
            bytes = scummvm_bytes([&] { return sndrender::render_bytes(request, object); });
            type = "audio/wav";
        } else if (out == sndrender::output_kind::wav) {
            length_check(object);
            wav_saved_answer(res, request, std::move(object));
            streamed = true;
        } else {
            bytes = sndrender::render_bytes(request, object, client_gone);
            if (out == sndrender::output_kind::mid)
                type = "audio/midi";
        }
    } else {
        throw refusal(400, "kind must be ass, aso, mid, wav or vgm");
    }
    res.set_header("Content-Disposition", "attachment; filename=\"sound." + kind + "\"");
    if (!streamed)
        res.set_content(std::string(bytes.begin(), bytes.end()), type);
}

}  // namespace sndstudio
