// The adapter for kinds read whole (snapshots): the file read into
// memory, at most largest bytes (one more is read to tell a file that is
// too long), patched there and written once the whole patch has applied.
// The kinds' rows take these as their patch and diff functions.
#pragma once

#include <string>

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

template <size_t largest, patch_in_memory patch>
void patch_read_whole(const image_settings& settings, hex_reader& reader, image_writer& writer, byte_listing* listing)
{
    std::string file;
    read_rest_of_input(*writer.input, file, largest);
    put_whole_file(writer, patch(settings, file, reader, listing));
}

template <size_t largest, diff_in_memory diff>
void diff_read_whole(const image_settings& settings, image_pair& pair, image_writer&)
{
    std::string original, modified;
    read_rest_of_input(*pair.original, original, largest);
    read_rest_of_input(*pair.modified, modified, largest);
    diff(settings, original, modified, pair);
}

}  // namespace mendle
