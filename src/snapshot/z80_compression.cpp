#include "snapshot/z80_compression.h"

namespace mendle {

z80_decode_result z80_decode(const unsigned char* in, size_t count, unsigned char* out, size_t wanted,
                             bool stop_when_full, size_t& used)
{
    size_t at = 0, made = 0;
    while (at < count && !(stop_when_full && made == wanted)) {
        if (in[at] == 0xED && at + 1 < count && in[at + 1] == 0xED) {
            if (at + 4 > count)
                return z80_decode_result::input_ended;
            size_t run = in[at + 2];
            if (run == 0 || run > wanted - made)
                return z80_decode_result::bad;
            for (size_t i = 0; i < run; ++i)
                out[made++] = in[at + 3];
            at += 4;
        } else {
            if (made == wanted)
                return z80_decode_result::bad;
            out[made++] = in[at++];
        }
    }
    used = at;
    return made == wanted ? z80_decode_result::complete : z80_decode_result::input_ended;
}

void z80_encode(const unsigned char* in, size_t count, std::string& out)
{
    size_t at = 0;
    while (at < count) {
        unsigned char byte = in[at];
        size_t run = 1;
        while (at + run < count && run < 255 && in[at + run] == byte)
            ++run;
        if (run >= 5 || (byte == 0xED && run >= 2)) {
            out += static_cast<char>(0xED);
            out += static_cast<char>(0xED);
            out += static_cast<char>(run);
            out += static_cast<char>(byte);
            at += run;
            continue;
        }
        out += static_cast<char>(byte);
        ++at;
        // a run marker right after a lone ED would read as ED ED ED
        if (byte == 0xED && at < count)
            out += static_cast<char>(in[at++]);
    }
}

}  // namespace mendle
