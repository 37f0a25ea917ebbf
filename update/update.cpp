#include "update/update.h"

#include "foundation/settings/program_version.h"

CUpdate theUpdate;

std::wstring CUpdate::GetVersion()
{
    // Called from the UI thread and from workers: the first call fills the text for all.
    std::call_once(m_versionTaken, [this] { m_version = GetProgramVersion(); });
    return m_version;
}
