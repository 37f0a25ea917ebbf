// The drive that receives the decrypted copy of a backup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The work folder at a drive root. It holds the decrypted copies, plaintext of encrypted
// backups, each in a folder of its own that its program holds (decrypted_copy.h). They live
// no longer than a program needs them: copies no program holds (left by a crash) are deleted
// before each decryption and at start-up, the copy in use when another backup is opened and
// when the program ends.
inline constexpr char kDecryptWorkFolderName[] = "qo-Tessalia Temp Decrypt";

class DecryptDrives {
public:
    virtual ~DecryptDrives() = default;
    // Where work folders go on each fixed or removable drive, in the system's order, each
    // ending with "/".
    virtual std::vector<std::string> Roots() const = 0;
    // Free allocation units of the drive for this user; none when it cannot be asked.
    virtual std::optional<std::uint64_t> FreeClusters(const std::string& root) const = 0;
    // The root used when no drive qualifies, ending with "/".
    virtual std::string FallbackRoot() const = 0;
};

// The mounted local drives: statvfs's f_bavail counts the free blocks ("clusters").
class SystemDecryptDrives final : public DecryptDrives {
public:
    std::vector<std::string> Roots() const override;
    std::optional<std::uint64_t> FreeClusters(const std::string& root) const override;
    std::string FallbackRoot() const override;  // the user's home
};

// Deletes the copies no running program holds in the work folder on every drive and at the
// fallback root, and each work folder left empty.
void DeleteDecryptWorkFolders(const DecryptDrives& drives);

// Deletes the copies no program holds (DeleteDecryptWorkFolders), then takes the drive with
// strictly more free clusters than every drive before it (clusters, not bytes, are compared).
std::wstring ChooseDecryptDrive(const DecryptDrives& drives);
