// Limits on every SQLite statement that reads a database from outside the program (a
// backup's manifest or data-type databases, or a decrypted copy of them).
#pragma once

#include <chrono>
#include <cstdint>

// Virtual-machine steps between two looks at a running statement.
inline constexpr int kQueryProgressInterval = 10000;

// Steps one statement may take. Reading a million-row table with joins and a sort takes
// some hundred million; a statement past four billion is looping (a recursive view in
// place of a table, a join without end) and is stopped.
inline constexpr std::uint64_t kMaxQuerySteps = 1ull << 32;

// Time one statement may run, the time spent on each row between its steps included.
// The longest real reads (a whole manifest of millions of files) take well under a minute.
inline constexpr std::chrono::seconds kMaxQueryTime{300};
