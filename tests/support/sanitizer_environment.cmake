# CTest reads this before any test of the sanitizer build, so the test command and a ctest run by hand
# give every test, and every program a test starts, the same sanitizer options. Options already set in
# the environment come after these and so win.
#
# intercept_tls_get_addr=0: with Debian 12's current glibc (2.36-9+deb12u15) the sanitizer's tracking of
# dynamic thread-local storage, its hook on __tls_get_addr that the GL driver calls, records a bogus
# block, and the leak check at exit faults reading it ("Tracer caught signal 11", "LeakSanitizer has
# encountered a fatal error") although every test passed. Without the hook the leak check still scans
# those blocks through the thread's own table of them, so it still finds every real leak.
function(prepend_sanitizer_options variable options)
  if("$ENV{${variable}}" STREQUAL "")
    set(ENV{${variable}} "${options}")
  else()
    set(ENV{${variable}} "${options}:$ENV{${variable}}")
  endif()
endfunction()

prepend_sanitizer_options(ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
prepend_sanitizer_options(LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0")
prepend_sanitizer_options(UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")
