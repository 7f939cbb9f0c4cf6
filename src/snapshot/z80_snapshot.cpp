#include "snapshot/z80_snapshot.h"

#include <algorithm>
#include <cstring>

#include "io/fatal_stop.h"
#include "snapshot/z80_compression.h"

namespace mendle {

[[noreturn]] static void stop_on_bad_z80()
{
    stop_run(3, "Bad .Z80 file\n");
}

[[noreturn]] static void stop_on_short_z80()
{
    stop_run(3, "Premature EOF on .Z80 file\n");
}

[[noreturn]] static void stop_on_unsupported_z80()
{
    stop_run(1, "Unsupported .Z80 file\n");
}

static unsigned byte_at(const std::string& file, size_t at)
{
    return static_cast<unsigned char>(file[at]);
}

static const unsigned char* bytes_at(const std::string& file, size_t at)
{
    return reinterpret_cast<const unsigned char*>(file.data()) + at;
}

static void read_version_1(const std::string& file, z80_snapshot& snapshot)
{
    unsigned flags = byte_at(file, 12) == 0xFF ? 1 : byte_at(file, 12);
    snapshot.compressed = (flags & 0x20) != 0;
    z80_page ram{30, file.size() - 30, !snapshot.compressed, 0, std::string(3 * z80_page_size, '\0')};
    unsigned char* out = reinterpret_cast<unsigned char*>(ram.contents.data());
    size_t used = 0;
    if (!snapshot.compressed) {
        if (file.size() < 30 + ram.contents.size())
            stop_on_short_z80();
        ram.contents = file.substr(30, ram.contents.size());
        used = ram.contents.size();
    } else {
        switch (z80_decode(bytes_at(file, 30), file.size() - 30, out, ram.contents.size(), true, used)) {
        case z80_decode_result::complete: break;
        case z80_decode_result::input_ended: stop_on_short_z80();
        case z80_decode_result::bad: stop_on_bad_z80();
        }
    }
    std::string after = file.substr(30 + used);
    snapshot.end_marker = snapshot.compressed && after == std::string("\0\xED\xED\0", 4);
    if (!after.empty() && !snapshot.end_marker)
        stop_on_bad_z80();
    snapshot.pages.push_back(std::move(ram));
    snapshot.visible = {0};
}

// The pages seen at 0x4000, 0x8000 and 0xC000 under the machine and its
// paging; a stop for machines that are not supported.
static std::vector<unsigned> visible_pages(const std::string& file, int version, unsigned extra)
{
    unsigned machine = byte_at(file, 34);
    bool small = machine == 0 || machine == 1 || (version == 3 && machine == 3);
    bool large = machine == 4 || machine == 7 || machine == 8 || machine == 9 || machine == 12 ||
                 machine == 13 || (version == 2 && machine == 3) || (version == 3 && (machine == 5 || machine == 6));
    if (!small && !large)
        stop_on_unsupported_z80();
    if (extra == 55 && (byte_at(file, 86) & 1))
        stop_on_unsupported_z80();  // the all-RAM paging of the +2A/+3
    if (small)
        return (byte_at(file, 37) & 0x80) ? std::vector<unsigned>{8} : std::vector<unsigned>{8, 4, 5};
    return {8, 5, 3 + (byte_at(file, 35) & 7)};
}

static void read_pages(const std::string& file, z80_snapshot& snapshot, const std::vector<unsigned>& wanted,
                       bool keep_all)
{
    std::vector<bool> seen(wanted.size(), false);
    std::string scratch;
    snapshot.visible.assign(wanted.size(), 0);
    for (size_t at = snapshot.header_size; at < file.size();) {
        if (file.size() - at < 3)
            stop_on_short_z80();
        unsigned length = byte_at(file, at) + 256 * byte_at(file, at + 1);
        z80_page page{at, length == 0xFFFF ? z80_page_size : length, length == 0xFFFF, byte_at(file, at + 2), {}};
        if (file.size() - at - 3 < page.stored)
            stop_on_short_z80();
        scratch.resize(z80_page_size);
        size_t used = 0;
        if (page.raw)
            scratch = file.substr(at + 3, z80_page_size);
        else if (z80_decode(bytes_at(file, at + 3), page.stored, reinterpret_cast<unsigned char*>(scratch.data()),
                            z80_page_size, false, used) != z80_decode_result::complete)
            stop_on_bad_z80();
        for (size_t i = 0; i < wanted.size(); ++i) {
            if (wanted[i] != page.number)
                continue;
            if (seen[i])
                stop_on_bad_z80();
            seen[i] = true;
            snapshot.visible[i] = snapshot.pages.size();
            page.contents = scratch;  // only pages the RAM shows are kept
        }
        if (keep_all)
            page.contents = scratch;
        at += 3 + page.stored;
        snapshot.pages.push_back(std::move(page));
    }
    for (bool found : seen)
        if (!found)
            stop_on_bad_z80();
}

z80_snapshot read_z80(const std::string& file, bool keep_all)
{
    z80_snapshot snapshot;
    if (file.size() > z80_largest_file)
        stop_on_bad_z80();
    if (file.size() < 30)
        stop_on_short_z80();
    if (byte_at(file, 6) != 0 || byte_at(file, 7) != 0) {
        read_version_1(file, snapshot);
        return snapshot;
    }
    if (file.size() < 32)
        stop_on_short_z80();
    unsigned extra = byte_at(file, 30) + 256 * byte_at(file, 31);
    if (extra == 23)
        snapshot.version = 2;
    else if (extra == 54 || extra == 55)
        snapshot.version = 3;
    else
        stop_on_unsupported_z80();
    snapshot.header_size = 32 + extra;
    if (file.size() < snapshot.header_size)
        stop_on_short_z80();
    read_pages(file, snapshot, visible_pages(file, snapshot.version, extra), keep_all);
    return snapshot;
}

// The pages the RAM does not show, in a fixed order.
static std::vector<std::pair<unsigned, const std::string*>> hidden_pages(const z80_snapshot& snapshot)
{
    std::vector<std::pair<unsigned, const std::string*>> hidden;
    for (size_t index = 0; index < snapshot.pages.size(); ++index)
        if (std::find(snapshot.visible.begin(), snapshot.visible.end(), index) == snapshot.visible.end())
            hidden.emplace_back(snapshot.pages[index].number, &snapshot.pages[index].contents);
    std::sort(hidden.begin(), hidden.end(),
              [](const auto& x, const auto& y) { return x.first != y.first ? x.first < y.first : *x.second < *y.second; });
    return hidden;
}

bool same_outside_ram(const z80_snapshot& a, const std::string& a_file, const z80_snapshot& b,
                      const std::string& b_file)
{
    if (a.header_size != b.header_size || a_file.compare(0, a.header_size, b_file, 0, b.header_size) != 0)
        return false;
    auto a_hidden = hidden_pages(a), b_hidden = hidden_pages(b);
    if (a_hidden.size() != b_hidden.size())
        return false;
    for (size_t i = 0; i < a_hidden.size(); ++i)
        if (a_hidden[i].first != b_hidden[i].first || *a_hidden[i].second != *b_hidden[i].second)
            return false;
    return true;
}

std::string visible_ram(const z80_snapshot& snapshot)
{
    std::string ram;
    for (size_t index : snapshot.visible)
        ram += snapshot.pages[index].contents;
    return ram;
}

// A page's new bytes: where it shows twice, a byte changed through either
// address counts, and through both the one at 0xC000 wins.
static std::string new_contents(const z80_snapshot& snapshot, size_t index, const std::string& ram)
{
    const std::string& old = snapshot.pages[index].contents;
    std::string result = old;
    for (size_t slot = 0; slot < snapshot.visible.size(); ++slot) {
        if (snapshot.visible[slot] != index)
            continue;
        const char* seen = ram.data() + slot * old.size();
        for (size_t block = 0; block < old.size(); block += 64) {
            if (std::memcmp(seen + block, old.data() + block, 64) == 0)
                continue;
            for (size_t i = block; i < block + 64; ++i)
                if (seen[i] != old[i])
                    result[i] = seen[i];
        }
    }
    return result;
}

static void append_page(std::string& out, const z80_page& page, const std::string& contents, int version)
{
    std::string packed;
    if (!page.raw)
        z80_encode(reinterpret_cast<const unsigned char*>(contents.data()), contents.size(), packed);
    if (page.raw || (version == 3 && packed.size() >= z80_page_size)) {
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

std::string write_z80(const z80_snapshot& snapshot, const std::string& file, const std::string& ram)
{
    if (snapshot.version == 1) {
        const z80_page& page = snapshot.pages[0];
        if (ram == page.contents)
            return file;
        std::string out = file.substr(0, 30);
        if (!snapshot.compressed)
            return out + ram;
        z80_encode(reinterpret_cast<const unsigned char*>(ram.data()), ram.size(), out);
        if (snapshot.end_marker)
            out += std::string("\0\xED\xED\0", 4);
        return out;
    }
    std::string out;
    out.reserve(file.size() + file.size() / 8);
    out.append(file, 0, snapshot.header_size);
    for (size_t index = 0; index < snapshot.pages.size(); ++index) {
        const z80_page& page = snapshot.pages[index];
        std::string contents = new_contents(snapshot, index, ram);
        if (contents == page.contents)  // pages the RAM does not show among them
            out.append(file, page.at, 3 + page.stored);
        else
            append_page(out, page, contents, snapshot.version);
    }
    return out;
}

}  // namespace mendle
