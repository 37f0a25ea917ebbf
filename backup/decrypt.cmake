# Encrypted-backup decryption: Crypto++ for the ciphers and key derivation, SQLite for the
# manifest database, libplist for the property lists.
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
pkg_check_modules(PLIST REQUIRED IMPORTED_TARGET libplist-2.0)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(backup PUBLIC PkgConfig::CRYPTOPP PkgConfig::PLIST PkgConfig::SQLITE3
                      Threads::Threads)

# Tests: the readers of keybag, key records and file records run under the sanitizers too.
set(decrypt_builder tests/encrypted_backup_builder.cpp)
tessaly_test(backup_keybag_test SOURCES keybag_test.cpp ${decrypt_builder} LIBS backup SANITIZE)
tessaly_test(backup_key_unwrap_test SOURCES aes_key_unwrap_test.cpp ${decrypt_builder} LIBS backup SANITIZE)
tessaly_test(backup_key_derivation_test SOURCES backup_key_derivation_test.cpp ${decrypt_builder}
             LIBS backup SANITIZE)
tessaly_test(backup_file_record_key_test SOURCES file_record_key_test.cpp ${decrypt_builder}
             LIBS backup SANITIZE)
# The decryptor test also runs its pool of file workers under ThreadSanitizer.
tessaly_test(backup_decryptor_test SOURCES backup_decryptor_test.cpp ${decrypt_builder}
             LIBS backup SANITIZE TSAN)
tessaly_test(backup_encrypted_fixture_test SOURCES encrypted_fixture_test.cpp ${decrypt_builder}
             LIBS backup SANITIZE)

# Bench programs: the decryption as the program runs it, beside OpenSSL's PBKDF2, and the
# generator of its synthetic encrypted backups.
pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
tessaly_bench(bench_decrypt SOURCES decrypt_bench.cpp ${decrypt_builder} LIBS backup PkgConfig::OPENSSL)
tessaly_bench(bench_make_encrypted_backup SOURCES make_encrypted_backup_bench.cpp ${decrypt_builder}
              LIBS backup)
tessaly_test(backup_decrypt_drive_test SOURCES decrypt_drive_test.cpp LIBS backup)
tessaly_test(backup_decrypt_process_logic_test SOURCES decrypt_process_logic_test.cpp ${decrypt_builder}
             LIBS backup)
