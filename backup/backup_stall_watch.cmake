target_link_libraries(backup PUBLIC update platform_winmsg)
tessaly_test(backup_stall_watch_test SOURCES backup_stall_watch_test.cpp
             LIBS backup platform_winmsg_fake TSAN)
