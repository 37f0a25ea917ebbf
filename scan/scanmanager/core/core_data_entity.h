// Core Data stores (NoteStore, Reminders, Photos) number their entities per file: the
// number of an entity is looked up by its name in Z_PRIMARYKEY, never assumed.
#pragma once

#include <cstdint>
#include <string_view>

class ScanDatabase;

// The Z_ENT of the named entity; 0 when the store does not name it.
std::int64_t CoreDataEntity(ScanDatabase& database, std::string_view name);
