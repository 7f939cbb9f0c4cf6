// Rules of .TZX tape files, over bytes only: the signature, how long each
// block's body is, and where a data block's content starts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mendle {

// "ZXTape!", 0x1A, then two version bytes that take any value.
inline constexpr unsigned char tzx_signature[8] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A};
inline constexpr size_t tzx_signature_size = 10;

// How a block's body length follows from its first bytes: a little-endian
// field of field_size bytes at field_offset, times scale, plus fixed.
struct tzx_length_rule {
    uint8_t field_offset;
    uint8_t field_size;  // 0: the body is always fixed bytes long
    uint8_t scale;
    uint8_t fixed;
};

tzx_length_rule tzx_rule(uint8_t id);

// The most body bytes any block's length takes to tell (block 35's).
inline constexpr size_t tzx_most_known_bytes = 20;

// The body bytes to read before the length is known; for the data
// blocks 10, 11 and 14 also where their content (flag, data, checksum)
// starts.
inline size_t tzx_known_bytes(const tzx_length_rule& rule)
{
    size_t through_field = size_t{rule.field_offset} + rule.field_size;
    return rule.field_size == 0 ? 0 : (rule.fixed > through_field ? rule.fixed : through_field);
}

// The body length, given the first tzx_known_bytes bytes of the body.
uint64_t tzx_body_length(const tzx_length_rule& rule, const unsigned char* body);

// 16 and 17 have a length that readers take two ways.
inline bool tzx_length_in_doubt(uint8_t id)
{
    return id == 0x16 || id == 0x17;
}

// Blocks whose content is a .TAP block: standard, turbo and pure data.
inline bool tzx_is_data_block(uint8_t id)
{
    return id == 0x10 || id == 0x11 || id == 0x14;
}

// Blocks that carry data bytes of any form.
inline bool tzx_carries_data(uint8_t id)
{
    return tzx_is_data_block(id) || id == 0x15 || id == 0x18 || id == 0x19;
}

// For a data block: every bit of its last byte is used, so its content
// is whole bytes as a .TAP block's is.
bool tzx_whole_bytes(uint8_t id, const unsigned char* body);

}  // namespace mendle
