// In the libFuzzer programs no module is ever unloaded: libFuzzer reads the coverage counters
// of every instrumented module it has seen after each input, and those of an unloaded module
// are no longer mapped. The program's own dlclose comes before the C library's for every
// caller (FreeLibrary, CoFreeUnusedLibraries).
extern "C" int dlclose(void*)
{
    return 0;
}
