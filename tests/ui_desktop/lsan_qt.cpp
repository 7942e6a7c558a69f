// Qt's font database keeps fontconfig's patterns for the life of the process and never frees them
// (it calls no FcFini): not leaks of this program. Read by LeakSanitizer when the tests are built
// with it; unused otherwise.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
