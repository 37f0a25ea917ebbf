/*
 * Fake device services for backup tests, built on FakeDeviceLink. FakeBackupService plays the
 * device side of a backup session from a FakeBackupScript: it either handles a password change or
 * drives a backup, then ends with a result message. The backup runs free space, folder listing,
 * folder creation, upload into a snapshot folder, moves, snapshot removal and Status.plist.
 * FakeNotificationProxy relays the notifications it is given. FakeBackupEncryption is encryption
 * state, guarded by a mutex, that the service and the profile's live WillEncrypt value share.
 */
#include "device/tests/fakedevice/fake_backup_service.h"

#include <arpa/inet.h>

#include <algorithm>
#include <memory>
#include <set>

#include "device/tests/fakedevice/fake_device_link.h"
#include "device/tests/fakedevice/fake_usbmuxd.h"

namespace {

// Size limit passed to each notification frame read. A read that yields nothing ends the proxy.
constexpr uint32_t kMaxNotificationBytes = 1 << 16;
// File data is streamed in pieces of at most 32 KiB, each with its own length prefix.
constexpr size_t kPieceBytes = 0x8000;
// The batch is written once it reaches 1 MiB. The reserve adds one piece and some slack, so
// appends before a flush do not reallocate.
constexpr size_t kBatchBytes = 1 << 20;

// The 4-byte big-endian length prefix of the upload stream.
std::string BigEndian(uint32_t value)
{
    const uint32_t swapped = htonl(value);
    return std::string(reinterpret_cast<const char*>(&swapped), 4);
}

// Appends to a device-link message the argument, an empty dictionary and the progress figure. Each
// request is followed by Answered.
PlistPtr Request(const char* name, plist_t argument, double progress)
{
    PlistPtr message = DeviceLinkMessage(name);
    plist_array_append_item(message.get(), argument);
    plist_array_append_item(message.get(), plist_new_dict());
    plist_array_append_item(message.get(), plist_new_real(progress));
    return message;
}

// Waits for the computer's status reply and discards its contents; only whether one arrived
// matters.
bool Answered(FakeDeviceLink& link)
{
    int64_t code = 0;
    std::string text;
    PlistPtr payload;
    return link.ReceiveStatus(code, text, payload);
}

// Sends the files under folder + "/" + their path the way a device streams them: both
// names, the data in pieces, the end of each file and of the list. The stream is written in
// batches, never built whole: a large backup stays as cheap for the device as it can be.
// during, when set, is called as FakeBackupScript::duringUpload says.
bool Upload(FakeDeviceLink& link, const std::string& folder,
            const std::vector<std::pair<std::string, std::string>>& files, double progress,
            const std::function<bool(const std::string&, size_t)>& during = nullptr)
{
    // The total byte count goes into the upload message, before any data.
    uint64_t total = 0;
    for (const auto& file : files) total += file.second.size();
    PlistPtr message = DeviceLinkMessage("DLMessageUploadFiles");
    plist_array_append_item(message.get(), plist_new_dict());
    plist_array_append_item(message.get(), plist_new_real(progress));
    plist_array_append_item(message.get(), plist_new_uint(total));
    if (!link.Send(message.get())) return false;
    std::string batch;
    batch.reserve(kBatchBytes + kPieceBytes + 64);
    // Writes and clears the batch only once it has reached limit. A limit of 0 always writes, even
    // an empty batch.
    const auto flushWhenFull = [&](size_t limit) {
        if (batch.size() < limit) return true;
        const bool written = link.WriteRaw(batch);
        batch.clear();
        return written;
    };
    // When during is set, everything queued is flushed first, so the computer has received the
    // bytes up to sent when during runs. A false from during stops the upload.
    const auto reached = [&](const std::string& path, size_t sent) {
        return !during || (flushWhenFull(0) && during(path, sent));
    };
    for (const auto& [path, data] : files) {
        const std::string name = folder + "/" + path;
        batch += BigEndian(static_cast<uint32_t>(name.size())) + name;  // the device's own name
        batch += BigEndian(static_cast<uint32_t>(name.size())) + name;
        if (!reached(path, 0)) return false;
        for (size_t offset = 0; offset < data.size(); offset += kPieceBytes) {
            const size_t piece = std::min(kPieceBytes, data.size() - offset);
            // Each piece's length counts the code byte in front of its data, hence piece + 1.
            batch += BigEndian(static_cast<uint32_t>(piece + 1));
            batch += '\x0c';
            batch.append(data, offset, piece);
            if (!flushWhenFull(kBatchBytes) || !reached(path, offset + piece)) return false;
        }
        // A record of length 1 with code byte 0 ends the file; an empty file gets only this record
        // after its names.
        batch += BigEndian(1);
        batch += '\0';
    }
    // A zero length ends the list. The rest is then flushed and the computer's status awaited.
    batch += BigEndian(0);
    return flushWhenFull(0) && Answered(link);
}

// The device's last word: the result of the request, then it waits for the hang-up.
void Finish(FakeDeviceLink& link, uint64_t errorCode, const std::string& description)
{
    PlistPtr done = DeviceLinkMessage("DLMessageProcessMessage");
    plist_t result = plist_new_dict();
    plist_dict_set_item(result, "ErrorCode", plist_new_uint(errorCode));
    plist_dict_set_item(result, "MessageName", plist_new_string("Response"));
    if (!description.empty()) plist_dict_set_item(result, "ErrorDescription", plist_new_string(description.c_str()));
    plist_array_append_item(done.get(), result);
    link.Send(done.get());
    // Reads until the computer closes the link, so the fake never hangs up first.
    while (link.Receive()) {
    }
}

}  // namespace

