/*
 * Exercises output_file on real files, with a fresh temporary directory for each test that needs
 * one. Most checks go through write_text, which runs open, write and commit in that order and
 * names the step that failed; contents, mode and directory listing are then compared. Where the
 * state between the steps matters, the tests drive the object themselves: they let it go out of
 * scope uncommitted, or change the directory before commit. Listings are compared whole, so a
 * leftover temporary fails the test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/output_file.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// Opens, writes and commits: "written", or the step that failed.
std::string write_text(const std::string& path, const std::string& text)
{
    output_file out;
    if (!out.open(path.c_str()))
        return "open failed";
    // A failed write skips the commit. Both steps share one answer, so the tests do not depend on
    // which of them reports a full device.
    if (!out.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) || !out.commit())
        return "write failed";
    return "written";
}

// The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
// bits.
mode_t mode_of(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(OutputFile, NewFileGetsTheUmaskedDefaultMode)
{
    temp_dir dir;
    // The mask belongs to the whole process, so the old one is put back right after the write.
    // With 027 a default of 0666 becomes 0666 & ~027 = 0640, the mode expected below.
    mode_t old = ::umask(027);
    EXPECT_EQ(write_text(dir / "new", "abc"), "written");
    ::umask(old);
    EXPECT_EQ(file_read(dir / "new"), "abc");
    EXPECT_EQ(mode_of(dir / "new"), 0640u);
    EXPECT_EQ(dir.listing(), "new\n");
}

TEST(OutputFile, ReplacingKeepsTheOldModeAndFollowsLinks)
{
    temp_dir dir;
    file_write(dir / "old", "old contents");
    ::chmod((dir / "old").c_str(), 0604);
    // The link target is relative, so it resolves against the link's own directory and not the
    // working directory of the test.
    fs::create_symlink("old", dir / "link");
    EXPECT_EQ(write_text(dir / "link", "new"), "written");
    // Renaming onto the link's own path would turn it into a regular file and leave "old"
    // unchanged, so the link and its target are checked separately.
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(file_read(dir / "old"), "new");
    EXPECT_EQ(mode_of(dir / "old"), 0604u);
    EXPECT_EQ(dir.listing(), "link\nold\n");
}

TEST(OutputFile, FailuresLeaveTheOldFileAndNoTemporary)
{
    temp_dir dir;
    file_write(dir / "kept", "old");
    {
        output_file out;
        ASSERT_TRUE(out.open((dir / "kept").c_str()));
        ASSERT_TRUE(out.write(reinterpret_cast<const std::uint8_t*>("new"), 3));
        // goes away uncommitted
    }
    EXPECT_EQ(file_read(dir / "kept"), "old");
    EXPECT_EQ(dir.listing(), "kept\n");

    EXPECT_EQ(write_text(dir / "missing/out", "x"), "open failed");
    fs::create_directory(dir / "folder");
    EXPECT_EQ(write_text(dir / "folder", "x"), "open failed");
    // On Linux /dev/full opens normally and fails writes with "no space left", so the error has to
    // surface in write or commit.
    EXPECT_EQ(write_text("/dev/full", "x"), "write failed");
    EXPECT_EQ(dir.listing(), "folder\nkept\n");
    EXPECT_TRUE(fs::is_empty(dir / "folder"));

    // A rename that fails (a folder took the path meanwhile) removes the temporary.
    {
        output_file out;
        ASSERT_TRUE(out.open((dir / "late").c_str()));
        // Nothing is at this path when the file is opened, so open succeeds. A regular file cannot
        // be renamed over a directory, which makes commit the failing step.
        fs::create_directory(dir / "late");
        file_write(dir / "late/inside", "");
        EXPECT_FALSE(out.commit());
    }
    EXPECT_EQ(dir.listing(), "folder\nkept\nlate\n");
}

TEST(OutputFile, AFileThatMayNotBeWrittenIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    temp_dir dir;
    file_write(dir / "kept", "old");
    ::chmod((dir / "kept").c_str(), 0444);
    // Renaming needs write permission on the directory only, so a replacement would succeed here
    // despite mode 0444. The refusal has to come from looking at the file itself.
    EXPECT_EQ(write_text(dir / "kept", "new"), "open failed");
    EXPECT_EQ(file_read(dir / "kept"), "old");
    EXPECT_EQ(dir.listing(), "kept\n");
}

TEST(OutputFile, TheContentsHaveNoNameUntilCommitUnlessTheFileSystemCannot)
{
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "named temporary");
        // The switch is static and outlasts the objects, so it is turned on again after the loop
        // for the tests that follow.
        output_file::unnamed_allow(unnamed);
        temp_dir dir;
        file_write(dir / "out", "old");
        {
            output_file out;
            ASSERT_TRUE(out.open((dir / "out").c_str(), output_file::flush::to_disk));
            ASSERT_TRUE(out.write(reinterpret_cast<const std::uint8_t*>("new"), 3));
            std::string listing = dir.listing();
            if (unnamed) {
                EXPECT_EQ(listing, "out\n");
            } else {
                // Only the length is compared, since the six last characters of the temporary are
                // not known beforehand. Its name is 11 characters, a dot, "out", a dot and those
                // six, and it sorts before "out".
                ASSERT_EQ(listing.size(), std::string(".out.XXXXXX\nout\n").size()) << listing;
                EXPECT_TRUE(output_file::temporary_name(listing.substr(0, 11))) << listing;
            }
        }
        EXPECT_EQ(dir.listing(), "out\n");  // abandoned: nothing left
        EXPECT_EQ(file_read(dir / "out"), "old");
        EXPECT_EQ(write_text(dir / "out", "new"), "written");
        EXPECT_EQ(file_read(dir / "out"), "new");
        EXPECT_EQ(dir.listing(), "out\n");
    }
    output_file::unnamed_allow(true);
}

TEST(OutputFile, TemporaryNames)
{
    // The dot before the letters must be seventh from the end: in ".VOL.0.AbC12" that place holds
    // the 0, so the name is refused.
    const std::pair<const char*, bool> cases[] = {
        {".VOL.0.AbC12z", true}, {".SNDDIR.000000", true}, {".x.abcdef", true},
        {"VOL.0.AbC12z", false},   // no leading dot
        {".VOL.0.AbC12", false},   // five letters
        {".VOL.0-AbC12z", false},  // no dot before the letters
        {".VOL.0.AbC-2z", false},  // not a letter or digit
        {"..abcdef", false},       // no name
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(output_file::temporary_name(name), expected) << name;
}

TEST(OutputFile, WritesDevicesDirectly)
{
    // Only the result can be checked, as /dev/null keeps nothing to read back.
    EXPECT_EQ(write_text("/dev/null", "x"), "written");
}

}  // namespace
