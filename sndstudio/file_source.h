// The studio's one sound in a file (sndstudio -i): a script or an object.
#pragma once

#include "sndstudio/sound_source.h"

namespace sndstudio {

// Sound 0 alone (any other refused, 404), read anew in its form for each
// request; its facts the file's name.  A save writes it back in place in
// its form (a script as sndunpack writes one), its ETag that of the object
// the file then compiles to; with verbose each save is said.  An export is
// refused nothing; delete, rebuild and run are refused (400).
class file_source : public sound_source {
public:
    file_source(const studio_config& config, file_form form) : config_(config), form_(form) {}

    source_facts list(const std::function<void(int, const sndgame::resource&)>& each) const override;
    std::vector<std::uint8_t> read(int n) const override;
    std::string write(int n, std::vector<std::uint8_t> packed, const conditions& met) override;
    void remove(int n, const conditions& met) override;
    void export_check(const std::vector<std::uint8_t>&) const override {}
    nlohmann::json rebuild() override;
    bool run() override;

private:
    studio_config config_;
    file_form form_;
};

}  // namespace sndstudio