// Builds an XML Status.plist with the given snapshot state. The service uploads it with "finished"
// as its last file.
std::string StatusPlist(const char* snapshotState)
{
    PlistPtr status(plist_new_dict());
    plist_dict_set_item(status.get(), "SnapshotState", plist_new_string(snapshotState));
    plist_dict_set_item(status.get(), "IsFullBackup", plist_new_bool(1));
    plist_dict_set_item(status.get(), "Version", plist_new_string("3.3"));
    plist_dict_set_item(status.get(), "BackupState", plist_new_string("new"));
    return PlistToXml(status.get());
}

FakeServiceHandler FakeBackupService(FakeBackupScript backupScript)
{
    // Shared, not copied: every start of the service would copy all the files' data.
    return [shared = std::make_shared<const FakeBackupScript>(std::move(backupScript))](FakeStream& stream) {
        const FakeBackupScript& script = *shared;
        FakeDeviceLink link(stream);
        if (!link.Handshake()) return;
        PlistPtr request = link.Receive();  // the computer's "Backup" or "ChangePassword"
        if (!request) return;
        // The options dictionary is the request's second element; a request with only one element
        // leaves it null.
        plist_t options = plist_array_get_size(request.get()) > 1 ? plist_array_get_item(request.get(), 1) : nullptr;
        if (PlistString(options, "MessageName") == "ChangePassword") {
            const bool hasOld = plist_dict_get_item(options, "OldPassword") != nullptr;
            const bool hasNew = plist_dict_get_item(options, "NewPassword") != nullptr;
            // The old password is checked against the one last set through the shared encryption
            // state, or else against the script's password.
            const std::optional<std::string> set = script.encryption ? script.encryption->PasswordSet() : std::nullopt;
            // A wrong old password ends the exchange with an error answer and changes nothing.
            if (hasOld && PlistString(options, "OldPassword") != set.value_or(script.password)) {
                Finish(link, 207, "Wrong password");
                return;
            }
            // An old password without a new one switches encryption off. beforeSwitchOff runs
            // before the change and beforeSwitchOffAnswer before the answer. A false from either
            // drops the link without answering.
            const bool switchingOff = script.encryption && hasOld && !hasNew;
            if (switchingOff && script.beforeSwitchOff && !script.beforeSwitchOff()) return;
            // A new password switches encryption on or changes its password. Without an encryption
            // object the answer is still success and nothing is recorded.
            if (script.encryption && hasNew)
                script.encryption->SwitchOn(PlistString(options, "NewPassword"));
            else if (switchingOff)
                script.encryption->SwitchOff();
            if (switchingOff && script.beforeSwitchOffAnswer && !script.beforeSwitchOffAnswer()) return;
            Finish(link, 0, "");
            return;
        }
        const std::string& udid = script.udid;
        // Files are uploaded under udid/Snapshot and afterwards moved into udid itself.
        const std::string snapshot = udid + "/Snapshot";

        if (!link.Send(Request("DLMessageGetFreeDiskSpace", plist_new_string(udid.c_str()), 0).get()) ||
            !Answered(link))
            return;
        // A device lists the folder after asking for space, also on a first backup.
        if (!link.Send(Request("DLContentsOfDirectory", plist_new_string(udid.c_str()), 0).get()) || !Answered(link))
            return;
        // Folders of the snapshot and of the final places, before any file goes there.
        std::set<std::string> folders = {snapshot};
        // A file at the top level adds no folder. The sorted set creates each folder once, with a
        // parent such as "a" before "a/b".
        for (const auto& file : script.files) {
            const size_t slash = file.first.rfind('/');
            if (slash == std::string::npos) continue;
            folders.insert(snapshot + "/" + file.first.substr(0, slash));
            folders.insert(udid + "/" + file.first.substr(0, slash));
        }
        for (const std::string& folder : folders)
            if (!link.Send(Request("DLMessageCreateDirectory", plist_new_string(folder.c_str()), 10).get()) ||
                !Answered(link))
                return;
        // during, when set, runs inside Upload as the data passes.
        if (!Upload(link, snapshot, script.files, 50, script.duringUpload)) return;
        if (script.afterUpload) script.afterUpload();
        // A scripted error is reported right after the upload, so no moves or removals follow.
        if (script.errorCode != 0) {
            Finish(link, script.errorCode, script.errorDescription);
            return;
        }

        // One move per file, from its snapshot path to its final path, keyed by the source path.
        plist_t moves = plist_new_dict();
        for (const auto& file : script.files)
            plist_dict_set_item(moves, (snapshot + "/" + file.first).c_str(),
                                plist_new_string((udid + "/" + file.first).c_str()));
        if (!link.Send(Request("DLMessageMoveItems", moves, 90).get()) || !Answered(link)) return;
        plist_t removals = plist_new_array();
        plist_array_append_item(removals, plist_new_string(snapshot.c_str()));
        if (!link.Send(Request("DLMessageRemoveItems", removals, 95).get()) || !Answered(link)) return;
        // Status.plist goes straight into the udid folder, after the snapshot has been removed.
        if (!Upload(link, udid, {{"Status.plist", StatusPlist("finished")}}, 99)) return;

        Finish(link, 0, "");
    };
}

