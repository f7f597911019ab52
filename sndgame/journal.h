// A change of several of a game's files at once, all or nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sndgame {

// The journal's name in the game's folder: present only while a change
// of several files is being put in place.
inline constexpr const char* journal_name = ".AGISND.JOURNAL";

// The files of one change: each new file is written whole to a temporary
// beside the one it replaces (".VOL.0.AbC12z", flushed to disk); commit()
// then puts a journal naming every rename and removal in the folder,
// takes those steps and removes the journal.  Cut off before the journal
// is in place, the change leaves only temporaries, which the next change
// removes: the game is as before.  Cut off after, it is finished by the
// next run that holds the game (journal_finish): the game is as after.
// Failures print "main(): unable to write \"NAME\": REASON" and throw
// run_error, the game unchanged.  The caller holds the game's lock.
class staged_change {
public:
    explicit staged_change(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~staged_change();  // removes the temporaries of a change not committed
    staged_change(const staged_change&) = delete;
    staged_change& operator=(const staged_change&) = delete;

    // name's new contents (a file of the folder, no path), with its old
    // permissions where it exists.
    void write(const std::string& name, const std::vector<std::uint8_t>& bytes);
    // name is removed by the change.
    void remove(const std::string& name);
    void commit();

private:
    struct step {
        std::string temporary;  // empty: a removal
        std::string name;
    };
    std::filesystem::path folder_;
    std::vector<step> steps_;
    bool committed_ = false;
};

// Whether a change cut off after its journal was in place waits in folder.
bool journal_pending(const std::filesystem::path& folder);

// Finishes the change the journal in folder names, if any, and removes
// the journal; verbose names what it does.  A journal that names anything
// but the game's own files and their temporaries is refused ("main(): ...
// is damaged", run_error) and left.  The caller holds the game's lock.
void journal_finish(const std::filesystem::path& folder, bool verbose);

// fsync of the folder itself, so that the names made or removed in it last
// a power cut; false, errno set, when it fails.
bool folder_sync(const std::filesystem::path& folder);

}  // namespace sndgame
