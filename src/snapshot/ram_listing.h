// -list of a snapshot: its machine, the bank at 0xC000, and each RAM bank
// it holds with the addresses that reach it.
#pragma once

#include "io/streams.h"
#include "snapshot/snapshot_ram.h"

namespace mendle {

void list_snapshot_ram(const snapshot_ram& ram, const char* machine, output_stream& out);

}  // namespace mendle
