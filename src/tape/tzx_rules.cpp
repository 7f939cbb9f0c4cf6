/*
 * Works out how long a .TZX block's body is, so that a walker can step over blocks it does not
 * interpret. tzx_rule gives the row for an ID, and tzx_body_length applies it once the first
 * tzx_known_bytes of the body are read.
 */
#include "tape/tzx_rules.h"

namespace mendle {

tzx_length_rule tzx_rule(uint8_t id)
{
    switch (id) {
    // A field of 19 gives a body of 23 bytes: 4 known ones, then 19 of content.
    case 0x10: return {2, 2, 1, 4};
    case 0x11: return {15, 3, 1, 18};
    case 0x12: return {0, 0, 1, 4};
    case 0x13: return {0, 1, 2, 1};
    case 0x14: return {7, 3, 1, 10};
    case 0x15: return {5, 3, 1, 8};
    case 0x20: return {0, 0, 1, 2};
    case 0x21: return {0, 1, 1, 1};
    case 0x22: return {0, 0, 1, 0};
    case 0x23: return {0, 0, 1, 2};
    case 0x24: return {0, 0, 1, 2};
    case 0x25: return {0, 0, 1, 0};
    case 0x26: return {0, 2, 2, 2};
    case 0x27: return {0, 0, 1, 0};
    case 0x28: return {0, 2, 1, 2};
    case 0x2A: return {0, 0, 1, 4};
    case 0x2B: return {0, 0, 1, 5};
    case 0x30: return {0, 1, 1, 1};
    case 0x31: return {1, 1, 1, 2};
    case 0x32: return {0, 2, 1, 2};
    case 0x33: return {0, 1, 3, 1};
    case 0x34: return {0, 0, 1, 8};
    case 0x35: return {16, 4, 1, 20};
    case 0x40: return {1, 3, 1, 4};
    case 0x5A: return {0, 0, 1, 9};
    default: return {0, 4, 1, 4};  // 18, 19 and every block added after version 1.10
    }
}

uint64_t tzx_body_length(const tzx_length_rule& rule, const unsigned char* body)
{
    uint64_t field = 0;
    // Goes from the last byte down because the field is little-endian. For ID 0x13 a field of 3
    // gives 3 * 2 + 1 = 7.
    for (size_t i = rule.field_size; i > 0; --i)
        field = field * 256 + body[rule.field_offset + i - 1];
    return field * rule.scale + rule.fixed;
}

bool tzx_whole_bytes(uint8_t id, const unsigned char* body)
{
    if (id == 0x11)
        return body[12] == 8;
    if (id == 0x14)
        return body[4] == 8;
    return true;
}

}  // namespace mendle
