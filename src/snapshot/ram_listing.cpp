#include "snapshot/ram_listing.h"

#include <string>

#include "image/part_listing.h"

namespace mendle {

void list_snapshot_ram(const snapshot_ram& ram, const char* machine, output_stream& out)
{
    put_listing_line(out, "Machine: %s\n", machine);
    if (ram.shown.size() == 3)
        put_listing_line(out, "Paged at C000: bank %d\n", ram.shown[2]);
    else
        put_listing_line(out, "Paged at C000: none\n");
    put_listing_line(out, "%4s %-19s %s\n", "Bank", "Window", "Bank space");
    for (size_t bank = 0; bank < bank_count; ++bank) {
        if (ram.banks[bank].empty())
            continue;
        std::string windows;
        for (size_t slot = 0; slot < ram.shown.size(); ++slot) {
            if (static_cast<size_t>(ram.shown[slot]) != bank)
                continue;
            char window[16];
            unsigned start = 0x4000 * static_cast<unsigned>(slot + 1);
            std::snprintf(window, sizeof window, "%s%04X-%04X", windows.empty() ? "" : ",", start, start + 0x3FFF);
            windows += window;
        }
        uint32_t first = bank_address(bank, 0);
        put_listing_line(out, "%4zu %-19s %06X-%06X\n", bank, windows.empty() ? "-" : windows.c_str(),
                         static_cast<unsigned>(first), static_cast<unsigned>(first + bank_size - 1));
    }
}

}  // namespace mendle
