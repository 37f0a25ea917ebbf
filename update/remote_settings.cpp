// The getters of the remote settings file "cd.dat".
#include "update/update.h"

#include "foundation/settings/data_folders.h"
#include "platform/text/utf.h"
#include "platform/ini/ini_file.h"

namespace {

// Opens cd.dat in the per-user data folder on every call and reads the key from the [Config]
// section. The tests show that a missing file, key or value gives def. Every getter but
// GetRemainTime therefore follows the file as it is now.
int ReadRemoteSetting(const char* key, int def)
{
    return IniFile(WideToUtf8(GetDataFilePath(kRemoteConfigFileName))).GetInt("Config", key, def);
}

} // namespace

int CUpdate::GetFilterRepeat() const { return ReadRemoteSetting("FilterRepeat", 0); }
int CUpdate::GetIMobile() const { return ReadRemoteSetting("iMobile", 1); }
int CUpdate::GetOpenTutorial() const { return ReadRemoteSetting("OpenTutorial", 1); }
int CUpdate::GetOpenUninstallFeedback() const { return ReadRemoteSetting("OpenUninstallFeedback", 1); }
int CUpdate::GetScanTip() const { return ReadRemoteSetting("ScanTip", 1); }
int CUpdate::GetToolbox() const { return ReadRemoteSetting("Toolbox", 1); }

// m_remainTime at -1 means not yet read. The first value stored is kept for the object's life. For
// example, if a thread reads 1 while another thread has stored 0, the exchange fails and 0 is
// returned.
int CUpdate::GetRemainTime()
{
    int cached = m_remainTime.load();
    if (cached != -1) return cached;
    // Should two threads race here, the value stored first stays.
    const int read = ReadRemoteSetting("RemainTime", 0);
    return m_remainTime.compare_exchange_strong(cached, read) ? read : cached;
}
