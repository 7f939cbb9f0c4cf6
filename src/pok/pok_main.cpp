// mendle-pok: lists the trainers of a .POK file, or writes the patch that
// makes the chosen ones' pokes.
#include <unistd.h>

#include "io/fatal_stop.h"
#include "io/files.h"
#include "io/messages.h"
#include "options/command_line.h"
#include "pok/pok_command_line.h"

namespace mendle {

// Writes text to the output already open, then closes it; a failure is
// status 3 once the message is out.
static int write_and_close(program_files& files, const std::string& text, const char* failure)
{
    fd_sink sink(files.output.get());
    bool written = sink.take({reinterpret_cast<const unsigned char*>(text.data()), text.size()});
    // Closes even after a failed write, and counts a failed close too, since a delayed write error
    // may surface only there.
    bool closed = files.output.close_now();
    if (written && closed)
        return status_code(exit_status::success);
    write_message("%s", failure);
    return status_code(exit_status::broken_io);
}

static int run_trainers(const pok_settings& settings, program_files& files)
{
    // the whole file is read and checked before the output is opened
    input_stream in;
    attach_input(in, files.inputs[0].get(), "Error reading POK file.\n");
    std::string text;
    read_rest_of_input(in, text, pok_largest_file);
    if (text.size() > pok_largest_file)
        stop_run(exit_status::refused, "%s: too large for a POK file\n", settings.pok_name);
    pok_file file = read_pok(text);
    if (file.fault)
        stop_run(exit_status::refused, "%s: line %ld: %s\n", settings.pok_name, file.fault_line, file.fault);
    if (settings.request.chosen.empty()) {
        // A hex name given without -t is not used; the listing goes to standard output.
        files.output.reset(STDOUT_FILENO);
        return write_and_close(files, trainer_listing(file), messages::write_failed);
    }
    // Built whole in memory first: a trainer that fails its checks stops here by exception, before
    // an existing hex file is opened.
    std::string patch = trainer_patch(file, settings.request, settings.pok_name);
    if (!open_program_output(files, settings.hex_name))
        return status_code(exit_status::refused);
    return write_and_close(files, patch, messages::hex_write_failed);
}

static int run_mendle_pok(int argc, const char* const* argv)
{
    // Comes before the parser, which would step over an unknown dash argument without a word.
    if (stop_on_unknown_option(argc, argv, is_pok_option))
        return status_code(exit_status::refused);
    // An empty view means neither was asked for; a request other than --help gets the version.
    if (std::string_view request = first_info_request(argc, argv); !request.empty())
        return status_code(answer_on_standard_output(
            {request == "--help" ? pok_usage_text : "mendle-pok " MENDLE_VERSION "\n"}));
    pok_settings settings;
    // After a bad -t or -l value the message is already out, and the usage follows it.
    if (!read_pok_command_line(argc, argv, settings)) {
        write_message("%s", pok_usage_text);
        return status_code(exit_status::refused);
    }
    program_files files;
    if (!open_program_input(files, settings.pok_name, "POK"))
        return status_code(exit_status::refused);
    // Turns a fatal_stop thrown while reading, checking or building into the program's status.
    try {
        return run_trainers(settings, files);
    } catch (const fatal_stop& stop) {
        return status_code(stop.status);
    }
}

}  // namespace mendle

int main(int argc, char** argv)
{
    // Before any file is opened: POSIX gives out the lowest free descriptor, so a closed standard
    // stream could otherwise lend its number to the POK file.
    mendle::hold_closed_standard_streams();
    return mendle::run_mendle_pok(argc, argv);
}
