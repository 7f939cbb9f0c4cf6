// .TZX tapes and -find in-process: the block walk, the code block, the
// limit of its data bytes and every stop, in tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_builder.h"
#include "support/run_in_process.h"
#include "support/tzx_builder.h"

using namespace test;

namespace {

// Runs each row with one shared run_settings, so tables differ just in the tape kind and the -find
// switch. A row reads: name, input, hex records, expected exit status, expected output, expected
// messages. The defaults choose a .TZX tape without -find, so a table of .TAP or plain input must
// pass its own kind.
void check_cases(const std::vector<patch_case>& cases, mendle::image_kind kind = mendle::image_kind::tzx,
                 bool find = false)
{
    mendle::run_settings settings;
    settings.kind = kind;
    settings.find_code_block = find;
    for (const patch_case& c : cases)
        expect_patch(settings, c);
}

// The records below address these eight bytes as 0x8000 to 0x8007, so an address minus 0x8000 is
// the index into this vector.
const bytes code = {0x3E, 0x02, 0x47, 0xC9, 1, 2, 3, 4};
// Differs from code at index 1 alone, where the record at 0x8001 lands. The tables compare whole
// tapes, so this vector, code and patch must change together.
const bytes patched_code = {0x3E, 0x05, 0x47, 0xC9, 1, 2, 3, 4};
const std::string patch = hex_record(0x8001, {0x05}) + end_record();
// A type 0 header is listed as a Program and passed over with its data. The records go to the data
// that follows a type 3 header, which is listed as Bytes.
const std::string loader = tzx_header(0, "loader", 5) + tzx_data({1, 2, 3, 4, 5});
const std::string code_header = tzx_header(3, "code", code.size());
// Names are padded to ten characters, and data blocks add no line. The order of the lines shows
// how far the walk read before it chose a block.
const std::string listing = "Program: loader    \nBytes:   code      \n";
// Flag byte, eight data bytes and checksum: ten bytes, without the length that leads a .TAP block.
// The same content can therefore be wrapped in any of the three data block kinds tested below.
const std::string code_content = tap_content(tape_block(0xFF, code));
// tape_block works out the checksum from the new data, so matching this needs a renewed checksum
// too. Turning 0x02 into 0x05 changes the XOR of the bytes by 0x07.
const std::string patched_content = tap_content(tape_block(0xFF, patched_code));

// One block of each length rule, as the walk must pass them.
std::string every_other_block()
{
    // The lengths sit in different places and units. Block 0x13 counts 2-byte pulses, so a count
    // of 2 means 1 + 2 * 2 = 5 bytes; 0x33 counts 3-byte entries, so 2 means six bytes more; 0x35
    // has its 4-byte length after 16 characters. Literals with a zero byte need an explicit size,
    // or std::string would end at the zero. Some are split in two because a hex escape would
    // swallow a following letter from a to f.
    const std::vector<std::string> blocks = {
        tzx_block(0x12, "abcd"),
        tzx_block(0x13, "\x02" + little_endian(0x1111, 2) + little_endian(0x2222, 2)),
        tzx_block(0x15, std::string("\x10\x00\x00\x00\x08", 5) + little_endian(3, 3) + "xyz"),
        tzx_block(0x18, little_endian(2, 4) + "cs"),
        tzx_block(0x19, little_endian(3, 4) + "gen"),
        tzx_block(0x20, little_endian(0, 2)),
        tzx_block(0x21, "\x05group"),
        tzx_block(0x22, ""),
        tzx_block(0x23, little_endian(1, 2)),
        tzx_block(0x24, little_endian(2, 2)),
        tzx_block(0x25, ""),
        tzx_block(0x26, little_endian(2, 2) + "wxyz"),
        tzx_block(0x27, ""),
        tzx_block(0x28, little_endian(3, 2) + "sel"),
        tzx_block(0x2A, std::string(4, '\0')),
        tzx_block(0x2B, std::string("\x01\x00\x00\x00\x01", 5)),
        tzx_block(0x30, "\x04text"),
        tzx_block(0x31, "\x05\x03msg"),
        tzx_block(0x32, little_endian(4, 2) + std::string("\x01\x00" "ab", 4)),
        tzx_block(0x33, "\x02" "abcdef"),
        tzx_block(0x34, "12345678"),
        tzx_block(0x35, "custom info id.." + little_endian(3, 4) + "c19"),
        tzx_block(0x40, std::string(1, '\0') + little_endian(2, 3) + "sn"),
        tzx_block(0x5A, "XTape!\x1A\x01\x14"),
        tzx_block(0x4B, little_endian(3, 4) + "new"),  // added after version 1.10
    };
    // The blocks are joined into one string so that a single wrong length shows: the walk would
    // then take its next block id from the wrong byte and lose its way before the code header.
    std::string all;
    for (const std::string& block : blocks)
        all += block;
    return all;
}

}  // namespace

