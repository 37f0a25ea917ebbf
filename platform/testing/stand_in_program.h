// A shell script put first on PATH under a program's name for one scope (the desktop's
// opener, a tool), so that a test decides what the program does. Header only, with no
// dependency: the tests of every folder share it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/scoped_temp_folder.h"

class ScopedStandInProgram {
public:
    // script: the body after "#!/bin/sh"; it may be replaced later with Rewrite.
    ScopedStandInProgram(const std::string& name, const std::string& script) : m_program(m_folder.File(name))
    {
        Rewrite(script);
        const char* path = std::getenv("PATH");
        if (path != nullptr) m_oldPath = path;
        ::setenv("PATH", (m_folder.Path() + (path != nullptr ? ":" + m_oldPath : std::string())).c_str(), 1);
    }
    ~ScopedStandInProgram()
    {
        if (m_oldPath.empty()) ::unsetenv("PATH");
        else ::setenv("PATH", m_oldPath.c_str(), 1);
    }
    ScopedStandInProgram(const ScopedStandInProgram&) = delete;
    ScopedStandInProgram& operator=(const ScopedStandInProgram&) = delete;

    // Written beside the program and renamed over it, so that a run never sees half a script.
    void Rewrite(const std::string& script) const
    {
        const std::string next = m_program + ".next";
        std::ofstream(next) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(next, std::filesystem::perms::owner_all);
        std::filesystem::rename(next, m_program);
    }
    // A folder of the scope's own, for what the script leaves (a record, a gate).
    std::string File(const std::string& name) const { return m_folder.File(name); }

private:
    ScopedTempFolder m_folder{"tessaly-stand-in-"};
    std::string m_program;
    std::string m_oldPath;
};
