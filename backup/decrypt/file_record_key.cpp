#include "backup/decrypt/file_record_key.h"

#include "platform/binary/byte_reader.h"
#include "backup/decrypt/decrypt_limits.h"
#include "backup/decrypt/plist_holder.h"

namespace {

constexpr std::uint64_t kDirectoryMode = 16877;  // 040755
constexpr std::uint64_t kFileTypeMask = 0170000;
constexpr std::uint64_t kDirectoryType = 0040000;
constexpr std::uint64_t kLinkType = 0120000;
constexpr std::size_t kClassPrefixBytes = 4;

plist_t ArchiveObject(plist_t objects, std::uint64_t index)
{
    if (index >= plist_array_get_size(objects))
        return nullptr;
    return plist_array_get_item(objects, static_cast<std::uint32_t>(index));
}

}  // namespace

FileRecordKey ReadFileRecordKey(std::span<const std::uint8_t> archive)
{
    FileRecordKey record;
    if (archive.size() > kMaxFileArchiveBytes)
        return record;
    const PlistHolder root = ParsePlist(archive);
    plist_t top = DictItem(root.get(), "$top", PLIST_DICT);
    plist_t objects = DictItem(root.get(), "$objects", PLIST_ARRAY);
    const auto rootIndex = DictUid(top, "root");
    if (!objects || !rootIndex)
        return record;
    plist_t file = ArchiveObject(objects, *rootIndex);
    if (!file || plist_get_node_type(file) != PLIST_DICT)
        return record;

    const auto mode = DictUnsigned(file, "Mode");
    if (mode && (*mode == kDirectoryMode || (*mode & kFileTypeMask) == kDirectoryType)) {
        record.kind = FileRecordKey::Kind::kDirectory;
        return record;
    }
    const auto keyIndex = DictUid(file, "EncryptionKey");
    if ((mode && (*mode & kFileTypeMask) == kLinkType) || !plist_dict_get_item(file, "EncryptionKey")) {
        record.kind = FileRecordKey::Kind::kNoData;
        return record;
    }
    const auto size = DictUnsigned(file, "Size");
    if (!keyIndex || !size)
        return record;

    plist_t keyObject = ArchiveObject(objects, *keyIndex);
    plist_t keyData = DictItem(keyObject, "NS.data", PLIST_DATA);
    if (!keyData) {
        // Real backups keep the bytes in an object of their own, named by a UID.
        const auto dataIndex = DictUid(keyObject, "NS.data");
        if (!dataIndex)
            return record;
        keyData = ArchiveObject(objects, *dataIndex);
    }
    const auto keyBytes = DataBytes(keyData);
    if (keyBytes.size() < kClassPrefixBytes + kMinWrappedKeyBytes ||
        keyBytes.size() > kClassPrefixBytes + kMaxWrappedKeyBytes)
        return record;

    const auto protectionClass = DictUnsigned(file, "ProtectionClass");
    if (protectionClass && *protectionClass > UINT32_MAX)
        return record;
    record.protectionClass = protectionClass ? static_cast<std::uint32_t>(*protectionClass)
                                             : LittleEndian32(keyBytes);
    record.wrappedKey.assign(keyBytes.begin() + kClassPrefixBytes, keyBytes.end());
    record.size = *size;
    record.kind = FileRecordKey::Kind::kEncrypted;
    return record;
}
