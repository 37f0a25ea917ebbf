// A stand-in for a downloaded patch library: its initialiser leaves a marker file (named by
// TESSALY_TEST_PATCH_MARKER), so that a test sees whether the library was loaded.
#include <cstdio>
#include <cstdlib>

__attribute__((constructor)) static void MarkLoaded()
{
    const char* marker = std::getenv("TESSALY_TEST_PATCH_MARKER");
    if (marker == nullptr) return;
    if (std::FILE* file = std::fopen(marker, "w")) std::fclose(file);
}
