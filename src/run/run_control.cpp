#include "run/run_control.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "io/fatal_stop.h"
#include "io/files.h"
#include "patch/patch_merge.h"
#include "snapshot/z80_snapshot.h"
#include "tape/block_locator.h"
#include "tape/tzx_walker.h"

namespace mendle {

// Byte for byte as scripts have always seen it; the last line has no
// newline.
static const char usage_text[] =
    "Syntax: mendle { options } inputfile { outputfile { hexfile })\n"
    "\nOptions are:\n"
    " -com:   File being patched is a CP/M COMmand file\n"
    " -sna:   File being patched is a Spectrum snapshot\n"
    " -tap:   File being patched is a Spectrum .TAP tapefile\n"
    " -bnnnn: Set base address of file being patched.\n"
    "         eg: -b7F80 for a file that loads at 7F80h\n"
    "\nExample:\n"
    "mendle -sna jetset.sna jetmono.sna < mono.hex\n"
    "\nIf outfile and hexfile are missing, stdout and stdin\n"
    "(respectively) will be used.";

static const char newer_options_text[] =
    "\n"
    "\nNewer options:\n"
    " -tzx:      File being patched is a Spectrum .TZX tapefile\n"
    " -z80:      File being patched is a Spectrum .Z80 snapshot, patched\n"
    "            at the addresses of its RAM (from 4000h)\n"
    " -find:     Patch the tape block that the first record loads into,\n"
    "            at the addresses its header gives\n"
    " --help:    Show this text\n"
    " --version: Show the version\n";

void print_usage()
{
    write_message("%s", usage_text);
    throw fatal_stop{1};
}

// With -find the first record's header is read ahead: its address picks
// the code block. An end record first leaves the choice as it is.
static code_block_choice choose_code_block(const run_settings& settings, hex_reader& reader)
{
    code_block_choice choice;
    if (settings.find_code_block) {
        record_header first = peek_record_header(reader);
        choice.by_address = !first.is_end;
        choice.address = first.address;
    }
    return choice;
}

static void patch_tzx(const code_block_choice& choice, uint16_t base_address, hex_reader& reader,
                      image_writer& writer)
{
    writer.tape_mode = true;
    writer.early_end_message = "Premature EOF on .TZX file\n";  // from the code block's flag on
    tzx_code_block block = find_tzx_code_block(writer, choice);
    record_limit limit{block.data_bytes, "the code block"};
    run_merge(reader, writer, choice.by_address ? block.header.start : base_address, limit);
}

// A snapshot is read whole, and the merge runs over its RAM in memory;
// the snapshot is written only once the whole patch has applied.
static void patch_z80(hex_reader& reader, image_writer& writer)
{
    std::string file;
    read_rest_of_input(*writer.input, file, z80_largest_file);
    z80_snapshot snapshot = read_z80(file);
    std::string ram = visible_ram(snapshot), patched;
    input_stream ram_input;
    output_stream ram_output;
    attach_input_bytes(ram_input, ram.data(), ram.size());
    attach_output_string(ram_output, patched);
    image_writer ram_writer;
    ram_writer.input = &ram_input;
    ram_writer.out = &ram_output;
    run_merge(reader, ram_writer, 0x4000, record_limit{ram.size(), "memory"});
    flush_output(ram_output);
    std::string out = write_z80(snapshot, file, patched);
    put_bytes(writer, reinterpret_cast<const unsigned char*>(out.data()), out.size());
}

static void patch_by_kind(const run_settings& settings, hex_reader& reader, image_writer& writer)
{
    switch (settings.kind) {
    case image_kind::plain:
        run_merge(reader, writer, settings.base_address);
        break;
    case image_kind::tap: {
        code_block_choice choice = choose_code_block(settings, reader);
        if (starts_as_tzx(*writer.input)) {
            patch_tzx(choice, settings.base_address, reader, writer);
            break;
        }
        writer.tape_mode = true;
        uint16_t load_address = find_bytes_block(writer, choice);
        run_merge(reader, writer, choice.by_address ? load_address : settings.base_address);
        break;
    }
    case image_kind::tzx:
        patch_tzx(choose_code_block(settings, reader), settings.base_address, reader, writer);
        break;
    case image_kind::z80:
        patch_z80(reader, writer);
        break;
    }
}

int run_patch(const run_settings& settings, input_stream& input, input_stream& hex,
              output_stream& output)
{
    image_writer writer;
    writer.out = &output;
    writer.input = &input;
    hex_reader reader;
    attach_hex_reader(reader, hex);
    try {
        patch_by_kind(settings, reader, writer);
    } catch (const fatal_stop& stop) {
        return stop.status;
    }
    return 0;
}

struct open_streams {
    int input_fd = -1;
    int hex_fd = -1;
    int output_fd = -1;
    struct stat input_status {};
    struct stat hex_status {};
    bool hex_known = false;  // hex_status is of a regular file or a named one
};

// The files the output must not be, as its messages call them.
static size_t guarded_files(const open_streams& streams, guarded_file* guarded)
{
    guarded[0] = {&streams.input_status, "input"};
    guarded[1] = {&streams.hex_status, "hex"};
    return streams.hex_known ? 2 : 1;
}

static int open_all(const run_settings& settings, open_streams& streams)
{
    streams.input_fd = open_for_reading(settings.input_name, streams.input_status);
    if (streams.input_fd < 0)
        return 1;
    if (settings.hex_name) {
        streams.hex_fd = open_for_reading(settings.hex_name, streams.hex_status);
        if (streams.hex_fd < 0)
            return 1;
        streams.hex_known = true;
    } else {
        streams.hex_fd = STDIN_FILENO;
        streams.hex_known = fstat(STDIN_FILENO, &streams.hex_status) == 0 &&
                            S_ISREG(streams.hex_status.st_mode);
    }
    guarded_file guarded[2];
    size_t count = guarded_files(streams, guarded);
    if (!settings.output_name) {
        if (!standard_output_allowed(guarded, count))
            return 1;
        streams.output_fd = STDOUT_FILENO;
        return 0;
    }
    streams.output_fd = open_output_file(settings.output_name, guarded, count);
    return streams.output_fd < 0 ? 1 : 0;
}

// Closing after a successful run: losing the last bytes is a failure.
static int close_after_success(const run_settings& settings, output_stream& output)
{
    if (!settings.output_name) {
        // some file systems report a lost write only at the close
        if (flush_output(output) && close(output.fd) == 0)
            return 0;
        write_message("Error writing output file.\n");
        return 3;
    }
    bool written = flush_output(output);
    int saved_errno = errno;
    bool closed = close(output.fd) == 0;
    if (written && closed)
        return 0;
    if (!written)
        errno = saved_errno;
    report_file_error(settings.output_name);
    return 3;
}

int run_mendle(int argc, const char* const* argv)
{
    // --help and --version answer on standard output and do nothing else
    if (std::string_view request = first_info_request(argc, argv); request == "--help") {
        write_answer(usage_text);
        write_answer(newer_options_text);
        return 0;
    } else if (!request.empty()) {
        write_answer("mendle " MENDLE_VERSION "\n");
        return 0;
    }
    run_settings settings;
    try {
        if (!read_command_line(argc, argv, settings))
            print_usage();
    } catch (const fatal_stop& stop) {
        return stop.status;
    }

    open_streams streams;
    int status = open_all(settings, streams);
    if (status == 0) {
        input_stream input;
        input_stream hex;
        output_stream output;
        attach_input(input, streams.input_fd, "Error reading input file.\n");
        attach_input(hex, streams.hex_fd, "Error reading hex file.\n");
        attach_output(output, streams.output_fd);
        grow_pipe(streams.input_fd);
        grow_pipe(streams.output_fd);
        status = run_patch(settings, input, hex, output);
        if (status == 0) {
            status = close_after_success(settings, output);
        } else {
            // what was written stays; a failure now changes nothing
            flush_output(output);
            if (settings.output_name)
                close(output.fd);
        }
    }
    if (settings.hex_name && streams.hex_fd >= 0)
        close(streams.hex_fd);
    if (streams.input_fd >= 0)
        close(streams.input_fd);
    return status;
}

}  // namespace mendle
