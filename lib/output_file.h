// Writing a tool's output file so that a failure never leaves it half done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <signal.h>

// A regular file (or a path that does not exist yet) is written to an
// unnamed file in the same folder (O_TMPFILE), which the kernel frees
// however the process ends, even by SIGKILL or a crash, and which a power
// cut leaves to the next mount to free.  commit(), once the contents are
// complete, links it under a fresh temporary name and renames that over
// the path; only the moment between those two calls can leave a named
// temporary.  Where the folder's file system makes no unnamed files, the
// contents go to a named temporary from the start.  On any failure, or
// when the object goes away uncommitted, the temporary is gone and an old
// file stays as it was.  The new file gets the old file's permissions
// (and its owner, where that is allowed), or 0666 less the umask; a file
// that may not be written is not replaced.  A symbolic link is followed:
// its target is replaced.
// A path that exists and is not a regular file (a terminal, a pipe,
// /dev/full) is written directly.
//
// A run ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE while a named temporary
// exists removes it first and then ends by that same signal; SIGXFSZ is
// ignored, so that an output past the file-size limit is a failed write.
// The handlers are installed by the first open() that makes a temporary.
//
// A temporary's name is "." + the output's name + "." + six letters or
// digits: ".VOL.0.AbC12z" beside VOL.0.
class output_file {
public:
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    // Whether commit() waits until the file is on the disk: the file is
    // flushed before its rename and the folder after, so that a power cut
    // leaves the old file or the new one.
    enum class flush { none, to_disk };

    // False when the file (or its temporary) cannot be created, errno
    // saying why.
    bool open(const char* path, flush when = flush::none);
    // Writes directly to fd (a pipe, say), which commit() closes.
    void open_descriptor(int fd);
    // False when a write fails; the file is then abandoned.
    bool write(const std::uint8_t* data, std::size_t size);
    // Closes the file and renames it into place.  False when the close or
    // the rename fails, or an earlier write did.
    bool commit();

    // Whether name (no folder) is one that a temporary of this class gets.
    static bool temporary_name(const std::string& name);
    // Tests: false makes open() write named temporaries, as on a file
    // system that makes no unnamed files.
    static void unnamed_allow(bool allowed);

private:
    void abandon();
    bool named_open();
    bool unnamed_link();

    int fd_ = -1;
    bool failed_ = false;
    flush flush_ = flush::none;
    std::string target_;     // the path that commit() replaces
    std::string temporary_;  // the named temporary; empty while unnamed or writing directly
    bool unnamed_ = false;   // fd_ is an unnamed file in the target's folder
    int slot_ = -1;          // where the signal handler finds temporary_, or -1
};

// Holds off SIGINT, SIGTERM, SIGHUP and SIGPIPE in this thread while it
// lives, so that a change of several files is made whole (or a child
// process stopped and its files removed) before the signal ends the run.
class interruptions_held {
public:
    interruptions_held();
    ~interruptions_held();  // a signal held off is taken here
    interruptions_held(const interruptions_held&) = delete;
    interruptions_held& operator=(const interruptions_held&) = delete;

    // Whether one of those signals waits, held off, that is not ignored.
    static bool pending();

private:
    sigset_t old_;
};

// The same steps in the tools' words: each prints "main(): unable to open
// output" (with its name and the reason, where the tool names files: see
// open_report) or "main(): unable to write output" and throws run_error
// when its step fails.
void output_open(output_file& out, const char* path);
void output_write(output_file& out, const std::uint8_t* data, std::size_t size);
void output_commit(output_file& out);
// The three steps for a whole file at once.
void output_save(const char* path, const void* data, std::size_t size);
