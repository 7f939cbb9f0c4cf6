#include "snapshot/z80_compression.h"

#include <cstring>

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
            std::memset(out + made, in[at + 3], run);
            made += run;
            at += 4;
            continue;
        }
        // bytes that stand for themselves, up to the next ED that may
        // start a run (an ED is always taken as one byte here)
        const void* next_ed = std::memchr(in + at + 1, 0xED, count - at - 1);
        size_t span = next_ed ? static_cast<size_t>(static_cast<const unsigned char*>(next_ed) - in) - at : count - at;
        if (span > wanted - made) {
            if (!stop_when_full)
                return z80_decode_result::bad;
            span = wanted - made;  // what follows is for the caller
        }
        std::memcpy(out + made, in + at, span);
        made += span;
        at += span;
    }
    used = at;
    return made == wanted ? z80_decode_result::complete : z80_decode_result::input_ended;
}

void z80_encode(const unsigned char* in, size_t count, std::string& out)
{
    size_t start = out.size();
    out.resize(start + 2 * count + 4);  // a lone ED and its follower can take 2 bytes each; no more
    unsigned char* put = reinterpret_cast<unsigned char*>(out.data()) + start;
    unsigned char* const first = put;
    size_t at = 0;
    while (at < count) {
        // bytes unlike the next and not ED stand for themselves: the
        // common case, taken a stretch at a time
        size_t plain = at;
        while (plain + 1 < count && in[plain] != in[plain + 1] && in[plain] != 0xED)
            ++plain;
        std::memcpy(put, in + at, plain - at);
        put += plain - at;
        at = plain;
        unsigned char byte = in[at];
        size_t run = 1;
        while (at + run < count && run < 255 && in[at + run] == byte)
            ++run;
        if (run >= 5 || (byte == 0xED && run >= 2)) {
            *put++ = 0xED;
            *put++ = 0xED;
            *put++ = static_cast<unsigned char>(run);
            *put++ = byte;
            at += run;
            continue;
        }
        if (byte != 0xED) {  // a short run, each byte as itself
            for (size_t i = 0; i < run; ++i)
                *put++ = byte;
            at += run;
            continue;
        }
        // a lone ED; a run marker right after it would read as ED ED ED
        *put++ = byte;
        if (++at < count)
            *put++ = in[at++];
    }
    out.resize(start + static_cast<size_t>(put - first));
}

}  // namespace mendle
