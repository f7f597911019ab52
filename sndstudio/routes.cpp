/*
 * Maps the studio's URLs to handlers and carries them out. A request for the API passes through
 * guarded, which turns what the handler throws into a JSON error; the handler reads the body into
 * a sound object, checks its length where audio is to be rendered, and answers with JSON, finished
 * bytes or a stream. Stored sounds are reached through source_, and changes to them depend on the
 * request's ETag conditions. Rendering, shaping and exporting work on the sound in the body and
 * save nothing.
 */
#include "sndstudio/routes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/game_format.h"
#include "format/sound_format.h"
#include "lib/error.h"
#include "lib/text.h"
#include "sndgame/sounds.h"
#include "sndrender/colours.h"
#include "sndrender/interpreters.h"
#include "sndrender/pcm_tracks.h"
#include "sndrender/render.h"
#include "sndrender/scummvm_play.h"
#include "sndrender/shape.h"
#include "sndrender/vgm_write.h"
#include "sndstudio/connections.h"
#include "sndstudio/guards.h"
#include "sndstudio/import_answers.h"
#include "sndstudio/page.h"
#include "sndstudio/render_answers.h"
#include "sndstudio/sound_json.h"
#include "sndunpack/script_write.h"

using nlohmann::json;

namespace sndstudio {
namespace {

constexpr std::int64_t render_minutes_most = 60;
constexpr std::size_t ticks_digits_most = 18;  // digits: any count of ticks fits 64 bits
// The page's grid: a step's ticks and a bar's steps, the least, the most,
// and what a sound of no notes opens with.
constexpr int grid_ticks_least = 1, grid_ticks_most = 60, grid_ticks_unset = 15;  // ticks
constexpr int grid_steps_least = 1, grid_steps_most = 64, grid_steps_unset = 4;   // steps a bar

using handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A handler whose refusals and tools' errors become answers; the tools
// print nothing of them.
handler guarded(handler body)
{
    // The tools stay quiet for as long as this call runs. Exceptions not caught here go on to the
    // server's own handler, which guards_install sets to answer 500.
    return [body = std::move(body)](const httplib::Request& req, httplib::Response& res) {
        fail_quietly quiet;
        try {
            if (req.body.size() > max_body_bytes)  // chunked, and within what the connection reads
                throw refusal(413, body_past_limit);
            body(req, res);
        } catch (const refusal& r) {
            reply_error(res, r.status, r.what());
        } catch (const sndrender::render_cancelled&) {
            // Thrown when a render asks client_gone and is told yes; the status mainly serves the
            // log, as nobody is left to read the answer.
            reply_error(res, client_gone_status, "the client closed its connection");
        } catch (const run_error& e) {
            reply_error(res, 400, said(e));
        } catch (const std::bad_alloc&) {
            reply_error(res, 500, "out of memory");
        }
    };
}

// The route's pattern ensures at least one digit and nothing else. Longer texts skip stoi, which
// could overflow, and take the first number out of range instead, so 007 is sound 7 but 0007 is
// refused.
int number_of(const httplib::Request& req)
{
    std::string text = req.matches[1];
    int n = text.size() <= 3 ? std::stoi(text) : game::max_resources;
    if (n >= game::max_resources)
        throw refusal(400, "sounds are numbered 0 to 255");
    return n;
}

// The false makes the parser return a discarded value for malformed text instead of throwing, so
// the client gets this refusal.
json body_json(const httplib::Request& req)
{
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded())
        throw refusal(400, "the body is not JSON");
    return body;
}

// The chip's and the format's numbers, for the page.
json limits_json()
{
    // The assertion proves the constant is whole, so the page gets an integer and loses nothing by
    // the cast.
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
            {"noise_rates", sound::noise_setting_mask + 1},
            {"grid_ticks", {{"least", grid_ticks_least}, {"most", grid_ticks_most}, {"unset", grid_ticks_unset}}},
            {"grid_steps", {{"least", grid_steps_least}, {"most", grid_steps_most}, {"unset", grid_steps_unset}}}};
}

