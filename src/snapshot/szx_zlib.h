// The one wrapper around zlib, for .SZX pages; nothing else uses zlib.
// Without zlib's headers at build time these report that there is none.
#pragma once

#include <cstddef>
#include <string>

namespace mendle {

// False when this build has no zlib, and so no .SZX support.
bool zlib_available();

// Inflates a zlib stream (RFC 1950, no preset dictionary) that must end
// exactly at the end of its bytes and give exactly wanted bytes; false
// for any other stream.
bool inflate_exactly(const unsigned char* in, size_t count, size_t wanted, std::string& out);

// The stream compress2 makes at level 9 (libspectrum's own call).
std::string deflate_best(const std::string& bytes);

}  // namespace mendle
