/*
 * Inflates and deflates whole buffers with zlib, reporting failure as false or an empty string,
 * and supplies functions that do so for every input when MENDLE_HAVE_ZLIB is not defined.
 */
#include "snapshot/szx_zlib.h"

#ifdef MENDLE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace mendle {

#ifdef MENDLE_HAVE_ZLIB

bool zlib_available()
{
    return true;
}

bool inflate_exactly(const unsigned char* in, size_t count, size_t wanted, std::string& out)
{
    out.assign(wanted, '\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<uInt>(count);
    stream.next_out = reinterpret_cast<unsigned char*>(out.data());
    stream.avail_out = static_cast<uInt>(wanted);
    // The whole input and the whole output space are given at once, so a single call with Z_FINISH
    // must reach the end of the stream.
    int result = inflate(&stream, Z_FINISH);
    // the stream ends, having filled the page, with no byte after it
    bool exact = result == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
    inflateEnd(&stream);
    return exact;
}

std::string deflate_best(const std::string& bytes)
{
    // Room for the worst case; compress2 then sets size to the length it used.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  static_cast<uLong>(bytes.size()), 9) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

#else

bool zlib_available()
{
    return false;
}

bool inflate_exactly(const unsigned char*, size_t, size_t, std::string&)
{
    return false;
}

std::string deflate_best(const std::string&)
{
    // A real zlib stream is never empty, so the caller can tell this from a result.
    return {};
}

#endif

}  // namespace mendle
