// Files and folders for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes away.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Names of the entries in the folder, sorted.
    std::string listing() const;

private:
    std::filesystem::path path_;
};

// The files in folder whose names end in extension (".ass"), sorted.
std::vector<std::filesystem::path> files_ending(const std::filesystem::path& folder, const std::string& extension);

// The fixture beside file with the other extension (".out" beside ".ass").
// n with a comma every three digits, as the tools and the page write it: "1,105,445".
inline std::string grouped(std::uintmax_t n)
{
    std::string digits = std::to_string(n), text;
    for (std::size_t i = 0; i < digits.size(); i++)
        text += (i > 0 && (digits.size() - i) % 3 == 0 ? "," : "") + digits.substr(i, 1);
    return text;
}

inline std::filesystem::path beside(std::filesystem::path file, const char* extension)
{
    return file.replace_extension(extension);
}

std::string file_read(const std::filesystem::path& path);
void file_write(const std::filesystem::path& path, const std::string& bytes);
