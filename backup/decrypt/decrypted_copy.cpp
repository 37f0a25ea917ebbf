#include "backup/decrypt/decrypted_copy.h"

#include "foundation/text/files.h"

void DecryptedCopy::Hold(const std::wstring& workFolder)
{
    if (workFolder != m_workFolder) Delete();
    m_workFolder = workFolder;
}

void DecryptedCopy::Delete()
{
    if (m_workFolder.empty()) return;
    DeleteDirectoryTree(m_workFolder);
    m_workFolder.clear();
}
