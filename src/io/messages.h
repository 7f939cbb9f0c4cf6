// Message texts that more than one part of the programs prints.
#pragma once

namespace mendle::messages {

inline constexpr char write_failed[] = "Error writing output file.\n";
inline constexpr char hex_write_failed[] = "Error writing hex file.\n";
inline constexpr char short_tap[] = "Premature EOF on .TAP file\n";
inline constexpr char short_tzx[] = "Premature EOF on .TZX file\n";
inline constexpr char unreachable_snapshot[] = "Snapshots differ outside the RAM a patch can reach\n";

}  // namespace mendle::messages
