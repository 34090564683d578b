# The hardening Debian's own packages get from dpkg-buildflags: stack protector,
# fortified libc calls and a read-only relocation table bound at start. Sanitizer
# and fuzz builds go without, since the fortified calls hide faults from ASan.
if(NOT LOCKLEAF_SANITIZE AND NOT LOCKLEAF_BUILD_FUZZ)
  add_compile_options(-fstack-protector-strong
                      "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
