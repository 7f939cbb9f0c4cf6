// Arbitrary bytes as a .SZX file (mostly after a right header), patched
// with -szx by a small patch: the chunk walk and the inflating stay in
// their bounds, nothing is written after a stop, and a file mendle writes
// reads back with the patch in its RAM.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/fatal_stop.h"
#include "run_core.h"
#include "snapshot/szx_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    std::string file = std::string("ZXST\1\4") + static_cast<char>(data[0] % 18) + '\0' +
                       std::string(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (data[1] == 'N')
        file = std::string(reinterpret_cast<const char*>(data) + 2, size - 2);
    const char* hex = data[1] & 1 ? ":01800000AAD5\n:00000001FF\n" : ":00000001FF\n";
    mendle::run_settings settings;
    settings.kind = mendle::image_kind::szx;
    oracle::outcome core = fuzz::run_core(settings, file, hex, fuzz::chunk_for(data, size));
    if (core.status != 0) {
        if (!core.output.empty())
            std::abort();  // nothing is written after a stop
        return 0;
    }
    if ((data[1] & 1) == 0) {
        if (core.output != file)
            std::abort();  // an end record alone changes nothing
        return 0;
    }
    try {
        mendle::szx_snapshot read = mendle::read_szx(core.output);
        mendle::snapshot_ram ram = mendle::szx_ram(read);
        if (static_cast<unsigned char>(ram.visible[0x4000]) != 0xAA)
            std::abort();
    } catch (const mendle::fatal_stop&) {
        std::abort();  // mendle wrote a file it cannot read
    }
    return 0;
}
