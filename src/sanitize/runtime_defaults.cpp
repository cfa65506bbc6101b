// Built-in settings of the sanitizer runtime for the sanitized program, test program and fuzz targets
// (options given in ASAN_OPTIONS still apply over them), so that no test run depends on the environment it
// was started in.
//
// The runtime's own tracking of dynamic TLS (GCC 13 and older) takes a TLS block that the allocator happens
// to place 16 bytes past a page boundary for a block of a glibc older than 2.25, reads its range from the
// allocator's chunk header in front of it, and the leak checker's tracer then crashes at exit on that range
// ("Tracer caught signal 11"). The blocks belong to libraries loaded at run time (the GPU driver, the
// tests' OpenSlide stand-ins), and where they land depends on every allocation before, so the crash came and
// went with unrelated changes. Leaks are still found without the tracking.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
