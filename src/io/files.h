// Opening the files of a run: inputs that must be readable files, and an
// output that must not be one of them.
#pragma once

#include <cstddef>
#include <sys/stat.h>

namespace mendle {

// A standard stream closed by the caller must not be taken over by a file
// opened later: the image would be read from, or messages written into,
// the wrong file. Each closed one is filled so that it fails the way a
// closed stream does: standard input cannot be read, standard output
// cannot be written; messages to a closed standard error are dropped.
void hold_closed_standard_streams();

// Opens a file to read; a directory fails here rather than at its first
// read. -1 once "name: the platform's text" is out.
int open_for_reading(const char* name, struct stat& status);

bool same_file(const struct stat& a, const struct stat& b);

// "name: the platform's text for errno\n"
void report_file_error(const char* name);

// A file the output must not be, and what its message calls it ("input"
// gives "output file is the same as the input file").
struct guarded_file {
    const struct stat* status;
    const char* role;
};

// Opens the output without truncating, so that a name for a guarded file
// is refused before it can be destroyed, then empties it. The fd, or -1
// once the message is out.
int open_output_file(const char* name, const guarded_file* guarded, size_t count);

// False, with the message out, when standard output is a regular file
// that is one of the guarded ones: appended to an input, it would grow
// for as long as that is read; opened over one, it would overwrite it.
bool standard_output_allowed(const guarded_file* guarded, size_t count);

}  // namespace mendle
