# Encrypted-backup decryption: Crypto++ for the ciphers and key derivation, SQLite for the
# manifest database, libplist for the property lists.
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(backup PUBLIC PkgConfig::CRYPTOPP PkgConfig::PLIST PkgConfig::SQLITE3
                      Threads::Threads)
