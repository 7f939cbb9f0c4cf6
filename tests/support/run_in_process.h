// Runs the core in-process on bytes in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "io/fatal_stop.h"
#include "run/run_control.h"

namespace test {

struct patch_result {
    int status;
    std::string output;
    std::string messages;
};

inline patch_result patch_in_process(const mendle::run_settings& settings, const std::string& image,
                                     const std::string& hex)
{
    mendle::input_stream input, hex_source;
    mendle::output_stream output;
    patch_result result{};
    mendle::attach_input_bytes(input, image.data(), image.size());
    mendle::attach_input_bytes(hex_source, hex.data(), hex.size());
    mendle::attach_output_string(output, result.output);

    int messages = memfd_create("messages", 0);
    int saved = mendle::message_fd;
    mendle::message_fd = messages;
    result.status = mendle::run_patch(settings, input, hex_source, output);
    mendle::flush_output(output);
    mendle::message_fd = saved;

    off_t size = lseek(messages, 0, SEEK_END);
    result.messages.resize(static_cast<size_t>(size));
    if (pread(messages, result.messages.data(), result.messages.size(), 0) != size)
        result.messages = "(messages lost)";
    close(messages);
    return result;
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
