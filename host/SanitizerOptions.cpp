// Sanitizer settings for programs that run the browser engine, linked into them only in
// sanitizer builds. The engine (Chromium inside Qt WebEngine) is not built with the
// sanitizers: its sized deletes of derived objects and the objects it (and the font
// configuration and device libraries it loads) keeps until the process ends are its own,
// not ours. Tests that run the engine link these too: one list for every program.
extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libudev.so\n"
           "leak:libfontconfig.so\n";
}
}
