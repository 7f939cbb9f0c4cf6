#include "snapshot/szx_snapshot.h"

#include <algorithm>
#include <cstring>

#include "io/byte_fields.h"
#include "io/fatal_stop.h"
#include "snapshot/side_by_side.h"
#include "snapshot/szx_zlib.h"

namespace mendle {

// Offsets and numbers of the format.
namespace szx {
constexpr char signature[4] = {'Z', 'X', 'S', 'T'};
constexpr size_t major = 4, machine = 6;
constexpr unsigned machine_16k = 0, machine_48k = 1, machine_48k_ntsc = 15, machine_128k = 2, machine_plus2 = 3,
                   machine_pentagon = 7, machine_plus2a = 4, machine_plus3 = 5, machine_plus3e = 6,
                   machine_128ke = 16;
constexpr size_t spcr_size = 8, spcr_7ffd = 1, spcr_1ffd = 2;
constexpr size_t ramp_flags = 0, ramp_page = 2, ramp_data = 3;
constexpr uint16_t compressed = 1;
}  // namespace szx

[[noreturn]] static void stop_on_bad_szx()
{
    stop_run(exit_status::broken_io, "Bad .SZX file\n");
}

[[noreturn]] static void stop_on_short_szx()
{
    stop_run(exit_status::broken_io, "Premature EOF on .SZX file\n");
}

[[noreturn]] static void stop_on_unsupported_szx()
{
    stop_run(exit_status::refused, "Unsupported .SZX file\n");
}

static bool is_id(const std::string& file, size_t at, const char* id)
{
    // Compares exactly four bytes, so id needs no terminating zero; the signature array has none.
    return file.compare(at, 4, id, 4) == 0;
}

// The machine's class: 16K, 48K or 128K; a stop for any other.
static void read_machine(const std::string& file, szx_snapshot& snapshot)
{
    using namespace szx;
    unsigned number = byte_at(file, machine);
    bool small = number == machine_16k || number == machine_48k || number == machine_48k_ntsc;
    snapshot.banks_128k = number == machine_128k || number == machine_plus2 || number == machine_pentagon ||
                     number == machine_plus2a || number == machine_plus3 || number == machine_plus3e ||
                     number == machine_128ke;
    if (!small && !snapshot.banks_128k)
        stop_on_unsupported_szx();
    snapshot.only_16k = number == machine_16k;
}

static void walk_chunks(const std::string& file, szx_snapshot& snapshot)
{
    for (size_t at = szx_header_size; at < file.size();) {
        // Both length tests subtract from what is left of the file instead of adding to at, so a
        // size field near 4 GiB cannot wrap round and pass.
        if (file.size() - at < szx_chunk_head_size)
            stop_on_short_szx();
        uint32_t size = word32_at(file, at + 4);
        if (file.size() - at - szx_chunk_head_size < size)
            stop_on_short_szx();
        snapshot.chunks.push_back({at, size, is_id(file, at, "RAMP")});
        // The tests above keep at no greater than the file size, and a chunk with no data still
        // moves it on by 8, so the walk ends.
        at += szx_chunk_head_size + size;
    }
}

static void read_paging(const std::string& file, szx_snapshot& snapshot)
{
    using namespace szx;
    if (!snapshot.banks_128k) {
        // A 16K machine shows bank 5 alone, which makes its view 16 KiB long; the paging chunk is
        // not looked at for either small class.
        snapshot.shown = snapshot.only_16k ? std::vector<int>{5} : std::vector<int>{5, 2, 0};
        return;
    }
    const szx_chunk* spcr = nullptr;
    for (const szx_chunk& chunk : snapshot.chunks) {
        if (!is_id(file, chunk.at, "SPCR"))
            continue;
        // The exact size guarantees that the two port bytes read below lie inside the chunk. A
        // second SPCR stops the run, as the two could disagree on the paging.
        if (spcr || chunk.size != spcr_size)
            stop_on_bad_szx();
        spcr = &chunk;
    }
    if (!spcr)
        stop_on_bad_szx();
    size_t data = spcr->at + szx_chunk_head_size;
    unsigned number = byte_at(file, machine);
    bool plus2a_class = number == machine_plus2a || number == machine_plus3 || number == machine_plus3e ||
                        number == machine_128ke;
    // Bit 0 of this byte counts only on the machines listed above; on the others it is ignored.
    if (plus2a_class && (byte_at(file, data + spcr_1ffd) & 1))
        stop_on_unsupported_szx();  // all-RAM paging
    // The low three bits select the bank at 0xC000: a port value of 0x17 shows bank 7.
    snapshot.shown = {5, 2, static_cast<int>(byte_at(file, data + spcr_7ffd) & 7)};
}

// The bank a page is, or -1 for a page the machine does not have.
static int bank_of(const szx_snapshot& snapshot, unsigned page)
{
    // Page numbers here are bank numbers. A page that gives -1 is still read and checked, but
    // never reaches the RAM and is copied through on writing.
    if (snapshot.banks_128k)
        return page < bank_count ? static_cast<int>(page) : -1;
    if (snapshot.only_16k)
        return page == 5 ? 5 : -1;
    return page == 5 || page == 2 || page == 0 ? static_cast<int>(page) : -1;
}

static void read_pages(const std::string& file, szx_snapshot& snapshot)
{
    using namespace szx;
    // One entry for each value the page byte can have, so pages outside the machine's RAM are also
    // refused when repeated.
    std::vector<bool> seen(256, false);
    for (size_t index = 0; index < snapshot.chunks.size(); ++index) {
        const szx_chunk& chunk = snapshot.chunks[index];
        if (!chunk.ramp)
            continue;
        // Without this test the subtraction for stored_size below would wrap to a huge count.
        if (chunk.size < ramp_data)
            stop_on_bad_szx();
        size_t data = chunk.at + szx_chunk_head_size;
        szx_page page{index, byte_at(file, data + ramp_page),
                      static_cast<uint16_t>(byte_at(file, data + ramp_flags) | byte_at(file, data + ramp_flags + 1) << 8),
                      {}};
        const unsigned char* stored = reinterpret_cast<const unsigned char*>(file.data()) + data + ramp_data;
        size_t stored_size = chunk.size - ramp_data;
        // (inflating takes a tenth of the time compressing does: a thread
        // a page would cost more than it saves)
        if (page.flags & compressed) {
            // One compressed page, even one outside the machine's RAM, lets write_szx compress any
            // page that changed.
            snapshot.any_compressed = true;
            if (!inflate_exactly(stored, stored_size, bank_size, page.bytes))
                stop_on_bad_szx();
        } else {
            if (stored_size != bank_size)
                stop_on_bad_szx();
            page.bytes.assign(reinterpret_cast<const char*>(stored), bank_size);
        }
        if (seen[page.number])
            stop_on_bad_szx();
        seen[page.number] = true;
        // Pages are added in chunk order, one for each RAMP chunk; write_szx counts on this when
        // it steps through both lists together.
        snapshot.pages.push_back(std::move(page));
    }
}

szx_snapshot read_szx(const std::string& file)
{
    szx_snapshot snapshot;
    // The signature is tested before the header length, so a short file of another kind is
    // reported as not .SZX and not as cut short.
    if (file.size() < 4 || !is_id(file, 0, szx::signature))
        stop_run(exit_status::refused, "Not a .SZX file\n");
    if (file.size() < szx_header_size)
        stop_on_short_szx();
    if (byte_at(file, szx::major) != 1)
        stop_on_unsupported_szx();
    if (file.size() > szx_largest_file)
        stop_on_bad_szx();
    read_machine(file, snapshot);
    walk_chunks(file, snapshot);
    // Needs the machine class from read_machine and the list from walk_chunks, so it cannot run
    // earlier.
    read_paging(file, snapshot);
    read_pages(file, snapshot);
    return snapshot;
}

snapshot_ram szx_ram(szx_snapshot& snapshot)
{
    snapshot_ram ram;
    ram.shown = snapshot.shown;
    // Only the bytes are moved out; the page number and flags stay behind for write_szx.
    for (szx_page& page : snapshot.pages)
        if (int bank = bank_of(snapshot, page.number); bank >= 0)
            ram.banks[static_cast<size_t>(bank)] = std::move(page.bytes);
    // Built after the banks are filled, since it copies them. A shown bank with no page in the
    // file appears as zeros.
    ram.visible = view_of_banks(ram);
    return ram;
}

// A changed page as it will be stored: compressed as libspectrum
// compresses it and checked by inflating it again, unless it would not
// shrink or the file holds no compressed page.
struct stored_page {
    // What follows the three bytes of flags and page number: a zlib stream, or the raw 16 KiB.
    std::string bytes;
    bool compressed = false;
    bool checked = true;  // false: the compressed stream did not give the page back
};

static stored_page store_page(const szx_snapshot& snapshot, const std::string& bytes)
{
    stored_page page;
    // An empty string means no stream, either because the file had no compressed page or because
    // deflating failed; both lead to raw storage.
    page.bytes = snapshot.any_compressed ? deflate_best(bytes) : std::string();
    // The stream must be strictly smaller: one of 16384 bytes gains nothing and the page goes out
    // raw.
    page.compressed = !page.bytes.empty() && page.bytes.size() < bank_size;
    if (page.compressed) {
        std::string back;
        page.checked = inflate_exactly(reinterpret_cast<const unsigned char*>(page.bytes.data()), page.bytes.size(),
                                       bank_size, back) &&
                       back == bytes;
    } else {
        page.bytes = bytes;
    }
    return page;
}

// Each changed page stored, side by side.
static std::vector<stored_page> store_pages(const szx_snapshot& snapshot, const std::vector<const std::string*>& pages)
{
    std::vector<stored_page> stored(pages.size());
    // Each job writes only its own element of a vector already at full size, so the threads need
    // no lock.
    run_side_by_side(pages.size(), [&](size_t i) {
        try {
            stored[i] = store_page(snapshot, *pages[i]);
        } catch (...) {  // out of memory: the page is reported as one that failed
            // An exception must not leave a job, so the failure is recorded here and
            // append_page_chunk stops the run later, on the calling thread.
            stored[i].checked = false;
        }
    });
    return stored;
}

static void append_page_chunk(std::string& out, const szx_page& page, const stored_page& stored)
{
    if (!stored.checked)
        stop_run(exit_status::broken_io, "Error compressing a .SZX page\n");
    // Only bit 0 follows the new form; the other flag bits are carried over from the original
    // page.
    uint16_t flags = static_cast<uint16_t>(stored.compressed ? page.flags | szx::compressed
                                                             : page.flags & ~szx::compressed);
    // Counts the flags and page number as well as the bytes, but not the 8-byte chunk head.
    uint32_t size = static_cast<uint32_t>(szx::ramp_data + stored.bytes.size());
    out += "RAMP";
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>(size >> shift & 0xFF);
    out += static_cast<char>(flags & 0xFF);
    out += static_cast<char>(flags >> 8);
    out += static_cast<char>(page.number);
    out += stored.bytes;
}

// The bank a RAMP chunk's page holds when the patch changed it, or -1.
static int changed_bank(const szx_snapshot& snapshot, const szx_page& page, const snapshot_ram& ram)
{
    int bank = bank_of(snapshot, page.number);
    return bank >= 0 && ram.changed[static_cast<size_t>(bank)] ? bank : -1;
}

std::string write_szx(const szx_snapshot& snapshot, const std::string& file, const snapshot_ram& ram)
{
    // Points into ram.banks to avoid copying 16 KiB a page; the banks must stay untouched until
    // store_pages returns.
    std::vector<const std::string*> changed;
    for (const szx_page& page : snapshot.pages)
        if (int bank = changed_bank(snapshot, page, ram); bank >= 0)
            changed.push_back(&ram.banks[static_cast<size_t>(bank)]);
    std::vector<stored_page> stored = store_pages(snapshot, changed);
    std::string out;
    out.reserve(file.size() + file.size() / 4);
    out.append(file, 0, szx_header_size);
    // next_page moves on at each RAMP chunk, next_stored only at changed ones. Both loops go
    // through the pages in the same order with the same changed_bank test, so each result meets
    // its own page; a different test in one would swap contents between pages.
    size_t next_page = 0, next_stored = 0;
    for (const szx_chunk& chunk : snapshot.chunks) {
        if (chunk.ramp) {
            const szx_page& page = snapshot.pages[next_page++];
            if (changed_bank(snapshot, page, ram) >= 0) {
                append_page_chunk(out, page, stored[next_stored++]);
                continue;
            }
        }
        out.append(file, chunk.at, szx_chunk_head_size + chunk.size);
    }
    return out;
}

}  // namespace mendle
