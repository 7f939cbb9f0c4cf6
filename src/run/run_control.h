// Run control: the command line, opening and closing the three streams,
// and the run itself between them.
#pragma once

#include "options/command_line.h"
#include "io/exit_status.h"
#include "io/streams.h"

namespace mendle {

// The whole program.
exit_status run_mendle(int argc, const char* const* argv);

// The tape walk (in tape mode) and the merge over streams already open;
// success, or the status of the fatal stop, whose message is out. The
// output is not flushed. With merged, hex is the text of a merged patch.
exit_status run_patch(const run_settings& settings, input_stream& input, input_stream& hex, output_stream& output,
                      const merged_patch* merged = nullptr);

// -check over streams already open: the listing goes to listing_output,
// which is not flushed; success when no byte differs, differs when some
// does, or the status of the fatal stop.
exit_status run_check(const run_settings& settings, input_stream& input, input_stream& hex,
                      output_stream& listing_output, const merged_patch* merged = nullptr);

// Several hex files already read: merged into one patch, then run as
// run_patch does (as run_check does with -check), each message about a
// record naming its file.
exit_status run_merged_patch(const run_settings& settings, input_stream& input, const std::vector<hex_file>& files,
                             output_stream& output);

// -list over the image already open: what it holds, one line a part,
// on output (not flushed); success, or the status of the fatal stop once
// what came before the fault is listed.
exit_status run_list(const image_settings& settings, input_stream& input, output_stream& output);

}  // namespace mendle
