// An independent model of a patch run for the fuzz targets: the whole
// image in memory, the records placed by offset, the tape checksum put in
// afterwards. It answers what the streaming core must print and write.
#pragma once

#include <cstdint>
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
};

inline int digit(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline records read_records(const std::string& hex, uint16_t base)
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
        if (position < address) {
            offset += static_cast<uint16_t>(address - position);
            position = address;
        }
        result.written = offset;
        if (position > address) {
            result.status = 1;
            result.message = "Line " + std::to_string(number) + ": Records out of sequence at " +
                             format("%lx > %lx\n", address, position);
            return result;
        }
        placement record{offset, {}};
        for (unsigned i = 0; i < length && !bad; ++i)
            record.data += static_cast<char>(byte());
        if (bad)
            return result;
        result.placed.push_back(record);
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

inline outcome patch_tape(const std::string& tape, const std::string& hex, uint16_t base)
{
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

    records r = read_records(hex, base);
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
        if (merged.size() >= data_length) {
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
    result.messages += r.message;
    result.output = leading + merged;
    return result;
}

}  // namespace oracle
