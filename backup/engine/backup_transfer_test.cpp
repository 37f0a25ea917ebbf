// File transfer and folder requests end to end: the fake device drives a mobilebackup2
// session, the computer answers through CBackupTransfer into a real folder.
#include "backup/engine/backup_transfer.h"

#include <arpa/inet.h>
#include <libimobiledevice/lockdown.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "device/tests/fakedevice/fake_device_fixture.h"
#include "device/tests/fakedevice/fake_device_link.h"
#include "platform/testing/scoped_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using DeviceScript = std::function<void(FakeDeviceLink&)>;

// Four bytes of value in network order, the form of every length on the raw stream: BigEndian(1)
// gives the bytes 00 00 00 01.
std::string BigEndian(uint32_t value)
{
    const uint32_t swapped = htonl(value);
    return std::string(reinterpret_cast<const char*>(&swapped), 4);
}

// What the device sends for one file of an upload: both names, the data frames, the end.
std::string UploadEntry(const std::string& path, const std::string& data)
{
    // Each length counts only the bytes after it: a first name of four bytes, then the path under
    // its own length.
    std::string raw = BigEndian(4) + "name" + BigEndian(static_cast<uint32_t>(path.size())) + path;
    // The data is cut into frames of at most kMaxTransferPiece bytes: 70000 bytes give pieces of
    // 32768, 32768 and 4464, and empty data gives no data frame at all.
    for (size_t offset = 0; offset < data.size(); offset += kMaxTransferPiece) {
        const std::string piece = data.substr(offset, kMaxTransferPiece);
        // A frame's length counts its code byte as well as the payload, so a full piece announces
        // 32769.
        raw += BigEndian(static_cast<uint32_t>(piece.size() + 1)) + char(kFrameFileData) + piece;
    }
    // A length of 1 holding only kFrameSuccess closes the file.
    return raw + BigEndian(1) + char(kFrameSuccess);
}

// A DeviceLink array of the name, the argument, an empty dict and 0. The array takes ownership of
// argument, so callers pass a fresh node.
PlistPtr Request(const char* name, plist_t argument)
{
    PlistPtr message = DeviceLinkMessage(name);
    plist_array_append_item(message.get(), argument);
    plist_array_append_item(message.get(), plist_new_dict());
    plist_array_append_item(message.get(), plist_new_uint(0));
    return message;
}

// The caller owns the returned array until it is appended to a message.
plist_t Strings(std::initializer_list<std::string> items)
{
    plist_t array = plist_new_array();
    for (const std::string& item : items) plist_array_append_item(array, plist_new_string(item.c_str()));
    return array;
}

struct Status {
    // Starts at 1, not 0, so a status that was never received does not pass for success.
    int64_t code = 1;
    std::string text;
    PlistPtr payload;
};

// A missing answer fails the test through EXPECT_TRUE, but a Status is still returned so the
// script can go on.
Status Answer(FakeDeviceLink& link)
{
    Status status;
    EXPECT_TRUE(link.ReceiveStatus(status.code, status.text, status.payload));
    return status;
}

Status Upload(FakeDeviceLink& link, const std::string& raw)
{
    link.Send(Request("DLMessageUploadFiles", plist_new_dict()).get());
    // The closing zero length ends the upload stream. The computer then answers the whole upload
    // with one status.
    link.WriteRaw(raw + BigEndian(0));
    return Answer(link);
}

// One file of a download as the device reads it: its name, then its data or error text.
struct Downloaded {
    std::string name;
    std::string data;
    // A value none of the frame codes has.
    uint8_t code = 0xFF;
};

// Reads the files of a download up to the end of the list.
std::vector<Downloaded> ReadDownload(FakeDeviceLink& link)
{
    std::vector<Downloaded> files;
    for (;;) {
        uint32_t length = 0;
        // A failed read or a zero length ends the list of files.
        if (!link.ReadRaw(&length, 4) || ntohl(length) == 0) return files;
        Downloaded file;
        file.name.resize(ntohl(length));
        link.ReadRaw(file.name.data(), file.name.size());
        for (;;) {
            uint8_t code = 0;
            link.ReadRaw(&length, 4);
            link.ReadRaw(&code, 1);
            // The frame length includes the code byte, hence the minus one.
            std::string payload(ntohl(length) - 1, '\0');
            link.ReadRaw(payload.data(), payload.size());
            file.data += payload;
            // Data frames add to the file. Any other code ends it, and that frame's payload is
            // kept too, which for kFrameLocalError is the error text.
            if (code != kFrameFileData) {
                file.code = code;
                break;
            }
        }
        files.push_back(std::move(file));
    }
}

