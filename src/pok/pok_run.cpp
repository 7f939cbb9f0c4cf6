// mendle-pok's run: lists the trainers of a .POK file, or writes the
// patch that makes the chosen ones' pokes.
#include "pok/pok_run.h"

#include <unistd.h>

#include "frame/program_frame.h"
#include "io/fatal_stop.h"
#include "io/files.h"
#include "io/messages.h"

namespace mendle {

static const char* pok_usage()
{
    return pok_usage_text;
}

static const program_texts pok_texts = {pok_usage, no_more_help, "mendle-pok " MENDLE_VERSION "\n", is_pok_option};

// Works on the text alone and opens no file. Out is assigned last, so a fatal stop leaves it as it
// was.
void make_trainer_text(const pok_settings& settings, const std::string& text, std::string& out)
{
    if (text.size() > pok_largest_file)
        stop_run(exit_status::refused, "%s: too large for a POK file\n", settings.pok_name);
    pok_file file = read_pok(text);
    if (file.fault)
        stop_run(exit_status::refused, "%s: line %ld: %s\n", settings.pok_name, file.fault_line, file.fault);
    out = settings.request.chosen.empty() ? trainer_listing(file)
                                          : trainer_patch(file, settings.request, settings.pok_name);
}

// The text to the output already open, finished; failure is the one
// message, status 3.
static exit_status write_text(program_files& files, const std::string& text, const char* failure)
{
    fd_sink sink(files.output.get());
    output_stream out;
    attach_output(out, sink);
    files.output_failure_message = failure;
    exit_status status = exit_status::success;
    // A failed write changes the status but does not return: finish_program_output still gets the
    // output, with the failure status.
    if (!put_output(out, {reinterpret_cast<const unsigned char*>(text.data()), text.size()})) {
        write_message("%s", failure);
        status = exit_status::broken_io;
    }
    return finish_program_output(files, out, status, failure);
}

exit_status run_mendle_pok(int argc, const char* const* argv)
{
    // Handles what needs no run, so neither the parser nor the files are touched when it returns
    // true; answered has no value before that.
    if (exit_status answered; answer_before_run(pok_texts, argc, argv, answered))
        return answered;
    pok_settings settings;
    if (!read_pok_command_line(argc, argv, settings))
        return refuse_with_usage(pok_texts);
    // Declared outside the try, because the output opened after it is held here too.
    program_files files;
    if (!open_program_input(files, settings.pok_name, "POK"))
        return exit_status::refused;
    // the whole file is read and checked before the output is opened
    std::string text, out;
    // Reading and making the text can stop by exception; the opening and writing after it are
    // judged by return value.
    try {
        input_stream in;
        attach_input(in, files.inputs[0].get(), "Error reading POK file.\n");
        read_rest_of_input(in, text, pok_largest_file);
        make_trainer_text(settings, text, out);
    } catch (const fatal_stop& stop) {
        return stop.status;
    }
    // The same test as in make_trainer_text; the two must agree, or a patch would go out as a
    // listing.
    if (settings.request.chosen.empty()) {
        files.output.reset(STDOUT_FILENO);  // the listing
        return write_text(files, out, messages::write_failed);
    }
    // Reached only with a finished patch, so a refused trainer leaves an existing hex file
    // unopened.
    if (!open_program_output(files, settings.hex_name))
        return exit_status::refused;
    return write_text(files, out, messages::hex_write_failed);
}

}  // namespace mendle
