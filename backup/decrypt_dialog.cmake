# The backup-password dialog, on screen over a synthetic encrypted backup.
tessaly_test(backup_decrypt_process_dlg_test SOURCES decrypt_process_dlg_test.cpp tests/encrypted_backup_builder.cpp
             tests/decrypt_dialog_fixture.cpp LIBS backup LABELS ui DISPLAY)
# The worker's hand-over to the UI thread without a display, under ThreadSanitizer too.
tessaly_test(backup_decrypt_process_dlg_threads_test SOURCES decrypt_process_dlg_threads_test.cpp
             tests/encrypted_backup_builder.cpp tests/decrypt_dialog_fixture.cpp LIBS backup LABELS ui TSAN)
