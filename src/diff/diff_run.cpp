// mendle-diff's run: the command line, the files, the patch.
#include "diff/diff_command_line.h"
#include "diff/diff_run.h"
#include "diff/image_diff.h"
#include "frame/program_frame.h"
#include "io/files.h"
#include "io/messages.h"
#include "kinds/image_kinds.h"

namespace mendle {

static const char* diff_usage()
{
    return diff_usage_text().c_str();
}

static const program_texts diff_texts = {diff_usage, no_more_help, "mendle-diff " MENDLE_VERSION "\n", is_diff_option};

exit_status run_mendle_diff(int argc, const char* const* argv)
{
    if (exit_status answered; answer_before_run(diff_texts, argc, argv, answered))
        return answered;
    diff_settings settings;
    if (!read_diff_command_line(argc, argv, settings))
        return refuse_with_usage(diff_texts);
    if (!kind_supported(settings.image.kind))
        return exit_status::refused;
    // each opens only when the one before it did: the hex file is not
    // created when an image fails to open
    program_files files;
    if (!open_program_files(files, settings.original_name, "original", settings.modified_name, "modified",
                            settings.hex_name))
        return exit_status::refused;
    program_streams streams(files, "Error reading original file.\n", "Error reading modified file.\n");
    if (!settle_image_kind(settings.image, settings.original_name, streams.inputs[0]))
        return finish_program_output(files, streams.output, exit_status::refused, messages::hex_write_failed);
    exit_status status = make_patch(settings.image, settings.record_length, streams.inputs[0], streams.inputs[1],
                                    streams.output, settings.ram_only);
    return finish_program_output(files, streams.output, status, messages::hex_write_failed);
}

}  // namespace mendle
