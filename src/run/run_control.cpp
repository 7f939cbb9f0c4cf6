#include "run/run_control.h"

#include <new>

#include "frame/program_frame.h"
#include "io/fatal_stop.h"
#include "io/files.h"
#include "hex/release_check.h"
#include "io/messages.h"

namespace mendle {

// The first part byte for byte as scripts have always seen it (its last
// line has no newline); the option lines come from the table of kinds.
static const char* mendle_usage()
{
    static const std::string usage_text =
        "Syntax: mendle { options } inputfile { outputfile { hexfile })\n"
        "\nOptions are:\n" +
        kind_usage_lines(true, 9) +
        " -bnnnn: Set base address of file being patched.\n"
        "         eg: -b7F80 for a file that loads at 7F80h\n"
        "\nExample:\n"
        "mendle -sna jetset.sna jetmono.sna < mono.hex\n"
        "\nIf outfile and hexfile are missing, stdout and stdin\n"
        "(respectively) will be used.";
    return usage_text.c_str();
}

static const char* mendle_newer_options()
{
    static const std::string newer_options_text =
        "\n\nNewer options:\n" + kind_usage_lines(false, 12) + usage_line(find_option, find_help, 12) +
        usage_line("-file:NAME", file_help, 12) +
        usage_line("-check",
                   "List the bytes the patch would change (address, image,\n"
                   "patch); write no image. Status 0: none, 4: some",
                   12) +
        usage_line("-nocrc",
                   "Apply the records without the checks of the patch's\n"
                   "\"Made for\" lines (the release it was made for)",
                   12) +
        usage_line("-list",
                   "Show what the image holds, one line a part (tape blocks,\n"
                   "snapshot banks, disk files); no outputfile, no hexfile",
                   12) +
        usage_line("--help", "Show this text", 12) + usage_line("--version", "Show the version", 12) +
        "\nMore hexfiles may follow the first (with -check, the inputfile):\n"
        "all are applied as one patch, and two that write one byte with\n"
        "different values stop the run before anything is written.\n";
    return newer_options_text.c_str();
}

static const program_texts mendle_texts = {mendle_usage, mendle_newer_options, "mendle " MENDLE_VERSION "\n",
                                           is_mendle_option};

// The one place that runs an image by its kind.
static void patch_by_kind(const run_settings& settings, hex_reader& reader, image_writer& writer,
                          byte_listing* listing)
{
    const image_kind_row& row = row_for(settings);
    row.patch(settings_for_row(settings, row), reader, writer, listing);
}

// The run itself, with the output image or (-check) a listing instead.
static exit_status run_to(const run_settings& settings, input_stream& input, input_stream& hex,
                          output_stream& output, byte_listing* listing, const merged_patch* merged)
{
    const std::vector<record_origin>* origins = merged ? &merged->origins : nullptr;
    image_writer writer;
    writer.out = &output;
    writer.input = &input;
    hex_reader reader;
    attach_hex_reader(reader, hex);
    reader.origins = origins;
    reader.text.decoded = origins != nullptr;  // a merged patch holds its records as bytes
    origins_in_scope named({nullptr, origins});
    release_check release;
    // -check of a patch that says what it was made for: the listing waits
    // for the judgement, so that another release lists nothing
    string_sink held_listing;
    output_stream waiting_listing;
    attach_output(waiting_listing, held_listing);
    bool listing_waits = false;
    start_in_place(writer);
    try {
        release.lines = merged ? merged->made_for : made_for_lines(read_text_before_first_record(reader));
        if (!settings.no_crc && !release.lines.empty())
            reader.release = &release;
        output_stream* listing_output = listing ? listing->out : nullptr;
        if (listing && reader.release) {
            listing->out = &waiting_listing;
            listing_waits = true;
        }
        patch_by_kind(settings, reader, writer, listing);
        judge_release(reader.release);
        flush_held(writer);
        if (listing_waits) {
            flush_output(waiting_listing);
            listing->out = listing_output;
            if (!put_output(*listing_output, {reinterpret_cast<const unsigned char*>(held_listing.bytes.data()),
                                              held_listing.bytes.size()}))
                stop_run(exit_status::broken_io, "%s", messages::write_failed);
        }
    } catch (const fatal_stop& stop) {
        write_held(writer);  // what was written stays; a failure now changes nothing
        end_in_place(writer);
        return stop.status;
    } catch (const std::bad_alloc&) {
        write_held(writer);
        end_in_place(writer);
        return stop_out_of_memory();
    }
    end_in_place(writer);
    return listing && listing->any ? exit_status::differs : exit_status::success;
}

exit_status run_patch(const run_settings& settings, input_stream& input, input_stream& hex, output_stream& output,
                      const merged_patch* merged)
{
    return run_to(settings, input, hex, output, nullptr, merged);
}

exit_status run_check(const run_settings& settings, input_stream& input, input_stream& hex,
                      output_stream& listing_output, const merged_patch* merged)
{
    null_sink nowhere;
    output_stream image;
    attach_output(image, nowhere, false);
    byte_listing listing;
    listing.out = &listing_output;
    return run_to(settings, input, hex, image, &listing, merged);
}

exit_status run_list(const image_settings& settings, input_stream& input, output_stream& output)
{
    const image_kind_row& row = row_for(settings);
    // a stop leaves listed what came before the fault
    return status_of([&] { row.list(settings_for_row(settings, row), input, output); });
}

// The image, then each hex file (standard input for none), then the
// output; each only when the one before it opened.
static bool open_mendle_files(program_files& files, const run_settings& settings)
{
    if (!open_program_input(files, settings.input_name, "input"))
        return false;
    if (settings.hex_names.empty() && !settings.list && !open_program_input(files, nullptr, "hex"))
        return false;
    for (const char* name : settings.hex_names)
        if (!open_program_input(files, name, "hex"))
            return false;
    return open_program_output(files, settings.output_name);
}

exit_status run_merged_patch(const run_settings& settings, input_stream& input, const std::vector<hex_file>& files,
                             output_stream& output)
{
    merged_patch merged;
    if (exit_status status = status_of([&] { merged = merge_hex_files(files, merge_rules_for(settings)); });
        status != exit_status::success)
        return status;
    input_stream text;
    attach_input_bytes(text, merged.text.data(), merged.text.size());
    if (settings.check)
        return run_check(settings, input, text, output, &merged);
    return run_patch(settings, input, text, output, &merged);
}

// Each hex file read whole, every message then about it; success, or
// the status of the stop once its message is out.
static exit_status read_hex_files(const run_settings& settings, program_streams& streams, std::vector<hex_file>& files)
{
    return status_of([&] {
        for (size_t i = 0; i < settings.hex_names.size(); ++i) {
            origins_in_scope named({settings.hex_names[i], nullptr});
            files.push_back({settings.hex_names[i], read_hex_file(streams.inputs[i + 1])});
        }
    });
}

exit_status run_mendle(int argc, const char* const* argv)
{
    // --help and --version answer on standard output and do nothing else
    if (exit_status answered; answer_before_run(mendle_texts, argc, argv, answered))
        return answered;
    run_settings settings;
    if (!read_command_line(argc, argv, settings))
        return refuse_with_usage(mendle_texts);
    if (!kind_supported(settings.kind))
        return exit_status::refused;
    program_files files;
    if (!open_mendle_files(files, settings))
        return exit_status::refused;
    program_streams streams(files, "Error reading input file.\n", "Error reading hex file.\n");
    if (!settle_image_kind(settings, settings.input_name, streams.inputs[0]))
        return finish_program_output(files, streams.output, exit_status::refused, messages::write_failed);
    input_stream& input = streams.inputs[0];
    output_stream& output = streams.output;
    if (settings.list)
        return finish_program_output(files, output, run_list(settings, input, output), messages::write_failed);
    exit_status status;
    if (settings.hex_names.size() > 1) {
        std::vector<hex_file> texts;
        status = read_hex_files(settings, streams, texts);
        if (status == exit_status::success)
            status = run_merged_patch(settings, input, texts, output);
    } else if (settings.check) {
        status = run_check(settings, input, streams.inputs[1], output);
    } else {
        status = run_patch(settings, input, streams.inputs[1], output);
    }
    if (!settings.check)
        return finish_program_output(files, output, status, messages::write_failed);
    // the listing must reach standard output, whatever it says
    bool listed = status == exit_status::success || status == exit_status::differs;
    exit_status finished =
        finish_program_output(files, output, listed ? exit_status::success : status, messages::write_failed);
    return finished == exit_status::success ? status : finished;
}

}  // namespace mendle
