// The merge over a snapshot's RAM in memory: plain records at the
// addresses its paging shows, and with type 4 records the bank space,
// where every bank the snapshot holds has addresses of its own.
#pragma once

#include "hex/record_reader.h"
#include "image/byte_listing.h"
#include "snapshot/snapshot_ram.h"

namespace mendle {

// Applies the whole patch. A bank seen through two addresses is the
// same bytes: every record writes its bytes, and where two name the same
// byte the later one wins, whatever the byte held before. The prefix
// comes back patched too.
// With a listing (-check), once the whole patch has applied, each byte
// the records name whose value it leaves differs from the one before is
// listed, once, in record order.
void patch_snapshot_ram(hex_reader& reader, snapshot_ram& ram, byte_listing* listing = nullptr);

}  // namespace mendle
