#include "snapshot/z80_snapshot.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "io/byte_fields.h"
#include "io/fatal_stop.h"
#include "snapshot/z80_compression.h"

namespace mendle {

// Offsets into the header, and the machine numbers of versions 2 and 3
// (where they differ, the version 3 number is given as 3_).
namespace z80 {
constexpr size_t pc = 6;                  // 0 in versions 2 and 3
constexpr size_t flags = 12;              // bit 5: the RAM is compressed (version 1)
constexpr size_t base_header_size = 30;
constexpr size_t extra_length = 30;       // of the extra header
constexpr size_t machine = 34;
constexpr size_t port_7ffd = 35;
constexpr size_t hardware_flags = 37;     // bit 7: a 16K machine
constexpr size_t port_1ffd = 86;          // only in a 55-byte extra header
constexpr unsigned extra_version_2 = 23;
constexpr unsigned extra_version_3 = 54;
constexpr unsigned extra_version_3_long = 55;
constexpr unsigned machine_48k = 0, machine_48k_interface1 = 1, machine_3_48k_mgt = 3;
constexpr unsigned machine_2_128k = 3, machine_128k_4 = 4,  // version 2: with Interface 1; 3: plain
                   machine_3_128k_interface1 = 5, machine_3_128k_mgt = 6, machine_plus3 = 7,
                   machine_plus3_mistaken = 8, machine_pentagon = 9, machine_plus2 = 12, machine_plus2a = 13;
// The pages of RAM banks 5, 2 and 0 in a 48K snapshot; bank n of a 128K
// one is page n + 3.
constexpr unsigned page_bank5 = 8, page_bank2 = 4, page_bank0 = 5, first_bank_page = 3;
}  // namespace z80

[[noreturn]] static void stop_on_bad_z80()
{
    stop_run(exit_status::broken_io, "Bad .Z80 file\n");
}

[[noreturn]] static void stop_on_short_z80()
{
    stop_run(exit_status::broken_io, "Premature EOF on .Z80 file\n");
}

[[noreturn]] static void stop_on_unsupported_z80()
{
    stop_run(exit_status::refused, "Unsupported .Z80 file\n");
}

static const unsigned char* bytes_at(const std::string& file, size_t at)
{
    return reinterpret_cast<const unsigned char*>(file.data()) + at;
}

static void read_version_1(const std::string& file, z80_snapshot& snapshot)
{
    // A flags byte of 0xFF is taken as 1, which leaves bit 5 clear, so such a file is read as
    // uncompressed.
    unsigned flags = byte_at(file, z80::flags) == 0xFF ? 1 : byte_at(file, z80::flags);
    snapshot.compressed = (flags & 0x20) != 0;
    const size_t start = z80::base_header_size;
    // Version 1 has no page heads, so the whole RAM becomes one page numbered 0, with its contents
    // already at 48 KiB for the decoder to write into.
    z80_page ram{start, file.size() - start, !snapshot.compressed, 0, std::string(3 * bank_size, '\0')};
    unsigned char* out = reinterpret_cast<unsigned char*>(ram.contents.data());
    size_t used = 0;
    if (!snapshot.compressed) {
        // Raw RAM needs 30 + 49152 = 49182 bytes of file.
        if (file.size() < start + ram.contents.size())
            stop_on_short_z80();
        ram.contents = file.substr(start, ram.contents.size());
        used = ram.contents.size();
    } else {
        // Decoding stops once 48 KiB are out, and used then tells where the end marker should
        // begin. The stop functions do not return, so their cases need no break.
        switch (z80_decode(bytes_at(file, start), file.size() - start, out, ram.contents.size(), true, used)) {
        case z80_decode_result::complete: break;
        case z80_decode_result::input_ended: stop_on_short_z80();
        case z80_decode_result::bad: stop_on_bad_z80();
        }
    }
    std::string after = file.substr(start + used);
    // The length 4 is needed because the marker starts with a zero byte, which would otherwise end
    // the string at once. Whether it was there is remembered, so that writing repeats it.
    snapshot.end_marker = snapshot.compressed && after == std::string("\0\xED\xED\0", 4);
    // Compressed RAM may be followed by the marker or by nothing; raw RAM must end the file.
    if (!after.empty() && !snapshot.end_marker)
        stop_on_bad_z80();
    snapshot.pages.push_back(std::move(ram));
}

// The machine's memory: which pages are RAM banks and which banks its
// paging shows; a stop for machines that are not supported.
static void read_machine(const std::string& file, z80_snapshot& snapshot, unsigned extra)
{
    using namespace z80;
    unsigned number = byte_at(file, machine);
    int version = snapshot.version;
    // Machine number 3 depends on the version: a 48K class machine in version 3, a 128K one in
    // version 2.
    bool small = number == machine_48k || number == machine_48k_interface1 ||
                 (version == 3 && number == machine_3_48k_mgt);
    bool large = number == machine_128k_4 || number == machine_plus3 ||
                 number == machine_plus3_mistaken || number == machine_pentagon || number == machine_plus2 ||
                 number == machine_plus2a || (version == 2 && number == machine_2_128k) ||
                 (version == 3 && (number == machine_3_128k_interface1 || number == machine_3_128k_mgt));
    if (!small && !large)
        stop_on_unsupported_z80();
    // the all-RAM paging of the +2A/+3; on other machines the byte means
    // nothing and is kept as it is
    bool plus3_paging = number == machine_plus3 || number == machine_plus3_mistaken || number == machine_plus2a;
    // This port byte is at offset 86, the last byte of a header of 30 + 2 + 55. With an extra
    // header of 54 bytes that offset already belongs to the first page.
    if (extra == extra_version_3_long && plus3_paging && (byte_at(file, port_1ffd) & 1))
        stop_on_unsupported_z80();
    snapshot.banks_128k = large;
    // The 16K bit is heeded only for the small machines; a 128K one keeps all its banks whatever
    // it says.
    snapshot.only_16k = small && (byte_at(file, hardware_flags) & 0x80) != 0;
    if (large)
        snapshot.shown = {5, 2, static_cast<int>(byte_at(file, port_7ffd) & 7)};
    else
        snapshot.shown = snapshot.only_16k ? std::vector<int>{5} : std::vector<int>{5, 2, 0};
}

int bank_of_page(const z80_snapshot& snapshot, unsigned page)
{
    using namespace z80;
    // Page 3 is bank 0 and page 10 is bank 7; pages outside that range are not RAM banks.
    if (snapshot.banks_128k)
        return page >= first_bank_page && page < first_bank_page + bank_count ? static_cast<int>(page - first_bank_page)
                                                                             : -1;
    if (page == page_bank5)
        return 5;
    // Comes after the test for page 8, the one page a 16K machine has as RAM.
    if (snapshot.only_16k)
        return -1;
    return page == page_bank2 ? 2 : page == page_bank0 ? 0 : -1;
}

static void read_pages(const std::string& file, z80_snapshot& snapshot)
{
    // Kept by bank and not by page number, so pages that are not RAM may repeat.
    std::array<bool, bank_count> seen{};
    for (size_t at = snapshot.header_size; at < file.size();) {
        if (file.size() - at < 3)
            stop_on_short_z80();
        // Low byte first. The value 0xFFFF is no length but the mark of a raw page of 16384 bytes.
        unsigned length = byte_at(file, at) + 256 * byte_at(file, at + 1);
        z80_page page{at, length == 0xFFFF ? bank_size : length, length == 0xFFFF, byte_at(file, at + 2), {}};
        // The 3 bytes of the page head are known to be there from the test above, so the
        // subtraction cannot wrap.
        if (file.size() - at - 3 < page.stored)
            stop_on_short_z80();
        size_t used = 0;
        if (page.raw) {
            page.contents = file.substr(at + 3, bank_size);
        } else {
            page.contents.resize(bank_size);
            // The stored bytes must decode to exactly 16 KiB with none left over. Input that ends
            // early counts as a bad file here, since the page's own length was present in full.
            if (z80_decode(bytes_at(file, at + 3), page.stored, reinterpret_cast<unsigned char*>(page.contents.data()),
                           bank_size, false, used) != z80_decode_result::complete)
                stop_on_bad_z80();
        }
        int bank = bank_of_page(snapshot, page.number);
        if (bank >= 0) {
            if (seen[static_cast<size_t>(bank)])
                stop_on_bad_z80();  // a bank twice: which would be patched?
            seen[static_cast<size_t>(bank)] = true;
        }
        // Lands on the next page head, or exactly on the end of the file, which ends the loop.
        at += 3 + page.stored;
        snapshot.pages.push_back(std::move(page));
    }
}

z80_snapshot read_z80(const std::string& file)
{
    z80_snapshot snapshot;
    if (file.size() > z80_largest_file)
        stop_on_bad_z80();
    if (file.size() < z80::base_header_size)
        stop_on_short_z80();
    // Version 1 keeps its PC here; zero in both bytes means that an extra header follows.
    if (byte_at(file, z80::pc) != 0 || byte_at(file, z80::pc + 1) != 0) {
        read_version_1(file, snapshot);
        snapshot.shown = {5, 2, 0};
        return snapshot;
    }
    // The two length bytes at offsets 30 and 31 lie past the 30 bytes checked so far.
    if (file.size() < 32)
        stop_on_short_z80();
    unsigned extra = byte_at(file, z80::extra_length) + 256 * byte_at(file, z80::extra_length + 1);
    if (extra == z80::extra_version_2)
        snapshot.version = 2;
    else if (extra == z80::extra_version_3 || extra == z80::extra_version_3_long)
        snapshot.version = 3;
    else
        stop_on_unsupported_z80();
    // Gives 55, 86 or 87 bytes for extra headers of 23, 54 and 55.
    snapshot.header_size = z80::base_header_size + 2 + extra;
    // Must come before read_machine, which reads header bytes up to offset 86.
    if (file.size() < snapshot.header_size)
        stop_on_short_z80();
    read_machine(file, snapshot, extra);
    read_pages(file, snapshot);
    return snapshot;
}

snapshot_ram z80_ram(z80_snapshot& snapshot)
{
    snapshot_ram ram;
    ram.shown = snapshot.shown;
    if (snapshot.version == 1) {
        // These contents are copied, not moved, because write_z80 compares the new RAM with them.
        const std::string& all = snapshot.pages[0].contents;
        for (size_t slot = 0; slot < 3; ++slot)
            ram.banks[static_cast<size_t>(snapshot.shown[slot])] = all.substr(slot * bank_size, bank_size);
    } else {
        // The contents move to the banks, while the number, place and raw mark stay for write_z80.
        // Pages that are not RAM keep their contents.
        for (z80_page& page : snapshot.pages)
            if (int bank = bank_of_page(snapshot, page.number); bank >= 0)
                ram.banks[static_cast<size_t>(bank)] = std::move(page.contents);
    }
    ram.visible = view_of_banks(ram);
    return ram;
}

static void append_page(std::string& out, const z80_page& page, const std::string& contents, int version)
{
    std::string packed;
    // A page that was raw stays raw, so there is nothing to encode for it.
    if (!page.raw)
        z80_encode(reinterpret_cast<const unsigned char*>(contents.data()), contents.size(), packed);
    // In version 3 a page that would not shrink goes out raw. A version 2 page that was compressed
    // stays so even when it grows; at most about 32 KiB, its length still fits two bytes and
    // cannot be mistaken for 0xFFFF.
    if (page.raw || (version == 3 && packed.size() >= bank_size)) {
        out += "\xFF\xFF";
        out += static_cast<char>(page.number);
        out += contents;
        return;
    }
    out += static_cast<char>(packed.size() & 0xFF);
    out += static_cast<char>(packed.size() >> 8);
    out += static_cast<char>(page.number);
    out += packed;
}

std::string write_z80(const z80_snapshot& snapshot, const std::string& file, const snapshot_ram& ram)
{
    if (snapshot.version == 1) {
        const z80_page& page = snapshot.pages[0];
        std::string all;
        // Joins the banks in the order 5, 2, 0, the order in which z80_ram cut them out.
        for (int bank : snapshot.shown)
            all += ram.banks[static_cast<size_t>(bank)];
        // Encoding again could give other bytes for the same RAM, so unchanged RAM returns the
        // file itself. The changed flags play no part in version 1.
        if (all == page.contents)
            return file;
        // The header is kept whole, so its compression bit stays true: raw RAM is written raw and
        // compressed RAM is encoded again.
        std::string out = file.substr(0, z80::base_header_size);
        if (!snapshot.compressed)
            return out + all;
        // Appends after the header already in out.
        z80_encode(reinterpret_cast<const unsigned char*>(all.data()), all.size(), out);
        if (snapshot.end_marker)
            out += std::string("\0\xED\xED\0", 4);
        return out;
    }
    std::string out;
    out.reserve(file.size() + file.size() / 8);
    out.append(file, 0, snapshot.header_size);
    for (const z80_page& page : snapshot.pages) {
        int bank = bank_of_page(snapshot, page.number);
        // The test for -1 comes first, as a negative bank must not index the changed flags.
        if (bank < 0 || !ram.changed[static_cast<size_t>(bank)])  // as it was, byte for byte
            out.append(file, page.at, 3 + page.stored);
        else
            append_page(out, page, ram.banks[static_cast<size_t>(bank)], snapshot.version);
    }
    return out;
}

}  // namespace mendle
