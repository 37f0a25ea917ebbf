/*
 * Looks up a Core Data entity number by name in Z_PRIMARYKEY, giving 0 when the table lacks the
 * Z_ENT or Z_NAME column or has no row for the name.
 */
#include "scan/scanmanager/core/core_data_entity.h"

#include "scan/scanmanager/core/scan_database.h"

std::int64_t CoreDataEntity(ScanDatabase& database, std::string_view name)
{
    if (!HasColumns(database.Columns("Z_PRIMARYKEY"), {"Z_ENT", "Z_NAME"})) return 0;
    Statement query(database, "SELECT Z_ENT FROM Z_PRIMARYKEY WHERE Z_NAME = ?1");
    query.Bind(1, name);
    return query.Step() ? query.Int(0) : 0;
}