FakeServiceHandler FakeNotificationProxy(std::vector<std::string> relayed)
{
    // An ObserveNotification for a name in relayed is answered at once with RelayNotification.
    // Shutdown gets ProxyDeath and ends the handler. Other commands are read and ignored.
    return [relayed](FakeStream& stream) {
        for (;;) {
            PlistPtr command = stream.ReadPlistFrame(kMaxNotificationBytes);
            if (!command) return;
            const std::string name = PlistString(command.get(), "Name");
            if (PlistString(command.get(), "Command") == "ObserveNotification" &&
                std::find(relayed.begin(), relayed.end(), name) != relayed.end()) {
                PlistPtr relay(plist_new_dict());
                plist_dict_set_item(relay.get(), "Command", plist_new_string("RelayNotification"));
                plist_dict_set_item(relay.get(), "Name", plist_new_string(name.c_str()));
                if (!stream.WritePlistFrame(relay.get())) return;
            }
            if (PlistString(command.get(), "Command") == "Shutdown") {
                PlistPtr death(plist_new_dict());
                plist_dict_set_item(death.get(), "Command", plist_new_string("ProxyDeath"));
                stream.WritePlistFrame(death.get());
                return;
            }
        }
    };
}

bool FakeBackupEncryption::IsOn() const
{
    std::lock_guard lock(m_mutex);
    return m_on;
}

std::vector<std::string> FakeBackupEncryption::Changes() const
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

std::optional<std::string> FakeBackupEncryption::PasswordSet() const
{
    std::lock_guard lock(m_mutex);
    return m_password;
}

// Every change is logged in order, as "off" or "on:" plus the password, so tests can check the
// sequence.
void FakeBackupEncryption::SwitchOff()
{
    std::lock_guard lock(m_mutex);
    m_on = false;
    m_changes.push_back("off");
}

void FakeBackupEncryption::SwitchOn(const std::string& password)
{
    std::lock_guard lock(m_mutex);
    m_on = true;
    m_password = password;
    m_changes.push_back("on:" + password);
}

// Sets the state without logging it and forgets the password, so the next check falls back to the
// script's password.
void FakeBackupEncryption::Reset(bool on)
{
    std::lock_guard lock(m_mutex);
    m_on = on;
    m_changes.clear();
    m_password.reset();
}

void AddFakeBackupServices(FakeDeviceProfile& profile, FakeBackupScript script)
{
    // With shared encryption state, the device answers com.apple.mobile.backup / WillEncrypt live
    // from it. Every other domain and key answers null here.
    if (std::shared_ptr<FakeBackupEncryption> encryption = script.encryption) {
        profile.liveValue = [encryption](const std::string& domain, const std::string& key) -> plist_t {
            if (domain != "com.apple.mobile.backup" || key != "WillEncrypt") return nullptr;
            return plist_new_bool(encryption->IsOn() ? 1 : 0);
        };
    }
    profile.services["com.apple.mobilebackup2"] = FakeBackupService(std::move(script));
    profile.services["com.apple.mobile.notification_proxy"] = FakeNotificationProxy();
}

FakeDeviceProfile BackupDeviceProfile(FakeBackupScript script)
{
    FakeDeviceProfile profile = StandardFakeDeviceProfile(script.udid);
    AddFakeBackupServices(profile, std::move(script));
    return profile;
}

uint32_t PlugBackupDevice(FakeUsbmuxd& mux, FakeBackupScript script)
{
    // Builds the full backup profile and attaches the device as trusted.
    return mux.AttachTrusted(std::make_shared<FakeDevice>(BackupDeviceProfile(std::move(script))));
}
