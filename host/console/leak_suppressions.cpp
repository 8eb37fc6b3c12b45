// For the AddressSanitizer builds: leaks inside the libraries that the plug-in calls, which it cannot free, are not
// reported. FreeXL loses memory of some files that it fails to open, and gives no handle through which to free it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {  // NOLINT
    // The sanitizer runtime calls this by its name.
    return "leak:libfreexl.so\n";
}
