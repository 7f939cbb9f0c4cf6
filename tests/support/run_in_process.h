// Runs the cores of both programs in-process on bytes in memory, with the
// inputs handed out in chunks of several sizes: every answer must be the
// same however the reads fall.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "diff/image_diff.h"
#include "io/fatal_stop.h"
#include "run/run_control.h"

namespace test {

struct patch_result {
    int status;
    std::string output;
    std::string messages;

    bool operator==(const patch_result&) const = default;
};

// 0: the whole input in one buffer that never refills.
inline const std::vector<size_t> chunk_sizes = {0, 1, 2, 3, 7, mendle::stream_buffer_size};

inline void attach(mendle::input_stream& in, const std::string& bytes, size_t chunk)
{
    if (chunk == 0)
        mendle::attach_input_bytes(in, bytes.data(), bytes.size());
    else
        mendle::attach_input_chunks(in, bytes.data(), bytes.size(), chunk);
}

// Runs one core with its messages collected.
template <typename run_core>
patch_result collect(run_core run)
{
    patch_result result{};
    mendle::string_sink sink;
    mendle::output_stream output;
    mendle::attach_output(output, sink);
    int messages = memfd_create("messages", 0);
    int saved = mendle::message_fd;
    mendle::message_fd = messages;
    result.status = mendle::status_code(run(output));
    mendle::flush_output(output);
    mendle::message_fd = saved;
    result.output = std::move(sink.bytes);

    off_t size = lseek(messages, 0, SEEK_END);
    result.messages.resize(static_cast<size_t>(size));
    if (pread(messages, result.messages.data(), result.messages.size(), 0) != size)
        result.messages = "(messages lost)";
    close(messages);
    return result;
}

inline patch_result patch_in_chunks(const mendle::run_settings& settings, const std::string& image,
                                    const std::string& hex, size_t chunk)
{
    return collect([&](mendle::output_stream& output) {
        mendle::input_stream input, hex_source;
        attach(input, image, chunk);
        attach(hex_source, hex, chunk);
        return mendle::run_patch(settings, input, hex_source, output);
    });
}

inline patch_result check_in_chunks(const mendle::run_settings& settings, const std::string& image,
                                    const std::string& hex, size_t chunk)
{
    return collect([&](mendle::output_stream& listing) {
        mendle::input_stream input, hex_source;
        attach(input, image, chunk);
        attach(hex_source, hex, chunk);
        return mendle::run_check(settings, input, hex_source, listing);
    });
}

// The records alone, unless made_for: the "Made for" lines have tests of
// their own.
inline patch_result diff_in_chunks(const mendle::image_settings& settings, const std::string& original,
                                   const std::string& modified, size_t chunk, unsigned record_length = 16,
                                   bool ram_only = false, bool made_for = false)
{
    mendle::image_settings asked = settings;
    asked.no_crc = asked.no_crc || !made_for;
    return collect([&](mendle::output_stream& hex) {
        mendle::input_stream original_in, modified_in;
        attach(original_in, original, chunk);
        attach(modified_in, modified, chunk);
        return mendle::make_patch(asked, record_length, original_in, modified_in, hex, ram_only);
    });
}

inline void expect_same_result(const patch_result& first, const patch_result& other, size_t chunk)
{
    EXPECT_EQ(other.status, first.status) << "reads of " << chunk;
    EXPECT_EQ(other.output, first.output) << "reads of " << chunk;
    EXPECT_EQ(other.messages, first.messages) << "reads of " << chunk;
}

// The result of the run with the whole input at once, once every other
// read size has given the same.
// The result of run_at(chunk) with the whole input at once, once every
// other read size has given the same.
template <typename run_at_chunk>
patch_result same_at_every_read_size(run_at_chunk run_at)
{
    patch_result first = run_at(chunk_sizes[0]);
    for (size_t i = 1; i < chunk_sizes.size(); ++i)
        expect_same_result(first, run_at(chunk_sizes[i]), chunk_sizes[i]);
    return first;
}

inline patch_result patch_in_process(const mendle::run_settings& settings, const std::string& image,
                                     const std::string& hex)
{
    return same_at_every_read_size([&](size_t chunk) { return patch_in_chunks(settings, image, hex, chunk); });
}

inline patch_result diff_in_process(const mendle::image_settings& settings, const std::string& original,
                                    const std::string& modified, unsigned record_length = 16, bool ram_only = false,
                                    bool made_for = false)
{
    return same_at_every_read_size([&](size_t chunk) {
        return diff_in_chunks(settings, original, modified, chunk, record_length, ram_only, made_for);
    });
}

// -check: the listing as output, with every read size giving the same.
inline patch_result check_in_process(const mendle::run_settings& settings, const std::string& image,
                                     const std::string& hex)
{
    return same_at_every_read_size([&](size_t chunk) { return check_in_chunks(settings, image, hex, chunk); });
}

// One in-process run and all it must give.
struct patch_case {
    const char* name;
    std::string image;
    std::string hex;
    int status;
    std::string output;
    std::string messages;
    unsigned base = 0x8000;
};

inline void expect_patch(mendle::run_settings settings, const patch_case& c)
{
    settings.base_address = static_cast<uint16_t>(c.base);
    patch_result result = patch_in_process(settings, c.image, c.hex);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.output, c.output) << c.name;
    EXPECT_EQ(result.messages, c.messages) << c.name;
}

}  // namespace test
