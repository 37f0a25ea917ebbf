# Tested against the fake device of the device layer's tests.
tessaly_test(platform_idevice_test SOURCES device_watch_test.cpp LIBS platform_idevice device_fakedevice SANITIZE)
tessaly_test(platform_idevice_socket_test SOURCES service_socket_test.cpp LIBS platform_idevice device_fakedevice SANITIZE)
tessaly_test(platform_idevice_connect_test SOURCES connect_scope_test.cpp LIBS platform_idevice device_fakedevice SANITIZE TSAN)
