// The merge over a snapshot's RAM in memory: plain records at the
// addresses its paging shows, and with type 4 records the bank space,
// where every bank the snapshot holds has addresses of its own.
#pragma once

#include "hex/record_reader.h"
#include "image/byte_listing.h"
#include "snapshot/snapshot_ram.h"

namespace mendle {

// Applies the whole patch. A bank seen through two addresses is the
// same bytes: a change through either counts, through both the higher
// wins, and a change through the bank space wins over both. The prefix
// comes back patched too.
// With a listing (-check), each record byte that differs from the RAM is
// listed too.
void patch_snapshot_ram(hex_reader& reader, snapshot_ram& ram, byte_listing* listing = nullptr);

}  // namespace mendle
