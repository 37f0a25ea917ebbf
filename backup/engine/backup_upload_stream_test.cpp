// The upload stream's read-ahead: values come out whole however the bytes arrive, and no
// receive ever asks for more than the stream has announced.
#include "backup/engine/backup_upload_stream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string BigEndian(uint32_t value)
{
    const uint32_t swapped = htonl(value);
    return std::string(reinterpret_cast<const char*>(&swapped), 4);
}

// A connection that hands out source in pieces of at most chunk bytes.
struct Connection {
    Connection(std::string bytes, size_t most) : source(std::move(bytes)), chunk(most) {}

    std::string source;
    size_t chunk;
    size_t position = 0;
    int idleTurns = 0;  // receives that find nothing before the data flows
    bool failed = false;
    std::vector<uint32_t> requests;

    CUploadStream::Receive Receive()
    {
        return [this](char* bytes, uint32_t length, uint32_t& got) {
            requests.push_back(length);
            got = 0;
            if (failed) return false;
            if (idleTurns > 0) {
                --idleTurns;
                return true;
            }
            got = static_cast<uint32_t>(std::min({static_cast<size_t>(length), chunk, source.size() - position}));
            source.copy(bytes, got, position);
            position += got;
            return true;
        };
    }
};

// Two files as a device uploads them (a data file, one with a device error, a frame of an
// unknown kind), the end of the list, then the device's next message.
const std::string kData(70000, 'd');
const std::string kNextMessage = BigEndian(8) + "<plist/>";

std::string Upload()
{
    std::string raw = BigEndian(3) + "dev" + BigEndian(4) + "name";
    for (size_t offset = 0; offset < kData.size(); offset += 0x8000) {
        const std::string piece = kData.substr(offset, 0x8000);
        raw += BigEndian(static_cast<uint32_t>(piece.size() + 1)) + '\x0c' + piece;
    }
    raw += BigEndian(1) + '\x00';
    raw += BigEndian(3) + "dev" + BigEndian(5) + "other" + BigEndian(5) + '\x0b' + "gone";
    raw += BigEndian(3) + "dev" + BigEndian(5) + "third" + BigEndian(3) + '\x42' + "xy";
    return raw + BigEndian(0);
}

// Reads the upload the way the transfer does; false when a read failed.
bool Parse(CUploadStream& stream, std::string& data, std::string& error)
{
    for (;;) {
        uint32_t length = 0;
        if (!stream.ReadLength(length)) return false;
        if (length == 0) return true;
        std::string name(length, '\0');
        if (!stream.Read(name.data(), length) || !stream.ReadLength(length)) return false;
        name.assign(length, '\0');
        if (!stream.Read(name.data(), length)) return false;
        for (;;) {
            uint8_t code = 0;
            if (!stream.ReadLength(length) || !stream.Read(&code, 1)) return false;
            if (code == 0x0c) {
                const size_t end = data.size();
                data.resize(end + length - 1);
                if (!stream.Read(data.data() + end, length - 1)) return false;
                continue;
            }
            if (code == 0x0b) {
                error.assign(length - 1, '\0');
                if (!stream.Read(error.data(), length - 1)) return false;
            } else if (!stream.Skip(length - 1)) {
                return false;
            }
            break;
        }
    }
}

TEST(UploadStream, ReadsWholeValuesAndNeverPastTheEnd)
{
    for (const size_t chunk : {size_t(1), size_t(5), size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE(chunk);
        Connection connection(Upload() + kNextMessage, chunk);
        connection.idleTurns = 2;
        const std::atomic<bool> cancel{false};
        CUploadStream stream(connection.Receive(), cancel);
        std::string data;
        std::string error;
        ASSERT_TRUE(Parse(stream, data, error));
        EXPECT_TRUE(data == kData);
        EXPECT_EQ(error, "gone");
        // The device's next message is still in the connection, untouched.
        EXPECT_EQ(connection.source.substr(connection.position), kNextMessage);
        // Each full data frame (its code, payload and the next length) is asked for at once.
        EXPECT_EQ(std::count(connection.requests.begin(), connection.requests.end(), 1 + 0x8000 + 4), 2);
    }
}

TEST(UploadStream, FailedOrCancelledReceivesEndTheRead)
{
    const std::atomic<bool> cancelled{true};
    Connection idle(Upload(), 64);
    idle.idleTurns = 1000;
    CUploadStream waiting(idle.Receive(), cancelled);
    uint32_t length = 0;
    EXPECT_FALSE(waiting.ReadLength(length));
    EXPECT_EQ(idle.requests.size(), 1u);

    const std::atomic<bool> running{false};
    Connection broken(Upload(), 64);
    broken.failed = true;
    CUploadStream failing(broken.Receive(), running);
    char byte = 0;
    EXPECT_FALSE(failing.Read(&byte, 1));
    EXPECT_FALSE(failing.Skip(1));
}

}  // namespace
