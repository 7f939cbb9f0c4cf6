// Two checks on arbitrary bytes, chosen by the first byte's low bit:
// - compression: any bytes compressed and decoded come back the same,
//   and decoding them as they are stays inside its buffers;
// - snapshots: -z80 with a small patch; a run that succeeds writes a
//   snapshot that reads back with the patched RAM, and an end record
//   alone gives the file back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/fatal_stop.h"
#include "run_core.h"
#include "snapshot/z80_compression.h"
#include "snapshot/z80_snapshot.h"

namespace {

void check_compression(const unsigned char* data, size_t size)
{
    std::string packed;
    mendle::z80_encode(data, size, packed);
    std::string back(size, '\0');
    size_t used = 0;
    auto out = reinterpret_cast<unsigned char*>(back.data());
    auto in = reinterpret_cast<const unsigned char*>(packed.data());
    if (mendle::z80_decode(in, packed.size(), out, size, false, used) != mendle::z80_decode_result::complete ||
        back != std::string(reinterpret_cast<const char*>(data), size))
        std::abort();
    unsigned char page[mendle::bank_size];
    mendle::z80_decode(data, size, page, sizeof page, false, used);
    mendle::z80_decode(data, size, page, sizeof page, true, used);
}

struct patch {
    const char* hex;
    uint16_t address;
    std::string bytes;
};

const patch patches[] = {
    {":00000001FF\n", 0, ""},
    {":01400000556A\n:00000001FF\n", 0x4000, "\x55"},
    {":0240100001020000A9\n:00000001FF\n", 0x4010, "\x01\x02"},  // bad checksum: must fail
    {":01C00000EE51\n:00000001FF\n", 0xC000, "\xEE"},
    {":01FFFF00ED14\n:00000001FF\n", 0xFFFF, "\xED"},
};

std::string ram_of(const std::string& file)
{
    try {
        mendle::z80_snapshot snapshot = mendle::read_z80(file);
        return mendle::z80_ram(snapshot).visible;
    } catch (const mendle::fatal_stop&) {
        std::abort();  // mendle wrote a snapshot it cannot read
    }
}

void check_snapshot(const patch& p, const std::string& file)
{
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::z80;
    oracle::outcome core = fuzz::run_core(settings, file, p.hex, 1 + (file.size() * 31) % 4096);
    if (core.status != 0) {
        if (!core.output.empty())
            std::abort();  // nothing is written after a stop
        return;
    }
    if (p.bytes.empty()) {
        if (core.output != file)
            std::abort();
        return;
    }
    mendle::z80_snapshot before = mendle::read_z80(file);
    std::string expected = mendle::z80_ram(before).visible;
    size_t offset = p.address - 0x4000u;
    expected.replace(offset, p.bytes.size(), p.bytes);
    // the same page seen through another address shows the change too
    size_t slot = offset / mendle::bank_size, within = offset % mendle::bank_size;
    for (size_t other = 0; other < before.shown.size(); ++other)
        if (other != slot && before.shown[other] == before.shown[slot])
            expected.replace(other * mendle::bank_size + within, p.bytes.size(), p.bytes);
    if (ram_of(core.output) != expected)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if ((data[0] & 1) == 0) {
        check_compression(data + 1, size - 1);
        return 0;
    }
    const patch& p = patches[(data[0] >> 1) % (sizeof patches / sizeof patches[0])];
    check_snapshot(p, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
