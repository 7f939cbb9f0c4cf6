#include "hex/release_check.h"

#include "io/fatal_stop.h"

namespace mendle {

bool names_part(const release_check* check, const std::string& part)
{
    if (!check)
        return false;
    for (const made_for_line& line : check->lines)
        if (line.part == part)
            return true;
    return false;
}

void note_part(release_check* check, const std::string& part, uint32_t crc)
{
    if (names_part(check, part))
        check->found.emplace_back(part, crc);
}

void note_counted_part(release_check* check)
{
    if (!check || !check->counted)
        return;
    input_stream& in = *check->counted;
    // "the image" counts to the end of the input, which it has reached
    if (!input_crc_running(in) || check->counting == image_part())
        note_part(check, check->counting, input_crc(in));
    start_input_crc(in, 0);
    check->counted = nullptr;
}

void count_part(release_check* check, input_stream& in, const std::string& part, uint64_t count)
{
    if (!names_part(check, part))
        return;
    note_counted_part(check);
    start_input_crc(in, count);
    check->counting = part;
    check->counted = &in;
}

void judge_release(release_check* check)
{
    if (!check)
        return;
    note_counted_part(check);
    for (const made_for_line& line : check->lines) {
        // two parts of one name (two files so called): either may be the one
        const std::pair<std::string, uint32_t>* met = nullptr;
        bool fits = false;
        for (const auto& part : check->found) {
            if (part.first != line.part)
                continue;
            met = met ? met : &part;
            fits = fits || part.second == line.original_crc || part.second == line.patched_crc;
        }
        if (!met)
            stop_run(exit_status::refused, "%s is not in the image\n", line.part.c_str());
        if (!fits)
            stop_run(exit_status::refused, "%s is not what this patch was made for (CRC-32 %08X, made for %08X)\n",
                     line.part.c_str(), met->second, line.original_crc);
    }
}

}  // namespace mendle
