// The round trip under random images and random edits: the patch that
// mendle-diff makes, applied by mendle to the original, gives the
// modified image, for every kind. The first byte picks the kind and the
// record length; the rest seeds the image and the edits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "diff/image_diff.h"
#include "io/fatal_stop.h"
#include "run_core.h"
#include "snapshot/z80_snapshot.h"
#include "support/szx_builder.h"
#include "support/tzx_builder.h"
#include "support/z80_builder.h"

namespace {

struct images {
    std::string original, modified;
    size_t checksum_at = SIZE_MAX;  // of a tape's code block: mendle writes its own
    size_t block_from = 0;          // its flag
};

// Edits a region: each following pair of fuzz bytes is an offset step and
// a new value.
void edit(std::string& bytes, size_t from, size_t size, const uint8_t* data, size_t count)
{
    size_t at = 0;
    for (size_t i = 0; i + 1 < count && size > 0; i += 2) {
        at = (at + data[i] * 37u + data[i] / 16u) % size;
        bytes[from + at] = static_cast<char>(data[i + 1]);
    }
}

images make_images(unsigned kind, const uint8_t* data, size_t size)
{
    images made;
    const test::bytes code = test::counting(300 + size % 200, static_cast<uint8_t>(size));
    switch (kind) {
    case 0: {  // plain, grown at the end by some bytes
        std::string image = test::page_bytes(static_cast<unsigned>(size)).substr(0, 1000 + size * 50);
        made.original = image;
        made.modified = image + std::string(size % 7, '\0') + (size % 3 ? "z" : "");
        edit(made.modified, 0, made.modified.size(), data, size);
        break;
    }
    case 1: {  // .TAP: the code block and the rest
        std::string head = test::tape_header(0, "l", 2) + test::tape_block(0xFF, {1, 2}) + test::tape_header(3, "c", 300);
        made.original = head + test::tape_block(0xFF, code) + test::tape_block(0xFF, test::counting(90));
        made.modified = made.original;
        made.block_from = head.size() + 2;
        made.checksum_at = made.block_from + 1 + code.size();
        edit(made.modified, head.size() + 3, made.modified.size() - head.size() - 3, data, size);
        break;
    }
    case 2: {  // .TZX: the code block's data only
        std::string head = test::tzx_file(test::tzx_header(3, "c", 300) + test::tzx_block(0x20, std::string(2, '\0')));
        std::string block = test::tzx_data(code);
        made.original = head + block + test::tzx_data({4, 5});
        made.modified = made.original;
        made.block_from = head.size() + 5;
        made.checksum_at = made.block_from + 1 + code.size();
        edit(made.modified, head.size() + 6, code.size(), data, size);
        break;
    }
    case 4:    // a 128K .Z80, every bank stored raw, any bank paged
    case 5: {  // a 128K .SNA of either length
        std::vector<std::string> banks, edited;
        for (unsigned bank = 0; bank < 8; ++bank)
            banks.push_back(test::page_bytes(30 + bank));
        edited = banks;
        for (unsigned bank = 0; bank < 8; ++bank)
            edit(edited[bank], 0, edited[bank].size(), data + bank, size > bank ? size - bank : 0);
        unsigned paged = size % 8;
        auto file = [&](const std::vector<std::string>& contents) {
            if (kind == 5) {
                std::string sna(27, '\x11');
                sna += contents[5] + contents[2] + contents[paged] + std::string("\x00\x80", 2) +
                       static_cast<char>(paged) + '\0';
                for (unsigned bank = 0; bank < 8; ++bank)
                    if (bank != 5 && bank != 2 && bank != paged)
                        sna += contents[bank];
                return sna;
            }
            std::vector<test::z80_page_part> pages;
            for (unsigned bank = 0; bank < 8; ++bank)
                pages.push_back({bank + 3, contents[bank], true});
            return test::z80_versioned(54, 4, pages, paged);
        };
        made.original = file(banks);
        made.modified = file(edited);
        break;
    }
    case 6: {  // .SZX of a 48K machine, its pages compressed as mendle compresses them
        std::string pages[3] = {test::page_bytes(5), test::page_bytes(2), test::page_bytes(0)};
        auto file = [&](const std::string* contents) {
            return test::szx_file(1, test::szx_ramp(5, contents[0], true) + test::szx_ramp(2, contents[1], true) +
                                         test::szx_ramp(0, contents[2], true));
        };
        made.original = file(pages);
        for (size_t page = 0; page < 3; ++page)
            edit(pages[page], 0, pages[page].size(), data + page, size > page ? size - page : 0);
        made.modified = file(pages);
        break;
    }
    default: {  // .Z80, pages stored raw so that the file comes back whole
        std::string p4 = test::page_bytes(4), p5 = test::page_bytes(5), p8 = test::page_bytes(8);
        made.original = test::z80_versioned(54, 0, {{4, p4, true}, {5, p5, true}, {8, p8, true}});
        made.modified = made.original;
        for (size_t page = 0; page < 3; ++page)
            edit(made.modified, 86 + 3 + page * 16387, 16384, data + page, size > page ? size - page : 0);
        break;
    }
    }
    return made;
}

std::string make_patch(const mendle::image_settings& settings, unsigned record_length, const images& made,
                       size_t chunk)
{
    mendle::input_stream original, modified;
    mendle::string_sink patch;
    mendle::output_stream hex;
    fuzz::attach(original, made.original, chunk);
    fuzz::attach(modified, made.modified, chunk);
    mendle::attach_output(hex, patch);
    if (mendle::make_patch(settings, record_length, original, modified, hex) != mendle::exit_status::success)
        std::abort();
    mendle::flush_output(hex);
    return patch.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4000)
        return 0;
    static int messages = memfd_create("messages", 0);
    mendle::message_fd = messages;
    unsigned kind = data[0] % 8;
    unsigned record_length = 1 + data[1] % 255;
    images made = make_images(kind, data + 2, size - 2);

    mendle::run_settings settings;
    const mendle::image_kind kinds[] = {mendle::image_kind::plain, mendle::image_kind::tap, mendle::image_kind::tzx,
                                        mendle::image_kind::z80,   mendle::image_kind::z80, mendle::image_kind::plain,
                                        mendle::image_kind::szx,   mendle::image_kind::z80};
    settings.kind = kinds[kind];
    settings.base_address = static_cast<uint16_t>(data[0] * 0x1234);
    if (kind == 5) {
        settings.base_address = 0x3FE5;
        settings.plain_kind = mendle::image_kind::sna;
    }
    // the patch must not depend on where reads end
    size_t chunk = fuzz::chunk_for(data, size);
    std::string patch = make_patch(settings, record_length, made, 0);
    if (make_patch(settings, record_length, made, chunk) != patch)
        std::abort();

    oracle::outcome applied = fuzz::run_core(settings, made.original, patch, chunk);
    if (applied.status != 0)
        std::abort();
    std::string expected = made.modified;
    if (made.checksum_at != SIZE_MAX) {
        uint8_t sum = 0;
        for (size_t i = made.block_from; i < made.checksum_at; ++i)
            sum ^= static_cast<uint8_t>(expected[i]);
        expected[made.checksum_at] = static_cast<char>(sum);
    }
    if (applied.output != expected) {
        std::fprintf(stderr, "kind %u, length %u, base %x: %zu bytes, %zu wanted\n%s", kind, record_length,
                     settings.base_address, applied.output.size(), expected.size(), patch.substr(0, 2000).c_str());
        std::abort();
    }
    return 0;
}