// The tape may differ from the input in the patched data and its checksum, and nowhere else. The
// walk lists headers until it meets a Bytes header, patches the next data block and copies what
// follows without listing it, which is why a loader placed after the code adds no message.
TEST(Tzx, PatchesTheCodeBlockOfEachDataKind)
{
    const std::string others = every_other_block();
    // Blocks 0x12 and 0x13 carry no data bytes, so they may stand between a header and its code
    // block. The second one holds a count of 1 and a single 2-byte pulse.
    const std::string pulses = tzx_block(0x12, "abcd") + tzx_block(0x13, "\x01\x10\x20");
    check_cases({
        {"a standard speed block", tzx_file(loader + code_header + tzx_standard(code_content)), patch, 0,
         tzx_file(loader + code_header + tzx_standard(patched_content)), listing},
        {"a turbo block", tzx_file(code_header + tzx_turbo(code_content)), patch, 0,
         tzx_file(code_header + tzx_turbo(patched_content)), "Bytes:   code      \n"},
        {"a pure data block", tzx_file(code_header + tzx_pure_data(code_content)), patch, 0,
         tzx_file(code_header + tzx_pure_data(patched_content)), "Bytes:   code      \n"},
        {"blocks of every length rule ahead", tzx_file(others + code_header + tzx_standard(code_content)),
         patch, 0, tzx_file(others + code_header + tzx_standard(patched_content)), "Bytes:   code      \n"},
        {"pulses between the header and the code", tzx_file(code_header + pulses + tzx_standard(code_content)),
         patch, 0, tzx_file(code_header + pulses + tzx_standard(patched_content)), "Bytes:   code      \n"},
        {"a turbo header of 6 used bits is not a header",
         tzx_file(tzx_turbo(tap_content(tape_header(3, "odd")), 6) + code_header + tzx_standard(code_content)),
         patch, 0,
         tzx_file(tzx_turbo(tap_content(tape_header(3, "odd")), 6) + code_header + tzx_standard(patched_content)),
         "Bytes:   code      \n"},
        {"an end record alone", tzx_file(loader + code_header + tzx_standard(code_content)), end_record(), 0,
         tzx_file(loader + code_header + tzx_standard(code_content)), listing},
        {"the rest after the checksum is copied",
         tzx_file(code_header + tzx_standard(code_content) + loader), patch, 0,
         tzx_file(code_header + tzx_standard(patched_content) + loader), "Bytes:   code      \n"},
    });
    // -tap on a .TZX file walks it as -tzx would
    check_cases({{"-tap on a .TZX file", tzx_file(loader + code_header + tzx_standard(code_content)), patch, 0,
                  tzx_file(loader + code_header + tzx_standard(patched_content)), listing}},
                mendle::image_kind::tap);
}

