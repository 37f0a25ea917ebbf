// The program's version, compiled in from the build's project version.
#pragma once

#include <string>

// "major.minor.build.revision"; also sets ProgramVersionNumber.
std::wstring GetProgramVersion();
