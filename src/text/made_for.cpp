#include "text/made_for.h"

#include <cstdio>

#include "text/printable_name.h"

namespace mendle {

namespace {

constexpr std::string_view line_start = "Made for ";

bool read_number(std::string_view digits, uint32_t& value)
{
    if (digits.empty() || digits.size() > 10)
        return false;
    uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    if (number > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

bool read_crc(std::string_view digits, uint32_t& value)
{
    if (digits.size() != 8)
        return false;
    value = 0;
    for (char c : digits) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// A name in double quotes as quoted_name writes it, the whole of text.
bool is_quoted_name(std::string_view text)
{
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    return text.substr(1, text.size() - 2).find('"') == std::string_view::npos;
}

bool names_a_part(std::string_view part)
{
    uint32_t number;
    if (part == image_part())
        return true;
    if (part.starts_with("RAM bank "))
        return read_number(part.substr(9), number);
    if (part.starts_with("the file "))
        return is_quoted_name(part.substr(9));
    if (part.starts_with("tape block ")) {
        std::string_view rest = part.substr(11);
        size_t space = rest.find(' ');
        return space != std::string_view::npos && read_number(rest.substr(0, space), number) &&
               is_quoted_name(rest.substr(space + 1));
    }
    return false;
}

}  // namespace

std::string image_part()
{
    return "the image";
}

std::string tape_block_part(unsigned number, std::string_view name)
{
    return "tape block " + std::to_string(number) + " " + quoted_name(name, ":");
}

std::string ram_bank_part(unsigned bank)
{
    return "RAM bank " + std::to_string(bank);
}

std::string file_part(std::string_view name)
{
    return "the file " + quoted_name(name, ":");
}

std::string made_for_text(const made_for_line& line)
{
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, ", %u bytes, CRC-32 %08X, patched %08X\n", line.length, line.original_crc,
                  line.patched_crc);
    return std::string(line_start) + line.part + numbers;
}

bool read_made_for(std::string_view text, made_for_line& line)
{
    if (!text.starts_with(line_start))
        return false;
    const std::string_view patched = ", patched ", crc = " bytes, CRC-32 ";
    size_t patched_at = text.rfind(patched);
    if (patched_at == std::string_view::npos || !read_crc(text.substr(patched_at + patched.size()), line.patched_crc))
        return false;
    size_t crc_at = text.rfind(crc, patched_at);
    if (crc_at == std::string_view::npos || crc_at + crc.size() + 8 != patched_at ||
        !read_crc(text.substr(crc_at + crc.size(), 8), line.original_crc))
        return false;
    size_t length_at = text.rfind(", ", crc_at);
    if (length_at == std::string_view::npos || length_at < line_start.size() ||
        !read_number(text.substr(length_at + 2, crc_at - length_at - 2), line.length))
        return false;
    std::string_view part = text.substr(line_start.size(), length_at - line_start.size());
    if (!names_a_part(part))
        return false;
    line.part = std::string(part);
    return true;
}

std::vector<made_for_line> made_for_lines(std::string_view preamble)
{
    std::vector<made_for_line> lines;
    while (!preamble.empty()) {
        size_t end = preamble.find('\n');
        std::string_view text = preamble.substr(0, end);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        made_for_line line;
        if (read_made_for(text, line))
            lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        preamble.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace mendle
