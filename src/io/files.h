// Opening the files of a run: inputs that must be readable files, and an
// output that must not be one of them.
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "io/exit_status.h"
#include "io/streams.h"

namespace mendle {

// A standard stream closed by the caller must not be taken over by a file
// opened later: the image would be read from, or messages written into,
// the wrong file. Each closed one is filled so that it fails the way a
// closed stream does: standard input cannot be read, standard output
// cannot be written, even when it is opened again by a name such as
// /dev/stdout; messages to a closed standard error are dropped.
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

// A descriptor owned: closed when it goes, unless it is a standard stream,
// which the program's end closes.
class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd(fd) {}
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }
    int get() const { return fd; }
    void reset(int replacement = -1);
    // Closes it now, a standard stream too; false with errno set when the
    // close reports a failure (a lost write, on some file systems).
    bool close_now();

private:
    int fd = -1;
};

// The files of one run of a program: its inputs, opened in order, and
// the output, which must not be one of them.
struct program_files {
    std::deque<unique_fd> inputs;  // a deque: the guarded entries point into statuses
    std::deque<struct stat> statuses;
    std::vector<guarded_file> guarded;
    unique_fd output;
    const char* output_name = nullptr;  // none: standard output
    bool output_is_standard = false;    // a name for a closed standard output: fails as it does
    const char* output_failure_message = nullptr;  // for a named output too; none: "name: text"
    // A whole-or-nothing output: written here, renamed over replaced_name
    // once it is complete, removed on any stop, an unwinding one included.
    std::string temporary_name;
    std::string replaced_name;

    program_files() = default;
    program_files(const program_files&) = delete;
    program_files& operator=(const program_files&) = delete;
    ~program_files();
};

// Opens the named input, or takes standard input for a null name. A
// named input, and standard input that is a regular file, is guarded
// under role. False once the message is out.
bool open_program_input(program_files& files, const char* name, const char* role);

// Opens the named output, or takes standard output for a null name,
// refusing one that is a guarded file; false once the message is out.
// The output appears whole or not at all: a name
// of a regular file, or of none yet, is written to a temporary file
// beside where its symbolic links lead, left as it was until the finish
// renames that into place. Any other name (a FIFO, a device), and one
// with no room for a temporary file beside it (a folder that cannot be
// written), is written directly.
bool open_program_output(program_files& files, const char* name);

// A program's two inputs in order, then its output, each only when the
// one before it opened: the output is not made when an input fails.
// False once the message is out.
bool open_program_files(program_files& files, const char* first, const char* first_role, const char* second,
                        const char* second_role, const char* output);

// The streams over a program's files once they are open: each input
// read with its own message for a failed read (those after the second
// with the second's), the output buffered, and pipes grown.
struct program_streams {
    program_streams(program_files& files, const char* first_read_error, const char* second_read_error);
    std::deque<input_stream> inputs;
    fd_sink sink;
    output_stream output;
};

// Finishes the output in the manner of close_stdout: after a run that
// succeeded, what is buffered must reach the file and the close must
// succeed, or the run fails with status 3 ("name: text" for a named
// output unless files say otherwise, standard_output_message for
// standard output). After a failed
// run what was written stays and nothing more is reported.
exit_status finish_program_output(program_files& files, output_stream& output, exit_status status,
                                  const char* standard_output_message);

// Answers --help or --version: the texts on standard output, finished as
// a run's output is ("Error writing output file.\n", status 3, when they
// could not all be written).
exit_status answer_on_standard_output(std::initializer_list<const char*> texts);

}  // namespace mendle
