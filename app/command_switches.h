// The program's command-line switches, each found anywhere in the command line by a plain,
// case-sensitive search.
#pragma once

#include <string>

inline constexpr wchar_t kSwitchUninstall[] = L"/uninstall";
inline constexpr wchar_t kSwitchUninstallFeedback[] = L"/tjuninstall";
inline constexpr wchar_t kSwitchInstallGuide[] = L"/install-guide";
inline constexpr wchar_t kSwitchNoWelcome[] = L"/noWelcome";

inline bool HasSwitch(const std::wstring& commandLine, const wchar_t* name)
{
    return commandLine.find(name) != std::wstring::npos;
}

// The arguments after the program's name, joined by single spaces.
std::wstring CommandLineOf(int argc, char** argv);
