// Start-up shared by the benches that open the program's windows headless: the program's
// start-up in a private user environment (no tutorial), then its skin package.
#pragma once

#include <cstdio>

#include "foundation/startup/startup_sandbox.h"
#include "foundation/ui/skin_setup.h"
#include "platform/text/utf.h"

#ifndef TESSALY_PROGRAM_DIR
#error "the bench target defines TESSALY_PROGRAM_DIR"
#endif

inline void StartBenchProgram(StartupSandbox& sandbox)
{
    sandbox.WriteUserFile("oem.ini", "[Other]\nOpenTutorial=0\n");
    RunFoundationStartup({Utf8ToWide(TESSALY_PROGRAM_DIR), {}, nullptr});
}

// False, with the reason on stderr, when the build left no skin package.
inline bool OpenBenchSkin()
{
    if (OpenSkinPackage()) return true;
    std::fprintf(stderr, "no skin package in %s\n", TESSALY_PROGRAM_DIR);
    return false;
}