// The limit is the block's own data length, eight bytes here, and not the end of the input. A
// record that crosses it is refused as a whole: with two bytes at 0x8007 even the first, which
// would fit, is not written.
TEST(Tzx, RecordsStayInsideTheCodeBlock)
{
    // The loader behind the code block supplies further bytes to read, so a patcher that merely
    // ran on to the end of the input would not stop at the limit.
    const std::string tape = tzx_file(code_header + tzx_standard(code_content) + loader);
    // What is already written when a first record is refused: the five bytes that open the
    // standard block (id, pause, length) and the flag byte. No data byte goes out, since the
    // record is judged before the data ahead of it is copied.
    const std::string head = tzx_file(code_header) + tzx_standard(code_content).substr(0, 6);
    bytes last = code;
    // Index 7 is address 0x8007, the last one a record may touch in this block.
    last[7] = 0x44;
    // The row at 0xFFFF guards against 16-bit wrap: two bytes from there end at 0x0001, which
    // would look low if end addresses were compared. A block of one flag byte or of none has no
    // room for data, so a record at 0x8000 is refused, while an end record alone lets such a block
    // through unchanged.
    check_cases({
        {"the last data byte", tape, hex_record(0x8007, {0x44}) + end_record(), 0,
         tzx_file(code_header + tzx_standard(tap_content(tape_block(0xFF, last))) + loader),
         "Bytes:   code      \n"},
        {"one byte past it", tape, hex_record(0x8007, {0x44, 0x55}) + end_record(), 1, head,
         "Bytes:   code      \nLine 1: Record past the end of the code block at 8007\n"},
        {"a gap past it", tape, hex_record(0x8008, {0x44}) + end_record(), 1, head,
         "Bytes:   code      \nLine 1: Record past the end of the code block at 8008\n"},
        {"the limit counts bytes, not addresses",
         tzx_file(code_header + tzx_standard(code_content)), hex_record(0xFFFF, {1, 2}) + end_record(), 1,
         tzx_file(code_header) + tzx_standard(code_content).substr(0, 6),
         "Bytes:   code      \nLine 1: Record past the end of the code block at ffff\n"},
        {"a block too short for a checksum", tzx_file(code_header + tzx_standard("\xFF") + loader),
         hex_record(0x8000, {1}) + end_record(), 1, tzx_file(code_header + tzx_standard("\xFF")),
         "Bytes:   code      \nLine 1: Record past the end of the code block at 8000\n"},
        {"a block too short, unpatched", tzx_file(code_header + tzx_standard("") + loader), end_record(), 0,
         tzx_file(code_header + tzx_standard("") + loader), "Bytes:   code      \n"},
    });
}

