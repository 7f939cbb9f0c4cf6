// What the three programs do alike around their runs: the unknown
// options, --help and --version, the usage text, and running out of
// memory. Each main is a line over a run function that tests call too.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <string_view>

#include "io/exit_status.h"
#include "io/fatal_stop.h"

namespace mendle {

// The texts are made when first asked for: most runs need none of them.
struct program_texts {
    const char* (*usage)();      // on standard error for a bad command line; the first part of --help
    const char* (*more_help)();  // after it with --help (mendle's newer options), or ""
    const char* version;         // "mendle 1.2.0\n"
    bool (*is_option)(std::string_view argument);  // the program's own words
};

// For a program whose --help is its usage text alone.
inline const char* no_more_help()
{
    return "";
}

// The first argument that looks like an option (a '-' and more) and is
// none of the program's: --help and --version always are. Null when there
// is none.
const char* first_unknown_option(int argc, const char* const* argv, bool (*is_option)(std::string_view argument));

// "--help" or "--version", whichever stands first as a whole argument,
// or an empty view.
std::string_view first_info_request(int argc, const char* const* argv);

// The answers a program gives before it reads its command line: an
// unknown option ("Unknown option %s\n", status 1), then --help or
// --version on standard output. True, with the status, when it gave one.
bool answer_before_run(const program_texts& texts, int argc, const char* const* argv, exit_status& status);

// The usage text on standard error: status 1.
exit_status refuse_with_usage(const program_texts& texts);

// The command line of mendle-diff and mendle-pok, left to right: a word
// that starts with '-' goes to take_option, which says whether it could
// take its value ("Bad option %s", false, when not); any other fills the
// next of the names (false for one more than there are). names_given
// counts them. False when the usage text is due.
bool read_program_words(int argc, const char* const* argv, const char** const* names, size_t name_count,
                        size_t& names_given, const std::function<bool(std::string_view word)>& take_option);

// Runs a program: running out of memory anywhere that nothing caught
// before ends it with "Out of memory\n", status 3.
exit_status run_program(exit_status (*run)(int argc, const char* const* argv), int argc, const char* const* argv);

// The message and status of running out of memory, for the runs that
// catch it themselves to finish their output as a failure.
exit_status stop_out_of_memory();

// Runs job: success, or the status of the fatal stop it met (running out
// of memory's too), its message out.
template <typename run_job>
exit_status status_of(run_job job)
{
    try {
        job();
    } catch (const fatal_stop& stop) {
        return stop.status;
    } catch (const std::bad_alloc&) {
        return stop_out_of_memory();
    }
    return exit_status::success;
}

}  // namespace mendle
