/*
 * Parses POK text into trainers line by line, holding one state: whether a trainer is open for
 * pokes. An N line opens one, M adds a poke, Z adds the last one and closes it, and Y ends the
 * reading. Broken structure or syntax stops at once with a fault, while a number out of range only
 * marks its trainer, so the other trainers stay usable.
 */
#include "pok/pok_file.h"

namespace mendle {

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

bool poke_in_range(const pok_poke& poke)
{
    // Bank 8 with address 16383 fails; bank 3 with address 100 passes, since poke_address keeps
    // just the low 14 bits of a banked address.
    return poke.bank <= 255 && poke.address <= 65535 && (poke.bank < pok_no_bank_from || poke.address >= 16384) &&
           poke.value <= pok_asks_value && poke.original <= 255;
}

// Four decimal numbers between optional spaces and tabs, with runs of
// them between; a number too long to hold counts as out of range.
static bool read_poke_numbers(const std::string& line, pok_poke& poke)
{
    unsigned long* numbers[4] = {&poke.bank, &poke.address, &poke.value, &poke.original};
    // Starts just past the kind letter, so the first number may touch it, as in M8.
    size_t at = 1;
    for (unsigned long* number : numbers) {
        size_t start = at;
        while (at < line.size() && is_blank(line[at]))
            ++at;
        if (at == start && number != numbers[0])
            return false;  // no space between two numbers
        if (at >= line.size() || line[at] < '0' || line[at] > '9')
            return false;
        unsigned long value = 0;
        // Stops growing past 100000000 yet still eats the digits: 99999999999 stays at 999999999,
        // which fits 32 bits and lies outside every range.
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
            value = value > 100000000 ? value : value * 10 + static_cast<unsigned long>(line[at] - '0');
        *number = value;
    }
    while (at < line.size() && is_blank(line[at]))
        ++at;
    return at == line.size();
}

// The lines: LF, CR LF, or a lone CR at the very end ends one.
static std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line.back() == '\r' && (end != std::string::npos || at + line.size() == text.size()))
            line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

pok_file read_pok(const std::string& text)
{
    pok_file file;
    auto fail = [&](long line, const char* fault) {
        file.fault_line = line;
        file.fault = fault;
        return file;
    };
    std::vector<std::string> lines = split_lines(text);
    bool open = false;  // a trainer takes pokes
    long name_line = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        long number = static_cast<long>(i + 1);
        size_t first = 0;
        while (first < line.size() && is_blank(line[first]))
            ++first;
        if (first == line.size())
            continue;  // blank
        // The letter must stand in the first column: blanks before an N make the line a fault.
        char kind = line[0];
        if (kind == 'Y')
            break;
        if (kind == 'N') {
            // A trainer closed by Z has at least that poke, so only an open one can be empty; the
            // fault names its N line.
            if (open && file.trainers.back().pokes.empty())
                return fail(name_line, "trainer without pokes");
            size_t end = line.size();
            while (end > 1 && is_blank(line[end - 1]))
                --end;
            file.trainers.push_back({line.substr(1, end - 1), {}, 0, false});
            open = true;
            name_line = number;
            continue;
        }
        if (kind != 'M' && kind != 'Z')
            return fail(number, "not a trainer line");
        if (!open)
            return fail(number, "poke outside a trainer");
        pok_poke poke{};
        poke.line = number;
        if (!read_poke_numbers(line, poke))
            return fail(number, "bad poke");
        pok_trainer& trainer = file.trainers.back();
        // Keeps the first bad line only; 0 can mean none because lines count from 1.
        if (!poke_in_range(poke) && trainer.bad_line == 0)
            trainer.bad_line = number;
        if (poke.value == pok_asks_value)
            trainer.asks_value = true;
        trainer.pokes.push_back(poke);
        if (kind == 'Z')
            open = false;
    }
    if (open && file.trainers.back().pokes.empty())
        return fail(name_line, "trainer without pokes");
    return file;
}

}  // namespace mendle
