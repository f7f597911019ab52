// Golden fixtures: a folder of inputs, each with what the tool must make
// of it beside it, run through a built tool.
#pragma once

#include <filesystem>
#include <string>

// For every file NAME<in> in folder: "-i in<in> -o out<out>" exits with 0,
// prints what NAME.out holds (nothing when there is no NAME.out), writes
// exactly NAME<out>, and leaves no other file.
void expect_golden(const std::string& program, const std::filesystem::path& folder, const std::string& in,
                   const std::string& out);

// For every file NAME<in> in folder: the same run exits with 255, prints
// what NAME.out holds, creates no output, and leaves an existing output
// as it was.
void expect_refused(const std::string& program, const std::filesystem::path& folder, const std::string& in,
                    const std::string& out);
