// mendle-diff: writes the Intel HEX patch that mendle applies to one
// image to give another.
#include <cerrno>
#include <unistd.h>

#include "diff/diff_command_line.h"
#include "diff/image_diff.h"
#include "io/fatal_stop.h"
#include "io/files.h"

namespace mendle {

struct diff_files {
    int original_fd = -1;
    int modified_fd = -1;
    int hex_fd = -1;
    struct stat original_status {};
    struct stat modified_status {};
};

// Each opens only when the one before it did; the hex file is not
// created when an image fails to open.
static int open_diff_files(const diff_settings& settings, diff_files& files)
{
    files.original_fd = open_for_reading(settings.original_name, files.original_status);
    if (files.original_fd < 0)
        return 1;
    files.modified_fd = open_for_reading(settings.modified_name, files.modified_status);
    if (files.modified_fd < 0)
        return 1;
    const guarded_file guarded[] = {{&files.original_status, "original"}, {&files.modified_status, "modified"}};
    if (!settings.hex_name) {
        if (!standard_output_allowed(guarded, 2))
            return 1;
        files.hex_fd = STDOUT_FILENO;
        return 0;
    }
    files.hex_fd = open_output_file(settings.hex_name, guarded, 2);
    return files.hex_fd < 0 ? 1 : 0;
}

static int close_hex(const diff_settings& settings, output_stream& hex, int status)
{
    bool written = flush_output(hex);
    if (!settings.hex_name) {
        if (status == 0 && !(written && close(hex.fd) == 0)) {
            write_message("Error writing hex file.\n");
            return 3;
        }
        return status;
    }
    int saved_errno = errno;
    bool closed = close(hex.fd) == 0;
    if (status != 0 || (written && closed))
        return status;
    if (!written)
        errno = saved_errno;
    report_file_error(settings.hex_name);
    return 3;
}

static int run_mendle_diff(int argc, const char* const* argv)
{
    std::string_view request = first_info_request(argc, argv);
    if (!request.empty()) {
        write_answer(request == "--help" ? diff_usage_text : "mendle-diff " MENDLE_VERSION "\n");
        return 0;
    }
    diff_settings settings;
    if (!read_diff_command_line(argc, argv, settings)) {
        write_message("%s", diff_usage_text);
        return 1;
    }
    diff_files files;
    int status = open_diff_files(settings, files);
    if (status == 0) {
        input_stream original, modified;
        output_stream hex;
        attach_input(original, files.original_fd, "Error reading original file.\n");
        attach_input(modified, files.modified_fd, "Error reading modified file.\n");
        attach_output(hex, files.hex_fd);
        grow_pipe(files.original_fd);
        grow_pipe(files.modified_fd);
        status = make_patch(settings.image, settings.record_length, original, modified, hex);
        status = close_hex(settings, hex, status);
    }
    if (files.modified_fd >= 0)
        close(files.modified_fd);
    if (files.original_fd >= 0)
        close(files.original_fd);
    return status;
}

}  // namespace mendle

int main(int argc, char** argv)
{
    mendle::hold_closed_standard_streams();
    return mendle::run_mendle_diff(argc, argv);
}
