/*
 * Turns the four version parts fixed at build time into the dotted version text and the number
 * that ProgramVersionNumber holds.
 */
#include "foundation/settings/program_version.h"

#include "foundation/settings/process_values.h"

#include <cstdio>
#include <cstdlib>

std::wstring GetProgramVersion()
{
    constexpr int kParts[4] = {TESSALY_VERSION_MAJOR, TESSALY_VERSION_MINOR, TESSALY_VERSION_PATCH,
                               TESSALY_VERSION_TWEAK};
    char number[48];
    // The first three parts are printed with no separator and read back as a number: 1, 8, 8 give
    // "188" and so 188; the fourth part is left out.
    std::snprintf(number, sizeof number, "%d%d%d", kParts[0], kParts[1], kParts[2]);
    // Every call rewrites the global, so it holds its value only after this has run once.
    ProgramVersionNumber = std::atoi(number);
    wchar_t text[64];
    std::swprintf(text, 64, L"%d.%d.%d.%d", kParts[0], kParts[1], kParts[2], kParts[3]);
    return text;
}