class fake_device_transfer : public FakeDeviceFixture {
protected:
    // Builds root/udid as the device's folder, and an outside folder holding secret. The symlink
    // escape in the device's folder points to outside, giving the hostile cases a way out through
    // a link.
    void SetUp() override
    {
        FakeDeviceFixture::SetUp();
        m_root = m_folder + "/root";
        m_device = m_root + "/" + kFakeUdid;
        fs::create_directories(m_device);
        fs::create_directories(m_folder + "/outside");
        std::ofstream(m_folder + "/outside/secret") << "keep me";
        fs::create_symlink(m_folder + "/outside", m_device + "/escape");
    }

    // The device runs script in a mobilebackup2 session; the computer answers every
    // request until the device says goodbye.
    void Run(DeviceScript script)
    {
        FakeDeviceProfile profile = StandardFakeDeviceProfile(kFakeUdid);
        // The fake service runs the script after the handshake, then always sends
        // DLMessageDisconnect, which ends the loop below.
        profile.services["com.apple.mobilebackup2"] = [script](FakeStream& stream) {
            FakeDeviceLink link(stream);
            ASSERT_TRUE(link.Handshake());
            script(link);
            PlistPtr bye = DeviceLinkMessage("DLMessageDisconnect");
            plist_array_append_item(bye.get(), plist_new_string("___EmptyParameterString___"));
            link.Send(bye.get());
        };
        Plug(std::move(profile), true);

        idevice_t device = nullptr;
        ASSERT_EQ(idevice_new(&device, kFakeUdid.c_str()), IDEVICE_E_SUCCESS);
        lockdownd_client_t lockdown = nullptr;
        ASSERT_EQ(lockdownd_client_new_with_handshake(device, &lockdown, "test"), LOCKDOWN_E_SUCCESS);
        lockdownd_service_descriptor_t service = nullptr;
        ASSERT_EQ(lockdownd_start_service(lockdown, "com.apple.mobilebackup2", &service), LOCKDOWN_E_SUCCESS);
        mobilebackup2_client_t client = nullptr;
        // It spans mobilebackup2_client_new, whose connection LastConnection then hands to
        // CBackupTransfer as the socket it watches.
        const CConnectScope connect;
        ASSERT_EQ(mobilebackup2_client_new(device, service, &client), MOBILEBACKUP2_E_SUCCESS);
        lockdownd_service_descriptor_free(service);
        double versions[] = {2.0, 2.1};
        double remote = 0;
        ASSERT_EQ(mobilebackup2_version_exchange(client, versions, 2, &remote), MOBILEBACKUP2_E_SUCCESS);

        CBackupTransfer transfer(client, connect.LastConnection(), m_root, kFakeUdid, m_stop);
        for (;;) {
            plist_t message = nullptr;
            char* name = nullptr;
            const int result = mobilebackup2_receive_message(client, &message, &name);
            // Owning the message here frees it on every pass, including the ones that break.
            const PlistPtr owned(message);
            const std::string messageName = name ? name : "";
            std::free(name);
            if (result == MOBILEBACKUP2_E_RECEIVE_TIMEOUT) {
                // The fake answers at once: silence means it waits for an answer itself.
                ADD_FAILURE() << "the device fell silent";
                break;
            }
            // Any other receive error, or the device's goodbye, ends the session. Every request a
            // script sends must be one Handle accepts.
            if (result != MOBILEBACKUP2_E_SUCCESS || messageName == "DLMessageDisconnect") break;
            EXPECT_TRUE(transfer.Handle(messageName, message)) << messageName;
        }
        // Read before transfer goes out of scope at the end of Run.
        m_received = transfer.ReceivedFiles();
        mobilebackup2_client_free(client);
        lockdownd_client_free(lockdown);
        idevice_free(device);
    }

    std::string m_root;
    std::string m_device;
    CCallStop m_stop;
    uint64_t m_received = 0;
};

