// Ceilings for counts and sizes a HEIF file declares, checked before any loop or
// allocation that depends on them, so a hostile file cannot take unbounded memory or time.
#pragma once

#include <cstdint>

// Whole files read from a path; real photos are a few MiB.
inline constexpr uint64_t kMaxHeifFileBytes = 1ull << 30;
// Items of one file; an iPhone photo has about sixty (tiles, thumbnail, auxiliaries).
inline constexpr uint32_t kMaxHeifItems = 20000;
// Extents of one item in "iloc".
inline constexpr uint32_t kMaxHeifExtentsPerItem = 32;
// Entries of the property container "ipco".
inline constexpr uint32_t kMaxHeifProperties = 20000;
// Coded data of one item, parameter sets included (the converter's 64 MiB per item).
inline constexpr uint64_t kMaxHeifItemDataBytes = 64ull << 20;
// Parameter-set units of one "hvcC".
inline constexpr uint32_t kMaxHvccUnits = 256;
