// Reads one stream of the root storage of a compound file (Microsoft Compound File Binary
// format, "OLE structured storage").
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The whole stream named streamName (UTF-8) of the file at pathUtf8. Nothing when the file
// is not a readable compound file, the stream is missing, longer than maxBytes, or cannot
// be read whole. Each call opens and closes its own handles, so any thread may call it.
std::optional<std::vector<std::uint8_t>> ReadCompoundStream(const std::string& pathUtf8,
                                                            const std::string& streamName,
                                                            std::size_t maxBytes);
