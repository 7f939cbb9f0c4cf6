// mendle-diff over the files of a disk: which bytes a record can reach,
// and the patch of those that differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compare/image_compare.h"
#include "image/file_target.h"

namespace mendle {

// mendle-diff over such files: position(target, offset) tells where a
// data byte lies in the images (SIZE_MAX for one a patch cannot have).
// The bytes a record can reach are those of each target whose address no
// earlier target holds; everything else must be equal, but for bytes
// ignored(at) lets pass (an archive's sum). The records follow the
// targets in order, each in its byte order. True when some byte differs.
// A difference that no target reaches names, with file_reaching(at),
// the file -file: would reach it in (empty for none).
bool diff_file_targets(image_pair& pair, const std::string& original, const std::string& modified,
                       const std::vector<file_target>& targets,
                       const std::function<size_t(size_t target, uint32_t offset)>& position,
                       const std::function<bool(size_t at)>& ignored,
                       const std::function<std::string(size_t at)>& file_reaching);

}  // namespace mendle
