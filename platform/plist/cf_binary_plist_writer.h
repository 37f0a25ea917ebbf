// Writer of binary property lists ("bplist00") from the objects a reader built. Every
// object is written once and referenced wherever the list uses it, so a list that shares
// objects is written as small as it was read, never expanded into a tree.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/plist/cf_object.h"

// The list of `root` in binary form. `rootChanges` replace the root dictionary's entries
// of the same keys, or join them; the root must then be a dictionary. Empty when the root
// is null, changes are given for a root that is no dictionary, or the list nests deeper
// than kMaxPropertyListDepth.
std::vector<std::uint8_t> CfWriteBinaryPropertyList(const CfObject* root,
                                                    std::span<const CfDictionaryEntry> rootChanges = {});
