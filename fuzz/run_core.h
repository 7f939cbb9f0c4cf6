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
    bool one_record = true;  // at most one data record
};

inline const tape_patch tape_patches[] = {
    {":00000001FF\n", 0, false},
    {":0180000055AA\n:00000001FF\n", 0x8000, true},
    {":048001000102030471\n:00000001FF\n", 0x8001, true},
    {":0180000055AA\n:02801000AABB09\n:00000001FF\n", 0x8000, true, false},
    {":10800000000102030405060708090A0B0C0D0E0FF8\n:00000001FF\n", 0x8000, true},
    {":0280FE00CAFEB8\n:00000001FF\n", 0x80FE, true},
    {":0180000055AA\n", 0x8000, true},  // no end record
    {":0160000055CA\n:00000001FF\n", 0x6000, true},
};

// With one_record_only (-find), a patch of two records gives way to the
// one of its first.
inline const tape_patch& choose_tape_patch(uint8_t choice, bool one_record_only = false)
{
    const tape_patch& patch = tape_patches[choice % (sizeof tape_patches / sizeof tape_patches[0])];
    return one_record_only && !patch.one_record ? tape_patches[2] : patch;
}

inline void attach(mendle::input_stream& in, const std::string& bytes, size_t chunk)
{
    if (chunk == 0)
        mendle::attach_input_bytes(in, bytes.data(), bytes.size());
    else
        mendle::attach_input_chunks(in, bytes.data(), bytes.size(), chunk);
}

// One run of a core, given the output to write: its status, output and
// messages.
template <typename run_into>
oracle::outcome captured_run(run_into run)
{
    static int messages = memfd_create("messages", 0);
    ftruncate(messages, 0);
    lseek(messages, 0, SEEK_SET);
    mendle::message_fd = messages;

    oracle::outcome result;
    mendle::string_sink sink;
    mendle::output_stream output;
    mendle::attach_output(output, sink);
    result.status = mendle::status_code(run(output));
    mendle::flush_output(output);
    result.output = std::move(sink.bytes);

    off_t size = lseek(messages, 0, SEEK_END);
    result.messages.resize(static_cast<size_t>(size));
    if (pread(messages, result.messages.data(), result.messages.size(), 0) != size)
        std::abort();
    return result;
}

// One run, its inputs handed out chunk bytes a read (0: all at once).
inline oracle::outcome run_core_once(const mendle::run_settings& settings, const std::string& image,
                                     const std::string& hex, size_t chunk)
{
    return captured_run([&](mendle::output_stream& output) {
        mendle::input_stream input, hex_source;
        attach(input, image, chunk);
        attach(hex_source, hex, chunk);
        return mendle::run_patch(settings, input, hex_source, output);
    });
}

// A read size the fuzz input chooses, from 1 to 64.
inline size_t chunk_for(const uint8_t* data, size_t size)
{
    return size == 0 ? 1 : 1 + (data[size - 1] * 7u + size) % 64;
}

void expect_same(const oracle::outcome& core, const oracle::outcome& model);

// The run with the whole input at once, once a run with reads of chunk
// bytes has given the same: an answer must not depend on where reads end.
inline oracle::outcome run_core(const mendle::run_settings& settings, const std::string& image,
                                const std::string& hex, size_t chunk = 1)
{
    oracle::outcome whole = run_core_once(settings, image, hex, 0);
    expect_same(run_core_once(settings, image, hex, chunk), whole);
    return whole;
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