// Status 1 marks input that is understood but refused, status 3 input that ends too early. Blocks
// already passed stay in the output in both cases. A block cut in its data is written as far as it
// goes, but one cut inside its length or inside a tape header adds nothing.
TEST(Tzx, BrokenAndUnsupportedTapesStop)
{
    const std::string code_block = tzx_standard(code_content);
    // Of the 15 bytes of the block ten remain: five of block header, the flag and four data bytes.
    // The expected output therefore has the new 0x05 at index 7 and then the two bytes at 8 and 9,
    // which is where size() - 13 comes from.
    const std::string cut_code = tzx_file(code_header) + code_block.substr(0, code_block.size() - 5);
    // An unsupported block is named by its id in hex and none of it is written. A data block with
    // 6 used bits is refused only where the code is due; before the header it is passed over. The
    // last rows cut the tape at the checksum with nothing to patch, as the missing byte must be
    // noticed even then.
    check_cases({
        {"not a .TZX file", "ZXTape?\x1A\x01\x14", patch, 1, "", "Not a .TZX file\n"},
        {"a .TAP file", tape_header(3, "code", 2), patch, 1, "", "Not a .TZX file\n"},
        {"an empty file", "", patch, 3, "", "Premature EOF on .TZX file\n"},
        {"a signature cut short", "ZXTape!\x1A\x01", patch, 3, "", "Premature EOF on .TZX file\n"},
        {"no Bytes header", tzx_file(loader), patch, 3, tzx_file(loader),
         "Program: loader    \nPremature EOF on .TZX file\n"},
        {"a block cut short", tzx_file(tzx_data({1, 2, 3, 4, 5}).substr(0, 8)), patch, 3,
         tzx_file(tzx_data({1, 2, 3, 4, 5}).substr(0, 8)), "Premature EOF on .TZX file\n"},
        {"a length cut short", tzx_file(loader.substr(0, 3)), patch, 3, tzx_file(""),
         "Premature EOF on .TZX file\n"},
        {"a header cut short", tzx_file(code_header.substr(0, 12)), patch, 3, tzx_file(""),
         "Premature EOF on .TZX file\n"},
        {"block 16 ahead", tzx_file(loader + tzx_block(0x16, little_endian(4, 4) + "abcd") + code_header), patch,
         1, tzx_file(loader), "Program: loader    \nUnsupported block 16 on .TZX file\n"},
        {"block 17 ahead", tzx_file(tzx_block(0x17, little_endian(4, 4) + "abcd")), patch, 1, tzx_file(""),
         "Unsupported block 17 on .TZX file\n"},
        {"a code block of 6 used bits", tzx_file(code_header + tzx_turbo(code_content, 6)), patch, 1,
         tzx_file(code_header), "Bytes:   code      \nUnsupported block 11 on .TZX file\n"},
        {"a pure data code block of 6 used bits", tzx_file(code_header + tzx_pure_data(code_content, 6)), patch,
         1, tzx_file(code_header), "Bytes:   code      \nUnsupported block 14 on .TZX file\n"},
        {"pure tone data after the header",
         tzx_file(code_header + tzx_block(0x15, std::string("\x10\x00\x00\x00\x08", 5) + little_endian(3, 3) + "xyz")), patch, 1,
         tzx_file(code_header), "Bytes:   code      \nUnsupported block 15 on .TZX file\n"},
        {"the input ends inside the code block", cut_code, patch, 3,
         tzx_file(code_header) + code_block.substr(0, 7) + "\x05" + code_block.substr(8, code_block.size() - 13),
         "Bytes:   code      \nPremature EOF on .TZX file\n"},
        {"the input ends before the first patched byte", tzx_file(code_header) + code_block.substr(0, 6),
         patch, 3, tzx_file(code_header) + code_block.substr(0, 6), "Bytes:   code      \nPremature EOF on .TZX file\n"},
        {"a flag-only block without its checksum", tzx_file(code_header) + tzx_standard("\xFF\xFF").substr(0, 6),
         end_record(), 3, tzx_file(code_header) + tzx_standard("\xFF\xFF").substr(0, 6),
         "Bytes:   code      \nPremature EOF on .TZX file\n"},
        {"the input ends at the checksum", tzx_file(code_header) + code_block.substr(0, code_block.size() - 1),
         end_record(), 3, tzx_file(code_header) + code_block.substr(0, code_block.size() - 1),
         "Bytes:   code      \nPremature EOF on .TZX file\n"},
    });
}