TEST_F(fake_device_transfer, FilesAndFoldersRoundTrip)
{
    // 70000 bytes span three data frames, so both the upload and the download have to join pieces.
    const std::string big(70000, 'b');
    const std::string snapshot = kFakeUdid + "/Snapshot";
    Run([&](FakeDeviceLink& link) {
        link.Send(Request("DLMessageCreateDirectory", plist_new_string(snapshot.c_str())).get());
        EXPECT_EQ(Answer(link).code, 0);
        // Creating a folder that already exists still answers 0.
        link.Send(Request("DLMessageCreateDirectory", plist_new_string(snapshot.c_str())).get());
        EXPECT_EQ(Answer(link).code, 0);  // existing folder

        EXPECT_EQ(Upload(link, UploadEntry(snapshot + "/big", big) + UploadEntry(snapshot + "/empty", "")).code, 0);

        // none was never uploaded, so the third file of the download comes back as an error.
        link.Send(Request("DLMessageDownloadFiles", Strings({snapshot + "/big", snapshot + "/empty", snapshot + "/none"})).get());
        std::vector<Downloaded> files = ReadDownload(link);
        EXPECT_EQ(files.size(), 3u);
        if (files.size() == 3) {
            EXPECT_EQ(files[0].data, big);
            EXPECT_EQ(files[0].code, kFrameSuccess);
            EXPECT_EQ(files[1].data, "");
            EXPECT_EQ(files[1].code, kFrameSuccess);
            EXPECT_EQ(files[2].data, std::strerror(ENOENT));
            EXPECT_EQ(files[2].code, kFrameLocalError);
        }
        // After the files comes one status, -13 "Multi status", whose payload is keyed by each
        // failed path and holds its DLFileErrorCode.
        Status multi = Answer(link);
        EXPECT_EQ(multi.code, -13);
        EXPECT_EQ(multi.text, "Multi status");
        plist_t entry = plist_dict_get_item(multi.payload.get(), (snapshot + "/none").c_str());
        uint64_t code = 0;
        if (entry) plist_get_uint_val(plist_dict_get_item(entry, "DLFileErrorCode"), &code);
        EXPECT_EQ(static_cast<int64_t>(code), -6);

        link.Send(Request("DLContentsOfDirectory", plist_new_string(snapshot.c_str())).get());
        Status listing = Answer(link);
        // The listing's dict has exactly the two uploaded names, sizes taken from the disk.
        EXPECT_EQ(plist_dict_get_size(listing.payload.get()), 2u);
        plist_t bigInfo = plist_dict_get_item(listing.payload.get(), "big");
        uint64_t size = 0;
        if (bigInfo) plist_get_uint_val(plist_dict_get_item(bigInfo, "DLFileSize"), &size);
        EXPECT_EQ(size, big.size());

        // The argument is an empty path; the answer's payload is checked only for being an
        // unsigned integer.
        link.Send(Request("DLMessageGetFreeDiskSpace", plist_new_string("")).get());
        Status space = Answer(link);
        EXPECT_EQ(plist_get_node_type(space.payload.get()), PLIST_UINT);

        plist_t moves = plist_new_dict();
        // Each key is moved to its value, both given as udid-prefixed paths under the root.
        plist_dict_set_item(moves, (snapshot + "/big").c_str(), plist_new_string((kFakeUdid + "/Manifest.db").c_str()));
        link.Send(Request("DLMessageMoveItems", moves).get());
        EXPECT_EQ(Answer(link).code, 0);
        link.Send(Request("DLMessageRemoveItems", Strings({snapshot})).get());
        EXPECT_EQ(Answer(link).code, 0);
    });
    // big now lives at Manifest.db, and removing Snapshot took it with its remaining contents.
    EXPECT_EQ(ScopedTempFolder::Read(m_device + "/Manifest.db"), big);
    EXPECT_FALSE(fs::exists(m_device + "/Snapshot"));
    // Both uploaded files are counted, the empty one included.
    EXPECT_EQ(m_received, 2u);
}

TEST_F(fake_device_transfer, NothingPastTheEndOfAnUploadIsTakenWithIt)
{
    // The device's next request follows the upload's last byte without waiting for the
    // answer: it must still be in the connection when the upload has been read.
    const std::string data(100000, 'u');
    Run([&](FakeDeviceLink& link) {
        link.Send(Request("DLMessageUploadFiles", plist_new_dict()).get());
        // The upload is followed at once by the next request, before its answer is read.
        link.WriteRaw(UploadEntry(kFakeUdid + "/first", data) + BigEndian(0));
        link.Send(Request("DLMessageCreateDirectory", plist_new_string((kFakeUdid + "/after").c_str())).get());
        // Two answers in order: the upload's, then the folder's.
        EXPECT_EQ(Answer(link).code, 0);
        EXPECT_EQ(Answer(link).code, 0);
    });
    EXPECT_TRUE(ScopedTempFolder::Read(m_device + "/first") == data);
    EXPECT_TRUE(fs::is_directory(m_device + "/after"));
}

// name labels the test; request sends one request that reaches outside the device's folder and
// checks the answer.
struct HostileCase {
    const char* name;
    std::function<void(FakeDeviceLink&)> request;
};

