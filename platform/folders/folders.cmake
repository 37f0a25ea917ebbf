tessaly_test(platform_folders_test SOURCES known_folders_test.cpp create_folder_test.cpp
             LIBS platform_folders)