// A loader, a SCREEN$ at 16384 and the CODE at 24576, on both kinds.
TEST(Find, PatchesTheBlockThatLoadsTheFirstRecord)
{
    const bytes picture(16, 0x00);
    const bytes program = {0xAF, 0xC9, 0x00, 0x00};
    const auto tap_of = [](const bytes& screen, const bytes& code_bytes) {
        return tape_header(0, "loader", 5) + tape_block(0xFF, {1, 2, 3, 4, 5}) +
               tape_header(3, "screen", 6912, 16384) + tape_block(0xFF, screen) +
               tape_header(3, "code", 4, 24576) + tape_block(0xFF, code_bytes);
    };
    const auto tzx_of = [](const bytes& screen, const bytes& code_bytes) {
        return tzx_file(tzx_header(0, "loader", 5) + tzx_data({1, 2, 3, 4, 5}) +
                        tzx_header(3, "screen", 6912, 16384) + tzx_data(screen) +
                        tzx_header(3, "code", 4, 24576) + tzx_data(code_bytes));
    };
    bytes new_picture = picture;
    new_picture[0] = 0x55;
    const std::string three = "Program: loader    \nBytes:   screen    \nBytes:   code      \n";
    const std::string two = "Program: loader    \nBytes:   screen    \n";
    const std::string at_code = hex_record(0x6001, {0x3C}) + end_record();
    const std::string at_screen = hex_record(0x4000, {0x55}) + end_record();
    const std::string nowhere = hex_record(0x1000, {0x55}) + end_record();
    check_cases({
        {"in the CODE block", tap_of(picture, program), at_code, 0, tap_of(picture, {0xAF, 0x3C, 0, 0}), three},
        {"in the picture", tap_of(picture, program), at_screen, 0, tap_of(new_picture, program), two},
        {"nowhere", tap_of(picture, program), nowhere, 1, tap_of(picture, program),
         three + "Line 1: No code block loads at 1000 on .TAP file\n"},
        {"an end record first acts as without -find", tap_of(picture, program), end_record(), 0,
         tap_of(picture, program), two},
        // the block named by address holds the records, as in a .TZX
        {"past the block's data", tap_of(picture, program), hex_record(0x6003, {1, 2}) + end_record(), 1,
         tap_of(picture, program).substr(0, tap_of(picture, program).size() - 5),
         three + "Line 1: Record past the end of the code block at 6003\n"},
        // a block a record reaches must be there whole, as in a .TZX
        {"the block cut short before a record", tap_of(picture, program).substr(0, tap_of(picture, program).size() - 3),
         hex_record(0x6003, {7}) + end_record(), 3, tap_of(picture, program).substr(0, tap_of(picture, program).size() - 3),
         three + "Premature EOF on .TAP file\n"},
        {"the block cut short after the records", tap_of(picture, program).substr(0, tap_of(picture, program).size() - 2),
         at_code, 3, tap_of(picture, {0xAF, 0x3C, 0, 0}).substr(0, tap_of(picture, program).size() - 2),
         three + "Premature EOF on .TAP file\n"},
        {"the matching header ends the tape", tap_of(picture, program).substr(0, tap_of(picture, program).size() - 8),
         at_code, 3, tap_of(picture, program).substr(0, tap_of(picture, program).size() - 8),
         three + "Premature EOF on .TAP file\n"},
    }, mendle::image_kind::tap, true);
    check_cases({
        {"in the CODE block", tzx_of(picture, program), at_code, 0, tzx_of(picture, {0xAF, 0x3C, 0, 0}), three},
        {"in the picture", tzx_of(picture, program), at_screen, 0, tzx_of(new_picture, program), two},
        {"nowhere", tzx_of(picture, program), nowhere, 1, tzx_of(picture, program),
         three + "Line 1: No code block loads at 1000 on .TZX file\n"},
        {"past the block's data", tzx_of(picture, program), hex_record(0x6003, {1, 2}) + end_record(), 1,
         tzx_of(picture, program).substr(0, tzx_of(picture, program).size() - 5),
         three + "Line 1: Record past the end of the code block at 6003\n"},
        {"the matching header ends the tape", tzx_of(picture, program).substr(0, tzx_of(picture, program).size() - 11),
         at_code, 3, tzx_of(picture, program).substr(0, tzx_of(picture, program).size() - 11),
         three + "Premature EOF on .TZX file\n"},
    }, mendle::image_kind::tzx, true);
    // without a tape kind -find changes nothing
    check_cases({{"a plain image", "abc", hex_record(0x8001, {'X'}) + end_record(), 0, "aXc", ""}},
                mendle::image_kind::plain, true);
}