// The JSON is packed into object bytes and read back, so what is rendered is the sound in its
// stored form. Handlers that also need the bytes do the two steps themselves.
sound::sound_object sound_of(const httplib::Request& req)
{
    return sound::object_read(sound_object_of(body_json(req)));
}

// The interpreter the query's as= names; scummvm only where whole is
// (a whole sound's audio, as ScummVM's comes).
sndrender::player player_of(const httplib::Request& req, bool whole = false)
{
    // No as= means the same as as=written: a default player, with no interpreter's shaping named.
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
    // Two separate tries tell a missing program from a failed run. The first call is made only to
    // see whether it throws; a refusal thrown by render itself would pass through unchanged.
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
    // An hour in ticks; exactly an hour still passes.
    constexpr std::int64_t most = render_minutes_most * 60 * sound::ticks_per_second;
    if (ticks <= most)
        return;
    // Rounded up, so a sound one tick over the hour is reported as 3601 seconds and not as the
    // very length that is allowed.
    std::int64_t seconds = (ticks + sound::ticks_per_second - 1) / sound::ticks_per_second;
    throw refusal(413, what + " plays " + sndrender::play_time_text(seconds) + "; the studio renders at most " +
                           std::to_string(render_minutes_most) + ":00 (sndrender renders any length)");
}

// Counts ticks without rendering, so handlers call it before they start any audio work.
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
    // Digits alone rule out a sign, so the result is never negative, and the length limit keeps
    // stoll from throwing. An empty value, as in from=, is refused and does not fall back.
    if (text.empty() || text.size() > ticks_digits_most || text.find_first_not_of("0123456789") != std::string::npos)
        throw refusal(400, name + "=" + text + ": a span is a whole number of ticks");
    return std::stoll(text);
}

}  // namespace

