// The raw stream of files that the device uploads during a backup, as the computer reads
// it: 32-bit big-endian lengths, names and frame payloads. It receives ahead of the
// parser, so a whole data frame usually arrives in one receive instead of one per field,
// but never past the bytes the stream has announced: every length above zero announces
// that many bytes and, after them, the next length; a zero length ends the stream. What
// the device sends after the stream (its next message) stays in the connection.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CUploadStream {
public:
    // Receives up to length bytes into bytes and sets got, 0 when nothing came in time;
    // false when the connection failed or has ended.
    using Receive = std::function<bool(char* bytes, uint32_t length, uint32_t& got)>;

    // cancel is read while nothing arrives.
    CUploadStream(Receive receive, const std::atomic<bool>& cancel);

    // The next length, announcing what follows it.
    bool ReadLength(uint32_t& length);
    // Exactly length bytes; false when the connection failed or the wait was cancelled.
    bool Read(void* bytes, uint32_t length);
    // Reads and drops count bytes.
    bool Skip(uint32_t count);

private:
    // Receives into the empty buffer: the announced bytes, at least needed, at most the
    // buffer's size.
    bool Fill(uint32_t needed);
    // Takes up to count buffered bytes, copying them to bytes unless it is null.
    uint32_t Take(char* bytes, uint32_t count);

    Receive m_receive;
    const std::atomic<bool>& m_cancel;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    uint64_t m_announced = 4;  // announced and not yet received: at first the first length
};
