// mendle-diff: writes the Intel HEX patch that mendle applies to one
// image to give another.
#include <unistd.h>

#include "diff/diff_command_line.h"
#include "diff/image_diff.h"
#include "io/fatal_stop.h"
#include "io/files.h"
#include "io/messages.h"
#include "kinds/image_kinds.h"

namespace mendle {

static int run_mendle_diff(int argc, const char* const* argv)
{
    if (stop_on_unknown_option(argc, argv, is_diff_option))
        return status_code(exit_status::refused);
    if (std::string_view request = first_info_request(argc, argv); !request.empty())
        return status_code(answer_on_standard_output(
            {request == "--help" ? diff_usage_text : "mendle-diff " MENDLE_VERSION "\n"}));
    diff_settings settings;
    if (!read_diff_command_line(argc, argv, settings)) {
        write_message("%s", diff_usage_text);
        return status_code(exit_status::refused);
    }
    if (!kind_supported(settings.image.kind))
        return status_code(exit_status::refused);
    // each opens only when the one before it did: the hex file is not
    // created when an image fails to open
    program_files files;
    if (!open_program_input(files, settings.original_name, "original") ||
        !open_program_input(files, settings.modified_name, "modified") || !open_program_output_replacing(files, settings.hex_name))
        return status_code(exit_status::refused);
    input_stream original, modified;
    fd_sink sink(files.output.get());
    output_stream hex;
    attach_input(original, files.inputs[0].get(), "Error reading original file.\n");
    attach_input(modified, files.inputs[1].get(), "Error reading modified file.\n");
    attach_output(hex, sink);
    grow_pipe(files.inputs[0].get());
    grow_pipe(files.inputs[1].get());
    auto status = static_cast<exit_status>(make_patch(settings.image, settings.record_length, original, modified, hex, settings.ram_only));
    return status_code(finish_program_output(files, hex, status, messages::hex_write_failed));
}

}  // namespace mendle

int main(int argc, char** argv)
{
    mendle::hold_closed_standard_streams();
    return mendle::run_mendle_diff(argc, argv);
}
