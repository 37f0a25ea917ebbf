/*
 * Reads one keyed-archive property list and sorts the record into directory, no data, or encrypted
 * with class, wrapped key and size. Objects live in "$objects" and refer to each other by UID
 * index, starting from "$top"/"root". Any check that fails returns the record still at its default
 * kind, kDamaged.
 */
#include "backup/decrypt/file_record_key.h"

#include "backup/decrypt/decrypt_limits.h"
#include "platform/binary/byte_reader.h"
#include "platform/plist/plist_lookup.h"
#include "platform/plist/property_list.h"

namespace {

constexpr std::uint64_t kDirectoryMode = 16877;  // 040755
constexpr std::uint64_t kFileTypeMask = 0170000;
constexpr std::uint64_t kDirectoryType = 0040000;
constexpr std::uint64_t kLinkType = 0120000;
constexpr std::size_t kClassPrefixBytes = 4;

}  // namespace

FileRecordKey ReadFileRecordKey(std::span<const std::uint8_t> archive)
{
    FileRecordKey record;
    // The size cap is applied before any parsing.
    if (archive.size() > kMaxFileArchiveBytes)
        return record;
    const CfRef root = CfParsePropertyList(archive);
    const CfArray* objects = CfArrayValue(root.Get(), "$objects");
    const auto rootIndex = CfUidValue(CfDictionaryValue(root.Get(), "$top"), "root");
    if (!objects || !rootIndex)
        return record;
    const CfObject* file = AsKind<const CfDictionary>(CfArrayItem(objects, *rootIndex), CfKind::Dictionary);
    if (!file)
        return record;

    const auto mode = CfUnsignedValue(file, "Mode");
    // The record is a folder if its mode equals the exact value or its type bits are the folder
    // type, e.g. 040755 & 0170000 = 0040000.
    if (mode && (*mode == kDirectoryMode || (*mode & kFileTypeMask) == kDirectoryType)) {
        record.kind = FileRecordKey::Kind::kDirectory;
        return record;
    }
    const auto keyIndex = CfUidValue(file, "EncryptionKey");
    // Only a missing "EncryptionKey" means no data. A key that is present but is not a UID passes
    // this check and fails the keyIndex check, leaving kDamaged.
    if ((mode && (*mode & kFileTypeMask) == kLinkType) || !CfLookUp(file, "EncryptionKey")) {
        record.kind = FileRecordKey::Kind::kNoData;
        return record;
    }
    const auto size = CfUnsignedValue(file, "Size");
    if (!keyIndex || !size)
        return record;

    const CfObject* keyObject = CfArrayItem(objects, *keyIndex);
    const CfObject* keyData = CfLookUp(keyObject, "NS.data");
    // Only one hop is followed: the object the UID names is used as it is, without a second UID
    // lookup.
    if (keyData && keyData->Kind() != CfKind::Data) {
        // Real backups keep the bytes in an object of their own, named by a UID.
        const auto dataIndex = CfUidValue(keyObject, "NS.data");
        if (!dataIndex)
            return record;
        keyData = CfArrayItem(objects, *dataIndex);
    }
    const auto keyBytes = CfDataBytes(keyData);
    // The value must be a 4-byte class prefix followed by a wrapped key whose length lies between
    // kMinWrappedKeyBytes and kMaxWrappedKeyBytes.
    if (keyBytes.size() < kClassPrefixBytes + kMinWrappedKeyBytes ||
        keyBytes.size() > kClassPrefixBytes + kMaxWrappedKeyBytes)
        return record;

    const auto protectionClass = CfUnsignedValue(file, "ProtectionClass");
    // The value is refused before it is narrowed, so an oversized class is never truncated into a
    // small one.
    if (protectionClass && *protectionClass > UINT32_MAX)
        return record;
    record.protectionClass = protectionClass ? static_cast<std::uint32_t>(*protectionClass)
                                             : LittleEndian32(keyBytes);
    record.wrappedKey.assign(keyBytes.begin() + kClassPrefixBytes, keyBytes.end());
    record.size = *size;
    record.kind = FileRecordKey::Kind::kEncrypted;
    return record;
}
