// The "file" column of Manifest.db: a keyed archive (binary property list) of one file's
// facts, read through the CoreFoundation entries of the Apple-library session.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/cf_helpers.h"

struct ManifestFileFacts {
    uint64_t size = 0;
    uint32_t lastModified = 0;
    uint32_t lastStatusChange = 0;
    uint32_t birth = 0;
};

// Holds the key strings for a whole parse; Read may run on several threads at once.
class ManifestFileBlobReader {
public:
    ManifestFileBlobReader();

    // Fills the facts from element 1 of the archive's "$objects": "Size" (64-bit; a negative
    // one reads as 0), "LastModified", "LastStatusChange" and "Birth". A missing key leaves
    // its value 0; a blob that does not parse or lacks that element leaves all of them 0.
    void Read(const void* blob, std::size_t size, ManifestFileFacts& facts) const;

private:
    ScopedCFType objectsKey_;
    ScopedCFType sizeKey_;
    ScopedCFType lastModifiedKey_;
    ScopedCFType lastStatusChangeKey_;
    ScopedCFType birthKey_;
};
