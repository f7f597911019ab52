// The studio's sounds in a game's folder (sndstudio -g).
#pragma once

#include "sndstudio/game_run.h"
#include "sndstudio/sound_source.h"

namespace sndstudio {

// Sounds 0 to 255 of the game, read anew for each request.  Its facts: the
// folder's name, its VOL use as {"held", "unnamed"} (bytes), its
// leftovers, and the interpreter -a states, else the one its files name
// (game_folder::interpreter, interpreter_source).  A change holds the game
// (sndgame::game_lock); with verbose each save, delete and rebuild is said.
// An export, as a save, is refused what sndgame::sound_check refuses.  Run
// starts ScummVM on the folder (game_runner::start).
class game_source : public sound_source {
public:
    explicit game_source(const studio_config& config) : config_(config) {}

    source_facts list(const std::function<void(int, const sndgame::resource&)>& each) const override;
    std::vector<std::uint8_t> read(int n) const override;
    std::string write(int n, std::vector<std::uint8_t> packed, const conditions& met) override;
    void remove(int n, const conditions& met) override;
    void export_check(const std::vector<std::uint8_t>& object) const override;
    nlohmann::json rebuild() override;
    bool run() override;

private:
    studio_config config_;
    game_runner runner_;  // the game in ScummVM, on the user's display
};

}  // namespace sndstudio
