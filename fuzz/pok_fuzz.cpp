// Two checks on arbitrary bytes, chosen by the first byte's low bit:
// - the bytes as a .POK file: reading, listing and a patch of every
//   trainer stay inside their bounds whatever the text;
// - random trainers written as .POK text: read back the same, and every
//   poke (without a bank) is in the patch at its address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "io/fatal_stop.h"
#include "pok/pok_patch.h"

namespace {

void check_any_text(const uint8_t* data, size_t size)
{
    mendle::pok_file file = mendle::read_pok(std::string(reinterpret_cast<const char*>(data), size));
    if (file.fault)
        return;
    mendle::trainer_listing(file);
    mendle::trainer_request request;
    for (size_t i = 1; i <= file.trainers.size() && i < 20; ++i)
        request.chosen.push_back({i, true, 7});
    try {
        mendle::trainer_patch(file, request, "fuzz.pok");
    } catch (const mendle::fatal_stop&) {
    }
}

// The patch's data bytes by address, from its plain records.
std::map<unsigned, unsigned> bytes_of(const std::string& hex)
{
    std::map<unsigned, unsigned> bytes;
    for (size_t at = 0; at + 11 <= hex.size(); at = hex.find('\n', at) + 1) {
        auto pair = [&](size_t i) { return static_cast<unsigned>(std::stoul(hex.substr(at + i, 2), nullptr, 16)); };
        unsigned count = pair(1), address = pair(3) * 256 + pair(5), type = pair(7);
        if (type != 0)
            continue;
        for (unsigned i = 0; i < count; ++i)
            bytes[address + i] = pair(9 + 2 * i);
    }
    return bytes;
}

void check_written_trainers(const uint8_t* data, size_t size)
{
    // one trainer, a poke a pair of bytes: an address from 16384 and a value
    std::map<unsigned, unsigned> wanted;
    std::string text = "NFuzzed trainer\n";
    for (size_t i = 0; i + 2 < size; i += 3) {
        unsigned address = 16384 + (data[i] * 256u + data[i + 1]) % 49152;
        if (wanted.count(address))
            continue;
        wanted[address] = data[i + 2];
        text += std::string(i % 2 ? "M" : "M  ") + "8\t" + std::to_string(address) + "  " +
                std::to_string(data[i + 2]) + " 0" + (i % 3 ? "\r\n" : "\n");
    }
    if (wanted.empty())
        return;
    mendle::pok_file file = mendle::read_pok(text);
    if (file.fault || file.trainers.size() != 1 || file.trainers[0].pokes.size() != wanted.size())
        std::abort();
    mendle::trainer_request request;
    request.chosen.push_back({1, false, 0});
    request.record_length = 1 + size % 255;
    if (bytes_of(mendle::trainer_patch(file, request, "fuzz.pok")) != wanted)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int messages = [] {
        mendle::message_fd = -1;  // the messages of stops go nowhere
        return 0;
    }();
    (void)messages;
    if (size < 1)
        return 0;
    if (data[0] & 1)
        check_any_text(data + 1, size - 1);
    else
        check_written_trainers(data + 1, size - 1);
    return 0;
}
