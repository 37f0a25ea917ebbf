# The player and the preview on screen in every UI language (pictures under build/screens/).
tessaly_test(media_player_screens_test SOURCES media_screens_test.cpp LIBS dialogs_media LABELS media ui DISPLAY
             TIMEOUT 300)
