// Runs the streaming core in-process and compares it with the oracle.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "patch_oracle.h"
#include "io/fatal_stop.h"
#include "run/run_control.h"

namespace fuzz {

// Small patches the tape targets choose from, each with its first
// record's address: all are well-formed hex text but for a checksum error
// and a missing end record.
struct tape_patch {
    const char* hex;
    uint16_t first_address;
    bool has_records;
};

inline const tape_patch tape_patches[] = {
    {":00000001FF\n", 0, false},
    {":0180000055AA\n:00000001FF\n", 0x8000, true},
    {":048001000102030471\n:00000001FF\n", 0x8001, true},
    {":0180000055AA\n:02801000AABB09\n:00000001FF\n", 0x8000, true},
    {":10800000000102030405060708090A0B0C0D0E0FF8\n:00000001FF\n", 0x8000, true},
    {":0280FE00CAFEB8\n:00000001FF\n", 0x80FE, true},
    {":0180000055AA\n", 0x8000, true},  // no end record
    {":0160000055CA\n:00000001FF\n", 0x6000, true},
};

inline const tape_patch& choose_tape_patch(uint8_t choice)
{
    return tape_patches[choice % (sizeof tape_patches / sizeof tape_patches[0])];
}

inline oracle::outcome run_core(const mendle::run_settings& settings, const std::string& image,
                                const std::string& hex)
{
    static int messages = memfd_create("messages", 0);
    ftruncate(messages, 0);
    lseek(messages, 0, SEEK_SET);
    mendle::message_fd = messages;

    oracle::outcome result;
    mendle::input_stream input, hex_source;
    mendle::output_stream output;
    mendle::attach_input_bytes(input, image.data(), image.size());
    mendle::attach_input_bytes(hex_source, hex.data(), hex.size());
    mendle::attach_output_string(output, result.output);
    result.status = mendle::run_patch(settings, input, hex_source, output);
    mendle::flush_output(output);

    off_t size = lseek(messages, 0, SEEK_END);
    result.messages.resize(static_cast<size_t>(size));
    if (pread(messages, result.messages.data(), result.messages.size(), 0) != size)
        std::abort();
    return result;
}

inline void show(const char* what, const std::string& bytes)
{
    std::fprintf(stderr, "%s (%zu bytes):", what, bytes.size());
    for (size_t i = 0; i < bytes.size() && i < 256; ++i)
        std::fprintf(stderr, " %02x", static_cast<unsigned char>(bytes[i]));
    std::fprintf(stderr, "\n");
}

// A mismatch is a finding: show both sides and abort.
inline void expect_same(const oracle::outcome& core, const oracle::outcome& model)
{
    if (core.status == model.status && core.messages == model.messages && core.output == model.output)
        return;
    std::fprintf(stderr, "status: core %d, oracle %d\n", core.status, model.status);
    show("core messages", core.messages);
    show("oracle messages", model.messages);
    show("core output", core.output);
    show("oracle output", model.output);
    std::abort();
}

}  // namespace fuzz
