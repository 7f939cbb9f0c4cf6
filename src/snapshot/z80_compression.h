// The run-length form of .Z80 memory: ED ED n b stands for n bytes b,
// every other byte for itself. Over byte buffers only.
#pragma once

#include <cstddef>
#include <string>

namespace mendle {

enum class z80_decode_result {
    complete,     // exactly the size wanted, and the input used up
    input_ended,  // the input ran out first, a run marker cut short included
    bad,          // a run of 0 bytes, or more bytes than wanted
};

// Decodes the whole input into out[0, wanted). With stop_when_full, stops
// as soon as wanted bytes are out and reports in used how much input that
// took; otherwise every byte of the input must decode into them.
z80_decode_result z80_decode(const unsigned char* in, size_t count, unsigned char* out, size_t wanted,
                             bool stop_when_full, size_t& used);

// The compressed form, appended to out: runs of 5 or more equal bytes,
// or 2 or more of 0xED, as ED ED n b in pieces of at most 255; the byte
// after a lone 0xED always as itself.
void z80_encode(const unsigned char* in, size_t count, std::string& out);

}  // namespace mendle
