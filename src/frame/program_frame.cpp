#include "frame/program_frame.h"

#include <new>

#include "io/fatal_stop.h"
#include "io/files.h"

namespace mendle {

const char* first_unknown_option(int argc, const char* const* argv, bool (*is_option)(std::string_view argument))
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // A lone "-" has nothing after the dash and is passed over, as are plain words.
        if (argument.size() > 1 && argument[0] == '-' && argument != "--help" && argument != "--version" &&
            !is_option(argument))
            return argv[i];
    }
    return nullptr;
}

std::string_view first_info_request(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--help" || argument == "--version")
            return argument;
    }
    return {};
}

bool answer_before_run(const program_texts& texts, int argc, const char* const* argv, exit_status& status)
{
    // The whole line is searched for unknown options first, so "--help -zz" is refused if -zz is
    // not one of the program's.
    if (const char* unknown = first_unknown_option(argc, argv, texts.is_option)) {
        write_message("Unknown option %s\n", unknown);
        status = exit_status::refused;
        return true;
    }
    std::string_view request = first_info_request(argc, argv);
    // status keeps the caller's value on this path.
    if (request.empty())
        return false;
    // the answer goes to standard output, finished as a run's output is
    status = request == "--help" ? answer_on_standard_output({texts.usage(), texts.more_help()})
                                 : answer_on_standard_output({texts.version});
    return true;
}

exit_status refuse_with_usage(const program_texts& texts)
{
    write_message("%s", texts.usage());
    return exit_status::refused;
}

bool read_program_words(int argc, const char* const* argv, const char** const* names, size_t name_count,
                        size_t& names_given, const std::function<bool(std::string_view word)>& take_option)
{
    names_given = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (!argument.empty() && argument[0] == '-') {
            if (!take_option(argument)) {
                write_message("Bad option %s\n", argv[i]);
                return false;
            }
            continue;
        }
        if (names_given == name_count)
            return false;
        *names[names_given++] = argv[i];
    }
    return true;
}

exit_status stop_out_of_memory()
{
    write_message("Out of memory\n");
    return exit_status::broken_io;
}

exit_status run_program(exit_status (*run)(int argc, const char* const* argv), int argc, const char* const* argv)
{
    // These two exception types become a status; another kind passes on to the caller.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return stop_out_of_memory();
    } catch (const fatal_stop& stop) {
        return stop.status;
    }
}

}  // namespace mendle
