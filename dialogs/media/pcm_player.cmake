# The voice-note player into a fake sink, its thread under ThreadSanitizer too.
tessaly_test(pcm_player_test SOURCES pcm_wave_player_test.cpp LIBS dialogs_media LABELS media TSAN TIMEOUT 120)
# For real: a PulseAudio daemon of the test's own with a null sink recorded by parec, and no
# server at all.
tessaly_test(pcm_player_pulse_test SOURCES pcm_wave_player_pulse_test.cpp LIBS dialogs_media LABELS media TIMEOUT 120)
