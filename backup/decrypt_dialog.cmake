# The backup-password dialog, on screen over a synthetic encrypted backup.
tessaly_test(backup_decrypt_process_dlg_test SOURCES decrypt_process_dlg_test.cpp tests/encrypted_backup_builder.cpp
             LIBS backup LABELS ui DISPLAY)