void studio::routes(httplib::Server& svr)
{
    // The pattern allows no second slash, so it cannot take /api/game from the routes below. It is
    // the one route without guarded, as it reads no body and calls no tool.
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
    // These two are free functions: an import touches neither the source nor the configuration.
    svr.Post("/api/import", guarded(import_post));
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
    // The name is only compared with the embedded files and never used as a path on disk, so an
    // unknown one can only end in the 404.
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
    json sounds = json::array();
    // Called back by list with a sound's number and resource. An entry whose bytes were read has
    // an ETag and a size even when they make no valid sound, and then a fault beside them; only a
    // sound without trouble gets seconds and note counts.
    auto add = [&sounds](int n, const sndgame::resource& r) {
        json entry = {{"number", n}};
        if (r.fault.empty()) {
            entry["etag"] = etag_of(r.data);
            entry["bytes"] = r.data.size();
        }
        sound::sound_object object;
        // sound_trouble fills object as it checks, so object may be used only in the branch where
        // the text is empty.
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
    // Must run before sounds is moved into the reply, since add appends to it through a reference.
    source_facts facts = source_->list(add);
    json reply = std::move(facts.fields);
    // -a over what the source's files say.
    std::string interpreter = config_.interpreter, from = interpreter.empty() ? "" : "-a";
    if (interpreter.empty()) {
        interpreter = facts.interpreter;
        from = facts.interpreter_from;
    }
    // An unknown interpreter reaches the page as null, not as an empty string.
    auto or_null = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
    reply["interpreter"] = or_null(interpreter);
    reply["interpreter_from"] = or_null(from);
    // Follows the version the source reports, even where -a names another interpreter.
    reply["interpreter_default"] = std::string(sndrender::scummvm_default_version(facts.version));
    json versions = json::array();
    for (std::string_view v : sndrender::interpreter_versions)
        versions.push_back(std::string(v));
    reply["versions"] = std::move(versions);
    reply["sounds"] = std::move(sounds);
    reply["leftovers"] = std::move(facts.leftovers);
    reply["limits"] = limits_json();
    reply["colours"] = sndrender::colours::channels;
    reply_json(res, reply);
}

void studio::sound_get(int n, httplib::Response& res) const
{
    // One read serves both the body and the ETag, so the tag belongs to the very bytes shown. The
    // header waits until sound_json has succeeded, so an error from it carries no ETag.
    std::vector<std::uint8_t> data = source_->read(n);
    json sound = sound_json(data);
    res.set_header("ETag", etag_of(data));
    reply_json(res, sound);
}

void studio::sound_put(int n, const httplib::Request& req, httplib::Response& res)
{
    std::vector<std::uint8_t> packed = sound_object_of(body_json(req));
    // The conditions go in as a callback, given the entry's present state by the source. If the
    // client's If-Match names an older ETag, the callback throws and the 412 comes out through
    // write.
    std::string etag = source_->write(n, std::move(packed), [&](bool taken, const std::string& now) {
        conditions_check(req, n, taken, now);
    });
    // The tag of what was just written, which the client can send as If-Match with its next save.
    res.set_header("ETag", etag);
    reply_json(res, {{"saved", n}});
}

void studio::sound_delete(int n, const httplib::Request& req, httplib::Response& res)
{
    // The same conditions as for a save, so a sound changed since it was opened is not deleted by
    // a client holding its old ETag.
    source_->remove(n, [&](bool taken, const std::string& now) { conditions_check(req, n, taken, now); });
    reply_json(res, {{"deleted", n}});
}

void studio::rebuild_post(httplib::Response& res)
{
    reply_json(res, source_->rebuild());
}

void studio::run_post(httplib::Response& res)
{
    // A game already running is no error: the answer is still 200, and its fields tell the two
    // cases apart.
    if (source_->run())
        reply_json(res, {{"started", true}});
    else
        reply_json(res, {{"started", false}, {"running", true}});
}

void studio::render_post(const httplib::Request& req, httplib::Response& res) const
{
    // Must come before player_of, which is called below without whole and would refuse scummvm.
    if (req.has_param("as") && req.get_param_value("as") == "scummvm") {
        scummvm_render_post(req, res);
        return;
    }
    sound::sound_object object = sound_of(req);
    length_check(object);
    sndrender::render_request request{sndrender::output_kind::opus, sndrender::opus_default_rate, 0xF,
                                      player_of(req), "sound"};
    // The render polls client_gone and gives up by throwing render_cancelled, which guarded
    // catches.
    std::vector<std::uint8_t> opus = sndrender::render_bytes(request, object, client_gone);
    res.set_content(std::string(opus.begin(), opus.end()), "audio/ogg");
}

void studio::scummvm_render_post(const httplib::Request& req, httplib::Response& res) const
{
    std::vector<std::uint8_t> packed = sound_object_of(body_json(req));
    sound::sound_object object = sound::object_read(packed);
    length_check(object);
    // opus_of takes the packed bytes beside the object, hence the separate steps above. The audio
    // is copied into the answer and left as it is.
    scummvm_renders::audio opus = scummvm_bytes([&] { return scummvm_.opus_of(packed, object); });
    res.set_content(std::string(opus->begin(), opus->end()), "audio/ogg");
}

void studio::pcm_post(const httplib::Request& req, httplib::Response& res) const
{
    sound::sound_object object = sound_of(req);
    sndrender::player shaping = player_of(req);
    std::int64_t total = sndrender::sound_ticks(object);
    std::int64_t from = ticks_param(req, "from", 0);
    // Without ticks the span runs to the end: of 600 ticks, from=120 leaves 480. A start past the
    // end gives 0 here, and from=700 then fails the next test as 700 is over 600.
    std::int64_t ticks = ticks_param(req, "ticks", std::max<std::int64_t>(total - from, 0));
    // Each value has at most 18 digits, so the sum cannot overflow 64 bits.
    if (from + ticks > total)
        throw refusal(400, "from=" + std::to_string(from) + "&ticks=" + std::to_string(ticks) +
                               " passes the sound's end: it plays " + std::to_string(total) + " ticks");
    // Only the span is measured, so a sound over the limit can still be fetched in parts.
    ticks_check(ticks, from == 0 && ticks == total ? "the sound" : "the span");
    constexpr int rate = sndrender::default_rate;
    std::int64_t first = sndrender::wav_frames(from, rate);
    // The length is the difference of two positions counted from the sound's start, not a
    // conversion of ticks alone. A span ending at tick 100 and one starting there thus share the
    // same frame boundary, and rounding leaves no gap or overlap.
    tracks_answer(res, std::move(object), shaping, rate, first, sndrender::wav_frames(from + ticks, rate) - first);
}

void studio::shape_post(const httplib::Request& req, httplib::Response& res) const
{
    sound::sound_object object = sound_of(req);
    json channels = json::array();
    for (const std::vector<sndrender::attenuation_run>& runs : sndrender::shape_of(object, player_of(req))) {
        json pairs = json::array();
        // Two numbers in braces become a JSON array, so a run is sent as [tick, attenuation].
        for (const sndrender::attenuation_run& run : runs)
            pairs.push_back({run.tick, run.attenuation});
        channels.push_back(std::move(pairs));
    }
    reply_json(res, {{"channels", std::move(channels)}});
}

void studio::export_post(const httplib::Request& req, httplib::Response& res) const
{
    // A missing kind is an empty string and ends in the refusal below, but only after the body has
    // been parsed and checked.
    std::string kind = req.get_param_value("kind");
    std::vector<std::uint8_t> packed = sound_object_of(body_json(req));
    source_->export_check(packed);  // what Save refuses, Export refuses alike
    sound::sound_object object = sound::object_read(packed);
    std::vector<std::uint8_t> bytes;
    const char* type = "application/octet-stream";
    bool streamed = false;
    if (kind == "aso") {
        // packed may be given away here because object has already been read from it.
        bytes = std::move(packed);
    } else if (kind == "ass") {
        std::string script = sndunpack::script_write(object);
        bytes.assign(script.begin(), script.end());
        type = "text/plain; charset=utf-8";
    } else if (kind == "mid" || kind == "wav" || kind == "vgm") {
        sndrender::output_kind out = kind == "mid"   ? sndrender::output_kind::mid
                                     : kind == "wav" ? sndrender::output_kind::wav
                                                     : sndrender::output_kind::vgm;
        // MIDI ignores as= and takes a default player; VGM reads it but refuses scummvm; only WAV
        // allows every player.
        sndrender::render_request request{out, sndrender::default_rate, 0xF,
                                          out == sndrender::output_kind::mid ? sndrender::player{}
                                                                             : player_of(req, out == sndrender::output_kind::wav),
                                          "sound"};
        if (out == sndrender::output_kind::wav && request.shaping.kind == sndrender::player_kind::scummvm) {
            length_check(object);
            // No client_gone is passed, so this render runs to its end even if the client leaves.
            bytes = scummvm_bytes([&] { return sndrender::render_bytes(request, object); });
            type = "audio/wav";
        } else if (out == sndrender::output_kind::wav) {
            length_check(object);
            // This sets a content provider on the answer, so streamed keeps the empty bytes from
            // being set as its body at the end.
            wav_saved_answer(res, request, std::move(object));
            streamed = true;
        } else {
            // MIDI and VGM come here without a length check, as the limit is applied only to
            // audio.
            bytes = sndrender::render_bytes(request, object, client_gone);
            if (out == sndrender::output_kind::mid)
                type = "audio/midi";
        }
    } else {
        throw refusal(400, "kind must be ass, aso, mid, wav or vgm");
    }
    // Any other kind has thrown by now, so the header holds one of five known words, as in
    // sound.wav.
    res.set_header("Content-Disposition", "attachment; filename=\"sound." + kind + "\"");
    if (!streamed)
        res.set_content(std::string(bytes.begin(), bytes.end()), type);
}

}  // namespace sndstudio
