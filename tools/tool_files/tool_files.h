// How every tool reads its inputs and writes its outputs, so that none of
// them hangs on a FIFO, reads a device without end, destroys a file it could
// not replace or reports success when its output was lost:
//
//  - reading goes through the game's own reader (platform_read_file): regular
//    files only, opened without waiting, bounded while it is read;
//  - an output is written to a temporary file beside it and renamed over it
//    only once it is whole and closed; on any failure only the temporary
//    file is removed, and an output that is one of the inputs is refused;
//  - a write error on the standard output is a failure with its reason.
//
// Linked by levelcheck, levelshot, difficulty and vortexroll_script.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/platform.h"

// --- The process ---

// Readies a tool's process for safe output: a standard descriptor it was
// started without is opened read-only on /dev/null, so that no output file
// takes its number (writing to it still fails); SIGPIPE and SIGXFSZ are
// ignored, so that a closed pipe or a file size limit shows as a write error
// with its reason instead of ending the tool half-way with its temporary
// file behind;
// SIGCHLD is put back to its default, so that a child's status can be had;
// and every other signal that ends a process by default (and that neither
// the tool's starter ignores nor a sanitizer has taken) first removes the
// temporary file of the output being written, then ends the tool as it
// would have. What a tool makes never outlives a signal it can catch.
void prepare_tool_process();

// The signals whose default action ends a process and that a process can
// catch: SIGHUP to SIGSYS, SIGIO, SIGPWR, SIGSTKFLT and the real-time ones.
std::vector<int> ending_signals();

// Runs a tool's `run` the way every tool is run: after prepare_tool_process;
// memory that runs out ends it with "<program>: <tool_subject>: out of
// memory" (the subject left out while empty) and status 1, never an abort;
// then finish_standard_output(program, status).
int run_tool(const char *program, int (*run)(int argc, char **argv), int argc, char **argv);

// The name a tool was started under (`argv0`'s last part), escaped as file
// names are, since a link to the tool may have any name; `fallback` when
// argv0 is null or empty. The text lives as long as the process.
const char *started_name(const char *argv0, const char *fallback);

// The file a tool is working on, named by run_tool's out-of-memory message.
extern std::string tool_subject;

// `text` shown safely on one line of a terminal: line ends, tabs, other
// control bytes and bytes above 126 as C escapes, '"' and '\' escaped. File
// names in messages go through it as the file contents do.
std::string printable(const std::string &text);

// --- Reading ---

// Reads the whole regular file `path` through platform_read_file, `check`
// (may be null) watching every piece with `context`. Returns FILE_READ,
// FILE_MISSING or FILE_UNREADABLE (platform.h); unless FILE_READ, `*reason`
// says why in words ("No such file or directory" for a missing file).
int32_t read_watched_file(const char *path, FileCheck check, void *context, std::string *bytes,
                          std::string *reason);

// Reads a level file the way the game does, refused with the game's reasons:
// past LEVEL_MAX_BYTES it is LEVEL_TOO_LONG. With `as_game_loads`, the game's
// own watch also stops at a width or row count the game refuses
// (LEVEL_TOO_LARGE); without it the map is read whole so that a checker can
// say where it grew too large. Returns a FileRead, as read_watched_file.
int32_t read_level_bytes(const char *path, bool as_game_loads, std::string *bytes, std::string *reason);

// Reads any other input of a tool (a script, say) through the same reader,
// bounded by the largest file the game reads, LEVEL_MAX_BYTES.
int32_t read_input_file(const char *path, std::string *bytes, std::string *reason);

// (Replays are read by read_replay, sim/sim.h, through the same reader.)

// --- Writing ---

// An output being written: the file the tool was asked for, and the
// temporary file beside it that holds the bytes until they are whole.
struct SafeOutput {
    std::string target;  // the path the output goes to, links resolved
    std::string temp;    // the temporary file beside it; empty once done
    int fd;              // open on `temp` while writing, else -1
};

// Starts writing `target`: refused (false, `*reason` set, nothing made) when
// it is empty, one of `inputs` (same device and inode), an existing file the
// user may not write, anything but a regular file, or a link to nothing.
// Otherwise `out->fd` is open on a new temporary file beside it, named
// ".<target's name>.XXXXXX" with the name cut so that the whole fits any
// folder (NAME_MAX). A signal that ends the tool removes it.
bool open_safe_output(SafeOutput *out, const char *target, const std::vector<std::string> &inputs,
                      std::string *reason);

// Appends `size` bytes to the output; false with the system's reason (a full
// disk, a file size limit) when they cannot all be written.
bool write_safe_output(SafeOutput *out, const void *data, size_t size, std::string *reason);

// Finishes an output: syncs and closes the temporary file and renames it
// over the target. On any failure the temporary file is removed, the target
// left as it was, and `*reason` says why.
bool commit_safe_output(SafeOutput *out, std::string *reason);

// Gives up an output: removes the temporary file alone. Safe to call twice.
void abandon_safe_output(SafeOutput *out);

// Writes `bytes` to `target` safely, in one call (the steps above).
bool write_file_safely(const char *target, const std::string &bytes, const std::vector<std::string> &inputs,
                       std::string *reason);

// Flushes the standard output, remembering the reason of the first failure
// for finish_standard_output; false when it failed.
bool flush_standard_output();

// Flushes the standard output; when anything written to it was lost (a full
// disk, a closed pipe), prints "<program>: cannot write the standard output:
// <reason>" on the standard error and returns 1, else returns `status`.
int finish_standard_output(const char *program, int status);
