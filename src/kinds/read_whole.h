// The adapter for kinds read whole (snapshots, disks): the file read into
// memory, at most largest bytes (one more is read to tell a file that is
// too long), patched there and written once the whole patch has applied.
// The kinds' rows take these as their patch and diff functions.
#pragma once

#include <string>

#include "io/fatal_stop.h"
#include "kinds/image_kinds.h"

namespace mendle {

using patch_in_memory = std::string (*)(const image_settings& settings, const std::string& file, hex_reader& reader,
                                        byte_listing* listing);
using diff_in_memory = void (*)(const image_settings& settings, const std::string& original,
                                const std::string& modified, image_pair& pair);

// Writes a file made in memory to the output.
inline void put_whole_file(image_writer& writer, const std::string& file)
{
    put_bytes(writer, {reinterpret_cast<const unsigned char*>(file.data()), file.size()});
}

// A longer file than largest (one byte more is read to tell) stops the
// run with "Bad <too_large> file", status 3, where too_large names the
// kind; without it the kind's reader judges the length.
inline void refuse_longer(const std::string& file, size_t largest, const char* too_large)
{
    if (too_large && file.size() > largest)
        stop_run(exit_status::broken_io, "Bad %s file\n", too_large);
}

// The input read whole, at most largest bytes and one more.
inline std::string read_whole_image(input_stream& in, size_t largest, const char* too_large = nullptr)
{
    std::string file;
    read_rest_of_input(in, file, largest);
    refuse_longer(file, largest, too_large);
    return file;
}

// Both images of a diff read whole, then judged.
inline void read_whole_pair(image_pair& pair, size_t largest, const char* too_large, std::string& original,
                            std::string& modified)
{
    read_rest_of_input(*pair.original, original, largest);
    read_rest_of_input(*pair.modified, modified, largest);
    refuse_longer(original, largest, too_large);
    refuse_longer(modified, largest, too_large);
}

template <size_t largest, patch_in_memory patch>
void patch_read_whole(const image_settings& settings, hex_reader& reader, image_writer& writer, byte_listing* listing)
{
    put_whole_file(writer, patch(settings, read_whole_image(*writer.input, largest), reader, listing));
}

template <size_t largest, diff_in_memory diff>
void diff_read_whole(const image_settings& settings, image_pair& pair, image_writer&)
{
    std::string original, modified;
    read_whole_pair(pair, largest, nullptr, original, modified);
    diff(settings, original, modified, pair);
}

}  // namespace mendle
