// An independent model of a patch run for the fuzz targets: the whole
// image in memory, the records placed by offset, the tape checksum put in
// afterwards. It answers what the streaming core must print and write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

namespace oracle {

struct outcome {
    int status = 0;
    std::string output;    // on a failure, exactly what is written before it
    std::string messages;  // the header listing and the failure's message
};

struct placement {
    uint64_t offset;  // in the merged stream, after the tape's leading part
    std::string data;
};

inline std::string format(const char* pattern, long a, long b = 0)
{
    char text[128];
    int length = std::snprintf(text, sizeof text, pattern, a, b);
    return std::string(text, static_cast<size_t>(length));
}

// The hex text as the reader sees it: no carriage returns, nothing from
// the first 0x1A on.
inline std::string visible_text(const std::string& hex)
{
    std::string text;
    for (char c : hex) {
        if (c == '\x1A')
            break;
        if (c != '\r')
            text += c;
    }
    return text;
}

struct records {
    std::vector<placement> placed;  // the records whose bytes reach the output
    uint64_t written = 0;           // merged bytes written when the run ends or stops
    bool ended = false;             // an end record was read and checked
    int status = 0;
    std::string message;
    std::string warning;            // a plain .TAP record past its code block, once
    bool checksum_lost = false;     // the stop came where the block's checksum was due
};

// A plain .TAP patch runs on past its code block but never past the end
// of the tape: the input after the flag, and the block's data length.
struct plain_tape {
    uint64_t input_size;
    uint64_t data_length;
    bool has_checksum;
};

inline int digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// room: the image bytes records may reach, counted from the base
// address; end_name names what a record past them runs past.
// by_offset (-find): the order is the block's, counted from base and
// wrapping past 0xFFFF.
inline records read_records(const std::string& hex, uint16_t base, uint64_t room = UINT64_MAX,
                            const char* end_name = "", bool by_offset = false,
                            std::optional<plain_tape> tape = std::nullopt)
{
    const std::string text = visible_text(hex);
    records result;
    size_t at = 0;
    long number = 0;
    unsigned sum = 0;
    uint16_t position = base;
    uint64_t offset = 0;
    bool bad = false;
    auto hex_digit = [&]() -> int {
        int c = at < text.size() ? static_cast<unsigned char>(text[at++]) : 0xFF;
        int value = digit(c);  // the end of the text shows as 0xFF, never a digit
        if (value < 0 && !bad) {
            result.status = 2;
            result.message = "Funny hex letter " + std::string(1, static_cast<char>(c)) + "\n";
            bad = true;
        }
        return value;
    };
    auto byte = [&]() -> unsigned {
        int high = bad ? -1 : hex_digit();
        int low = bad ? -1 : hex_digit();
        if (bad)
            return 0;
        unsigned value = static_cast<unsigned>(high * 16 + low);
        sum += value;
        return value;
    };
    for (;;) {
        result.written = offset;
        size_t mark = text.find(':', at);
        if (mark == std::string::npos) {
            result.status = 1;
            result.message = "Premature EOF; colon missing\n";
            return result;
        }
        at = mark + 1;
        ++number;
        sum = 0;
        unsigned length = byte();
        unsigned high = bad ? 0 : byte();
        unsigned low = bad ? 0 : byte();
        unsigned type = bad ? 0 : byte();
        if (bad)
            return result;
        if (type > 1) {
            result.status = 1;
            result.message = format("Line %ld: Funny record type %ld\n", number, type);
            return result;
        }
        if (type == 1 || length == 0) {
            byte();
            if (!bad && (sum & 0xFF) != 0) {
                result.status = 2;
                result.message = format("Line %ld: Checksum error", number);
            }
            result.ended = result.status == 0;
            return result;
        }
        uint16_t address = static_cast<uint16_t>(high * 256 + low);
        if (by_offset ? static_cast<uint16_t>(address - base) < static_cast<uint16_t>(position - base)
                      : position > address) {
            result.status = 1;
            result.message = "Line " + std::to_string(number) + ": Records out of sequence at " +
                             format("%lx > %lx\n", address, position);
            return result;
        }
        if (offset + static_cast<uint16_t>(address - position) + length > room) {
            result.status = 1;
            result.message = "Line " + std::to_string(number) + ": Record past the end of " + end_name +
                             format(" at %lx\n", address);
            return result;
        }
        const std::string past_end =
            "Line " + std::to_string(number) + ": Record past the end of the tape" + format(" at %lx\n", address);
        auto stop_past_end = [&](uint64_t written, bool checksum_lost) {
            result.status = 1;
            result.message = past_end;
            result.written = written;
            result.checksum_lost = checksum_lost;
            return result;
        };
        // input bytes taken once the merged data reaches at: the old
        // checksum too from the block's end on
        auto taken = [&](uint64_t at) { return at + (tape && tape->has_checksum && at >= tape->data_length ? 1 : 0); };
        if (tape && result.warning.empty() &&
            offset + static_cast<uint16_t>(address - position) + length > tape->data_length)
            result.warning = "Warning: Line " + std::to_string(number) + format(": %lx lies past the code block", address) +
                             "; -find puts each record in the block that loads it\n";
        offset += static_cast<uint16_t>(address - position);
        position = address;
        if (tape && tape->input_size < taken(offset)) {  // the tape ends in the gap
            uint64_t size = tape->input_size;
            bool past_block = tape->has_checksum && size > tape->data_length;
            // a block without data bytes has its checksum written as it is entered, input or none
            return stop_past_end(past_block ? size - 1 : size,
                                 !past_block && tape->has_checksum && tape->data_length > 0);
        }
        result.written = offset;
        placement record{offset, {}};
        for (unsigned i = 0; i < length && !bad; ++i) {
            if (tape && tape->input_size <= taken(offset) + i)
                return stop_past_end(offset, false);  // each input byte is read before its data byte
            record.data += static_cast<char>(byte());
        }
        if (bad)
            return result;
        result.placed.push_back(record);
        // a record that reaches the block's end takes the input byte after it for the checksum
        if (tape && tape->has_checksum && offset < tape->data_length && offset + length >= tape->data_length &&
            tape->input_size <= offset + length)
            return stop_past_end(tape->data_length, true);
        offset += length;
        result.written = offset;
        byte();
        if (bad)
            return result;
        if ((sum & 0xFF) != 0) {
            result.status = 2;
            result.message = format("Line %ld: Checksum error", number);
            return result;
        }
        position = static_cast<uint16_t>(position + length);
    }
}

// The input after the leading part, with the records laid over it.
inline std::string merged_image(const std::string& input, const records& r)
{
    std::string image = input;
    for (const placement& p : r.placed) {
        if (image.size() < p.offset + p.data.size())
            image.resize(p.offset + p.data.size(), '\0');
        image.replace(p.offset, p.data.size(), p.data);
    }
    return image;
}

// Where the merge's input stands once `count` merged bytes are out: one
// input byte per byte in gaps, a record's whole length once it is read.
inline uint64_t input_read_after(const records& r, uint64_t count)
{
    if (count == 0)
        return 0;
    for (const placement& p : r.placed)
        if (count - 1 >= p.offset && count - 1 < p.offset + p.data.size())
            return p.offset + p.data.size();
    return count;
}

inline outcome patch_flat(const std::string& image, const std::string& hex, uint16_t base)
{
    records r = read_records(hex, base);
    outcome result{r.status, merged_image(image, r), r.message};
    if (r.status != 0)
        result.output.resize(r.written);
    return result;
}

inline outcome patch_tzx(const std::string& tape, const std::string& hex, uint16_t base,
                         std::optional<uint16_t> find_address = std::nullopt);

inline bool starts_as_tzx(const std::string& tape)
{
    return tape.compare(0, 8, "ZXTape!\x1A") == 0;
}

// A .TAP tape; one that starts as a .TZX file is walked as one.
inline outcome patch_tape(const std::string& tape, const std::string& hex, uint16_t base)
{
    if (starts_as_tzx(tape))
        return patch_tzx(tape, hex, base);
    outcome result;
    size_t at = 0;
    auto stop = [&](int status, const char* message, size_t written) {
        result.status = status;
        result.messages += message;
        result.output = tape.substr(0, written);
        return result;
    };
    for (;;) {
        if (at + 2 > tape.size())
            return stop(3, "Premature EOF on .TAP file\n", at);
        size_t length = static_cast<unsigned char>(tape[at]) + 256u * static_cast<unsigned char>(tape[at + 1]);
        if (length != 19) {
            if (at + 2 + length > tape.size())
                return stop(3, "Unexpected end-of-file on input\n", tape.size());
            at += 2 + length;
            continue;
        }
        if (at + 21 > tape.size())
            return stop(3, "Premature EOF on .TAP file\n", at + 2);
        const char* block = tape.data() + at + 2;
        at += 21;
        if (block[0] != 0)
            continue;
        std::string name(block + 2, 10);
        name = name.substr(0, name.find('\0'));
        name.resize(10, ' ');
        unsigned char type = static_cast<unsigned char>(block[1]);
        if (type == 0)
            result.messages += "Program: " + name + "\n";
        else if (type == 1 || type == 2)
            result.messages += "Array:   " + name + "\n";
        else if (type == 3) {
            result.messages += "Bytes:   " + name + "\n";
            break;
        }
    }
    if (at + 3 > tape.size())
        return stop(3, "Premature EOF on .TAP file\n", at + 2 <= tape.size() ? at + 2 : at);
    const size_t block_length = static_cast<unsigned char>(tape[at]) + 256u * static_cast<unsigned char>(tape[at + 1]);
    const unsigned char flag = static_cast<unsigned char>(tape[at + 2]);
    const std::string leading = tape.substr(0, at + 3);
    std::string input = tape.substr(at + 3);

    records r = read_records(hex, base, UINT64_MAX, "", false,
                             plain_tape{input.size(), block_length >= 2 ? block_length - 2 : 0, block_length >= 2});
    std::string merged;
    bool checksum_out = false;
    uint8_t sum = flag;
    if (block_length >= 2) {
        // The old checksum is whatever input byte the merge would read next
        // when the block's last data byte goes out.
        const uint64_t data_length = block_length - 2;
        const uint64_t dropped = input_read_after(r, data_length);
        std::string rest = input;
        if (dropped < rest.size())
            rest.erase(dropped, 1);
        merged = merged_image(rest, r);
        if (r.status != 0)
            merged.resize(r.written);
        if (merged.size() >= data_length && !r.checksum_lost) {
            checksum_out = true;
            for (uint64_t i = 0; i < data_length; ++i)
                sum ^= static_cast<unsigned char>(merged[i]);
        }
    } else {
        merged = merged_image(input, r);
        if (r.status != 0)
            merged.resize(r.written);
    }
    if (checksum_out)
        merged.insert(block_length - 2, 1, static_cast<char>(sum));
    result.status = r.status;
    result.messages += r.warning + r.message;
    result.output = leading + merged;
    return result;
}

// How a .TZX block's length follows from its first bytes: offset, size,
// scale, fixed, as the format lays them out.
struct tzx_shape {
    size_t offset, size, scale, fixed;
};

inline tzx_shape tzx_shape_of(unsigned id)
{
    tzx_shape r{0, 4, 1, 4};
        switch (id) {
        case 0x10: r = {2, 2, 1, 4}; break;
        case 0x11: r = {15, 3, 1, 18}; break;
        case 0x13: r = {0, 1, 2, 1}; break;
        case 0x14: r = {7, 3, 1, 10}; break;
        case 0x15: r = {5, 3, 1, 8}; break;
        case 0x21: case 0x30: r = {0, 1, 1, 1}; break;
        case 0x26: r = {0, 2, 2, 2}; break;
        case 0x28: case 0x32: r = {0, 2, 1, 2}; break;
        case 0x31: r = {1, 1, 1, 2}; break;
        case 0x33: r = {0, 1, 3, 1}; break;
        case 0x35: r = {16, 4, 1, 20}; break;
        case 0x40: r = {1, 3, 1, 4}; break;
        case 0x12: case 0x2A: r = {0, 0, 1, 4}; break;
        case 0x20: case 0x23: case 0x24: r = {0, 0, 1, 2}; break;
        case 0x22: case 0x25: case 0x27: r = {0, 0, 1, 0}; break;
        case 0x2B: r = {0, 0, 1, 5}; break;
        case 0x34: r = {0, 0, 1, 8}; break;
        case 0x5A: r = {0, 0, 1, 9}; break;
        default: break;
        }
    return r;
}

// The warnings of -find for the Bytes headers after the code block, from
// at, whose range holds address: as far as the rest of the tape can be
// walked (not past a block 16 or 17, nor a cut).
inline std::string later_holders(const std::string& tape, size_t at, uint16_t address, const std::string& chosen)
{
    auto printable = [](const std::string& name) {
        std::string shown;
        for (unsigned char c : name)
            shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : format("\\x%02lX", c);
        return shown;
    };
    auto trimmed = [](std::string name) {
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        return name;
    };
    std::string warnings;
    while (at < tape.size()) {
        unsigned id = static_cast<unsigned char>(tape[at]);
        if (id == 0x16 || id == 0x17)
            break;
        tzx_shape r = tzx_shape_of(id);
        size_t known = r.size == 0 ? 0 : std::max(r.fixed, r.offset + r.size);
        size_t body = at + 1;
        if (body + known > tape.size())
            break;
        uint64_t field = 0;
        for (size_t i = r.size; i > 0; --i)
            field = field * 256 + static_cast<unsigned char>(tape[body + r.offset + i - 1]);
        uint64_t content = (r.size == 0 ? 0 : field) * r.scale + r.fixed - known;
        bool data = id == 0x10 || id == 0x11 || id == 0x14;
        bool whole = !(id == 0x11 && tape[body + 12] != 8) && !(id == 0x14 && tape[body + 4] != 8);
        size_t start = body + known;
        if (data && whole && content == 19 && start + 19 <= tape.size() && tape[start] == 0 && tape[start + 1] == 3) {
            const unsigned char* h = reinterpret_cast<const unsigned char*>(tape.data() + start);
            uint32_t from = h[14] + 256u * h[15], length = h[12] + 256u * h[13];
            if ((from <= address && address < from + length) || (from + length > 0x10000 && address < from + length - 0x10000)) {
                std::string other = printable(trimmed(tape.substr(start + 2, 10)));
                warnings += format("Warning: %lx is loaded by ", address) + printable(trimmed(chosen)) + " and " + other +
                            "; the first takes it, -file:" + other + " picks the other\n";
            }
        }
        if (content > tape.size() - start)
            break;
        at = start + static_cast<size_t>(content);
    }
    return warnings;
}

inline const char* tzx_id_message(unsigned id)
{
    static char text[64];
    std::snprintf(text, sizeof text, "Unsupported block %02X on .TZX file\n", id);
    return text;
}

// A .TZX tape, walked over the whole file in memory. Patches must be
// valid hex text apart from a missing end record: a bad digit inside a
// record's data is not modelled against the end of the input.
// find_address: the address of the one record under -find, if there is
// one: it goes to the first block whose range holds it, the wrapped part
// of a range past 0xFFFF too.
inline outcome patch_tzx(const std::string& tape, const std::string& hex, uint16_t base,
                         std::optional<uint16_t> find_address)
{
    outcome result;
    const char* premature = "Premature EOF on .TZX file\n";
    auto stop = [&](int status, const std::string& message, size_t written) {
        result.status = status;
        result.messages += message;
        result.output = tape.substr(0, written);
        return result;
    };
    auto byte_at = [&](size_t i) { return static_cast<unsigned char>(tape[i]); };
    auto number = [&](size_t at, size_t size) {
        uint64_t value = 0;
        for (size_t i = size; i > 0; --i)
            value = value * 256 + byte_at(at + i - 1);
        return value;
    };
    const char signature[] = "ZXTape!\x1A";
    for (size_t i = 0; i < 10; ++i) {
        if (i >= tape.size())
            return stop(3, premature, 0);
        if (i < 8 && tape[i] != signature[i])
            return stop(1, "Not a .TZX file\n", 0);
    }
    size_t at = 10;
    bool chosen = false;
    std::string chosen_name;
    uint16_t load_address = 0;
    size_t leading = 0;     // the bytes ahead of the merge
    uint64_t data_bytes = 0;
    bool armed = false;
    bool any_bytes_header = false;
    for (;;) {
        if (at >= tape.size()) {
            if (find_address && !chosen)  // a chosen header's block cut off is a short tape
                return stop(1, (any_bytes_header ? std::string("Line 1: ") : std::string()) +
                                   format("No code block loads at %lx on .TZX file\n", *find_address),
                            at);
            return stop(3, premature, at);
        }
        unsigned id = byte_at(at);
        if (id == 0x16 || id == 0x17)
            return stop(1, tzx_id_message(id), at);
        tzx_shape r = tzx_shape_of(id);
        size_t known = r.size == 0 ? 0 : std::max(r.fixed, r.offset + r.size);
        size_t body = at + 1;
        if (body + known > tape.size())
            return stop(3, premature, at);
        uint64_t content = (r.size == 0 ? 0 : number(body + r.offset, r.size)) * r.scale + r.fixed - known;
        bool data = id == 0x10 || id == 0x11 || id == 0x14;
        bool whole = !(id == 0x11 && byte_at(body + 12) != 8) && !(id == 0x14 && byte_at(body + 4) != 8);
        size_t start = body + known;
        if (chosen && (data || id == 0x15 || id == 0x18 || id == 0x19)) {
            if (!data || !whole)
                return stop(1, tzx_id_message(id), at);
            if (content < 2) {
                if (start + content > tape.size())
                    return stop(3, premature, tape.size());
                leading = start + static_cast<size_t>(content);
            } else {
                if (start >= tape.size())
                    return stop(3, premature, start);
                leading = start + 1;
                data_bytes = content - 2;
                armed = true;
            }
            break;
        }
        if (!chosen && data && whole && content == 19) {
            if (start + 19 > tape.size())
                return stop(3, premature, at);
            const char* block = tape.data() + start;
            std::string name(block + 2, 10);
            name = name.substr(0, name.find('\0'));
            name.resize(10, ' ');
            unsigned char type = static_cast<unsigned char>(block[1]);
            if (block[0] == 0 && type == 0)
                result.messages += "Program: " + name + "\n";
            else if (block[0] == 0 && (type == 1 || type == 2))
                result.messages += "Array:   " + name + "\n";
            else if (block[0] == 0 && type == 3)
                result.messages += "Bytes:   " + name + "\n";
            uint32_t from = static_cast<unsigned char>(block[14]) + 256u * static_cast<unsigned char>(block[15]);
            uint32_t length = static_cast<unsigned char>(block[12]) + 256u * static_cast<unsigned char>(block[13]);
            any_bytes_header = any_bytes_header || (block[0] == 0 && type == 3);
            bool holds = find_address && ((from <= *find_address && *find_address < from + length) ||
                                          (from + length > 0x10000 && *find_address < from + length - 0x10000));
            if (block[0] == 0 && type == 3 && (!find_address || holds)) {
                chosen = true;
                chosen_name = std::string(block + 2, 10);
                load_address = static_cast<uint16_t>(from);
            }
            at = start + 19;
            continue;
        }
        if (start + content > tape.size())
            return stop(3, premature, tape.size());
        at = start + static_cast<size_t>(content);
    }

    records r = read_records(hex, find_address ? load_address : base, data_bytes, "the code block",
                             find_address.has_value());
    const std::string input = tape.substr(leading);
    result.messages += r.message;
    result.status = r.status;
    // with -find a later block that loads the record's address is warned of
    auto warn_of_later = [&](size_t block_end) {
        if (find_address && result.status == 0 && !r.placed.empty())
            result.messages += later_holders(tape, block_end, *find_address, chosen_name);
    };
    if (!armed) {
        result.output = tape.substr(0, leading) + (r.ended ? input : "");
        warn_of_later(leading);
        return result;
    }
    // The first byte of the block missing from the input stops the run
    // where the merge needs it: in a gap or the final copy at that byte,
    // in a record at the record's start.
    const uint64_t missing = input.size();
    const bool cut = missing < data_bytes + 1;
    std::string merged = merged_image(input.substr(0, std::min<uint64_t>(missing, data_bytes)), r);
    // the old checksum is read as the last data byte goes out
    const bool checksum_due = r.ended || r.written == data_bytes;
    if (cut && (checksum_due || missing < r.written)) {
        uint64_t written = missing;
        for (const placement& p : r.placed)
            if (missing >= p.offset && missing < p.offset + p.data.size())
                written = p.offset;
        result.status = 3;
        result.messages = result.messages.substr(0, result.messages.size() - r.message.size()) + premature;
        result.output = tape.substr(0, leading) + merged.substr(0, written);
        return result;
    }
    uint8_t sum = byte_at(leading - 1);
    for (uint64_t i = 0; i < data_bytes && i < merged.size(); ++i)
        sum ^= static_cast<unsigned char>(merged[i]);
    result.output = tape.substr(0, leading) + merged.substr(0, r.ended ? data_bytes : r.written);
    if (checksum_due)
        result.output += static_cast<char>(sum);
    if (r.ended)
        result.output += input.substr(data_bytes + 1);
    warn_of_later(leading + data_bytes + 1);
    return result;
}

}  // namespace oracle
