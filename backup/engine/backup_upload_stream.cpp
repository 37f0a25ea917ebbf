/*
 * Buffers the device's upload stream: Read and Skip serve bytes from m_buffer between m_begin and
 * m_end, and call Fill only when that range is empty. ReadLength adds each announced length, plus
 * the next length's four bytes, to m_announced. Fill never asks for more than that, so bytes after
 * the closing zero length stay in the connection.
 */
#include "backup/engine/backup_upload_stream.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

// Larger than a device's data frame (32 KiB and its head), so one receive takes a frame.
constexpr size_t kReadAheadBytes = 1 << 17;

}  // namespace

CUploadStream::CUploadStream(Receive receive, const std::atomic<bool>& cancel)
    : m_receive(std::move(receive)), m_cancel(cancel), m_buffer(kReadAheadBytes)
{
}

bool CUploadStream::ReadLength(uint32_t& length)
{
    uint32_t bigEndian = 0;
    if (!Read(&bigEndian, sizeof bigEndian)) return false;
    length = ntohl(bigEndian);
    // A length of 5 adds 9 to m_announced: its five bytes and the four of the next length. A zero
    // adds nothing, so nothing past the end is requested.
    if (length > 0) m_announced += static_cast<uint64_t>(length) + sizeof bigEndian;
    return true;
}

bool CUploadStream::Read(void* bytes, uint32_t length)
{
    char* next = static_cast<char*>(bytes);
    while (length > 0) {
        if (m_begin == m_end && !Fill(length)) return false;
        const uint32_t taken = Take(next, length);
        next += taken;
        length -= taken;
    }
    return true;
}

bool CUploadStream::Skip(uint32_t count)
{
    while (count > 0) {
        if (m_begin == m_end && !Fill(count)) return false;
        count -= Take(nullptr, count);
    }
    return true;
}

bool CUploadStream::Fill(uint32_t needed)
{
    m_begin = m_end = 0;
    const uint64_t wanted = std::max<uint64_t>(m_announced, needed);
    const auto request = static_cast<uint32_t>(std::min<uint64_t>(wanted, m_buffer.size()));
    for (;;) {
        uint32_t got = 0;
        if (!m_receive(m_buffer.data(), request, got)) return false;
        if (got > 0) {
            // got is capped at request even if the receive reports more. The capped count is also
            // what is taken off the announced bytes.
            m_end = std::min<size_t>(got, request);
            m_announced -= std::min<uint64_t>(m_announced, m_end);
            return true;
        }
        // Nothing, on a connection that stands: the device is slow, not gone, unless cancelled.
        if (m_cancel) return false;
    }
}

uint32_t CUploadStream::Take(char* bytes, uint32_t count)
{
    const auto taken = static_cast<uint32_t>(std::min<size_t>(count, m_end - m_begin));
    if (bytes) std::memcpy(bytes, m_buffer.data() + m_begin, taken);
    m_begin += taken;
    return taken;
}
