# CTest reads this before any test of the sanitizer build, so the test command and a ctest run by hand
# give every test, and every program a test starts, the same sanitizer options. Options already set in
# the environment come after these and so win.
#
# intercept_tls_get_addr=0: the sanitizer's hook on __tls_get_addr, which the GL driver calls, guesses
# the bounds of each new dynamic thread-local block from a header it expects in front of a block that
# starts 16 bytes into a page. glibc 2.36 writes no such header: when a block lands there, the hook
# records a bogus one (begin about 0xe40, 96 GiB long) and the leak check at exit faults reading it
# ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal error") after every test passed.
# With Debian 12's current glibc (2.36-9+deb12u15) that happens in most runs of the tests. Without the
# hook those blocks are plain heap blocks reached from the thread's own table of them, so the leak
# check still sees everything and still reports every real leak.
# suppressions: leaks inside system libraries (fonts, GL, X), not ours.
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
