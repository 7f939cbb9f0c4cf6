#include "disk/file_headers.h"

#include <algorithm>

namespace mendle {

namespace {

// +3DOS: "PLUS3DOS", 0x1A, ...; the BASIC header from 15; a sum of the
// first 127 bytes in the last.
constexpr char plus3dos_signature[] = "PLUS3DOS\x1A";
constexpr size_t plus3dos_type = 15, plus3dos_length = 16, plus3dos_start = 18, plus3dos_sum = 127;
constexpr unsigned plus3dos_code = 3;
// AMSDOS: the file type at 18, start at 21, length at 24; a 16-bit sum of
// the first 67 bytes at 67.
constexpr size_t amsdos_type = 18, amsdos_start = 21, amsdos_length = 24, amsdos_summed = 67;
constexpr unsigned amsdos_binary = 2;

uint16_t word_of(const unsigned char* first, size_t at)
{
    return static_cast<uint16_t>(first[at] | first[at + 1] << 8);
}

const char* plus3dos_kind(unsigned type)
{
    switch (type) {
    case 0: return "+3DOS program";
    case 1: return "+3DOS number array";
    case 2: return "+3DOS character array";
    case 3: return "+3DOS code";
    default: return "+3DOS";
    }
}

const char* amsdos_kind(unsigned type)
{
    switch (type) {
    case 0: return "AMSDOS BASIC";
    case 2: return "AMSDOS binary";
    default: return "AMSDOS";
    }
}

}  // namespace

file_header read_file_header(const unsigned char (&first)[file_header_size])
{
    unsigned sum = 0;
    for (size_t i = 0; i < plus3dos_sum; ++i)
        sum += first[i];
    if (std::equal(first, first + sizeof plus3dos_signature - 1, plus3dos_signature) &&
        (sum & 0xFF) == first[plus3dos_sum])
        return {true, first[plus3dos_type] == plus3dos_code, word_of(first, plus3dos_start),
                word_of(first, plus3dos_length), plus3dos_kind(first[plus3dos_type])};
    unsigned amsdos_sum = 0;
    bool all_zero = true;
    for (size_t i = 0; i < amsdos_summed; ++i) {
        amsdos_sum += first[i];
        all_zero = all_zero && first[i] == 0;
    }
    if (!all_zero && (amsdos_sum & 0xFFFF) == word_of(first, amsdos_summed))
        return {true, first[amsdos_type] == amsdos_binary, word_of(first, amsdos_start), word_of(first, amsdos_length),
                amsdos_kind(first[amsdos_type])};
    return {};
}

}  // namespace mendle