// Lets the framework print a case by its name instead of its bytes.
void PrintTo(const HostileCase& test, std::ostream* out)
{
    *out << test.name;
}

// Relative to the root, this climbs straight out to outside.
const std::string kUp = "../outside/secret";
// Goes through the device's folder, then up past the root.
const std::string kDeep = kFakeUdid + "/../../outside/secret";
// Goes out through the escape symlink.
const std::string kLinked = kFakeUdid + "/escape/secret";

class fake_device_transfer_hostile : public fake_device_transfer,
                                     public ::testing::WithParamInterface<HostileCase> {};

TEST_P(fake_device_transfer_hostile, PathsOutsideTheDeviceFolderAreRefused)
{
    Run([](FakeDeviceLink& link) {
        GetParam().request(link);
        // The stream is still in step: a plain request after the refused one works.
        link.Send(Request("DLMessageCreateDirectory", plist_new_string((kFakeUdid + "/after").c_str())).get());
        EXPECT_EQ(Answer(link).code, 0);
    });
    // The secret is unchanged, and it is still the first entry in outside.
    EXPECT_EQ(ScopedTempFolder::Read(m_folder + "/outside/secret"), "keep me");
    EXPECT_EQ(fs::directory_iterator(m_folder + "/outside")->path().filename(), "secret");
    EXPECT_TRUE(fs::is_directory(m_device + "/after"));
    // The symlink itself is neither removed nor replaced.
    EXPECT_TRUE(fs::is_symlink(m_device + "/escape"));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, fake_device_transfer_hostile,
    ::testing::Values(
        HostileCase{"Upload",
                    [](FakeDeviceLink& link) {
                        // The refused entries are still read off the stream, the 40000-byte one
                        // across two frames of 32768 and 7232. So ok is written, and the whole
                        // upload answers 0.
                        EXPECT_EQ(Upload(link, UploadEntry(kDeep, "stolen") + UploadEntry(kLinked, std::string(40000, 'x')) +
                                                   UploadEntry("/tmp/abs", "x") + UploadEntry(kFakeUdid + "/ok", "fine"))
                                      .code,
                                  0);
                    }},
        HostileCase{"Download",
                    [](FakeDeviceLink& link) {
                        // A refused file comes back with a local error frame whose text holds
                        // nothing of the secret, then the multi status.
                        link.Send(Request("DLMessageDownloadFiles", Strings({kLinked})).get());
                        std::vector<Downloaded> files = ReadDownload(link);
                        ASSERT_EQ(files.size(), 1u);
                        EXPECT_EQ(files[0].code, kFrameLocalError);
                        EXPECT_EQ(files[0].data.find("keep"), std::string::npos);
                        EXPECT_EQ(Answer(link).code, -13);
                    }},
        HostileCase{"Listing",
                    [](FakeDeviceLink& link) {
                        link.Send(Request("DLContentsOfDirectory", plist_new_string((kFakeUdid + "/escape").c_str())).get());
                        // Listing through the symlink gives an empty dict instead of outside's
                        // entries.
                        EXPECT_EQ(plist_dict_get_size(Answer(link).payload.get()), 0u);
                    }},
        HostileCase{"CreateDirectory",
                    [](FakeDeviceLink& link) {
                        link.Send(Request("DLMessageCreateDirectory", plist_new_string((kFakeUdid + "/escape/new").c_str())).get());
                        // Creating a folder through the link answers DeviceErrorCode(EACCES).
                        EXPECT_EQ(Answer(link).code, DeviceErrorCode(EACCES));
                    }},
        HostileCase{"Move",
                    [](FakeDeviceLink& link) {
                        plist_t moves = plist_new_dict();
                        plist_dict_set_item(moves, kLinked.c_str(), plist_new_string((kFakeUdid + "/taken").c_str()));
                        // One move reads through the link, the other would put the link itself
                        // outside. The request as a whole still answers 0.
                        plist_dict_set_item(moves, (kFakeUdid + "/escape").c_str(), plist_new_string(kUp.c_str()));
                        link.Send(Request("DLMessageMoveItems", moves).get());
                        EXPECT_EQ(Answer(link).code, 0);
                    }},
        HostileCase{"Remove",
                    [](FakeDeviceLink& link) {
                        // Escapes, the filesystem root, the device's folder itself and an empty
                        // path. None of them removes anything checked afterwards, the device
                        // folder and its symlink included.
                        link.Send(Request("DLMessageRemoveItems", Strings({kLinked, kUp, kDeep, "/", kFakeUdid, ""})).get());
                        EXPECT_EQ(Answer(link).code, 0);
                    }}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
