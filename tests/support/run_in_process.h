// Runs the core in-process on bytes in memory.
#pragma once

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

}  // namespace test
