if(TESSALY_SANITIZE AND TESSALY_TSAN)
  message(FATAL_ERROR "TESSALY_SANITIZE and TESSALY_TSAN are separate builds")
endif()
# Line tables only (-g1, after the Debug type's -g): reports keep their files and lines, and
# the two builds compile in about three quarters of the time full debug information takes.
if(TESSALY_SANITIZE)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fsanitize=address,undefined
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TESSALY_TSAN)
  add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fsanitize=thread)
  add_link_options(-fsanitize=thread)
endif()
