/*
 * Gives a test its own scratch folder and the whole-file reads and writes it needs. Failures to
 * create, read or write throw, while cleaning up is silent.
 */
#include "tests/support/files.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

temp_dir::temp_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "agisnd-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern must be writable and holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    // A folder without write or search permission could not be emptied, so the owner's rights come
    // back first. Both calls take an error code because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string temp_dir::listing() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives no particular order.
    std::sort(names.begin(), names.end());
    std::string result;
    for (const auto& name : names)
        result += name + "\n";
    return result;
}

std::vector<std::filesystem::path> files_ending(const std::filesystem::path& folder, const std::string& extension)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == extension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string file_read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void file_write(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // Flushing here brings out a failed write that the stream's destructor would swallow.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}
