/*
 * Wraps a CBackupRunner, held by value, behind the IBackupRunner interface. Every override passes
 * its arguments straight to the runner's method of the same name and returns its result unchanged.
 * MakeBackupRunnerPart moves the services into a new part and returns it as a unique_ptr to the
 * interface. Callers therefore own the runner through that pointer and never see the wrapper
 * class, which lives in an anonymous namespace.
 */
#include "ui/mainframe/road/backup_runner_part.h"

namespace {

class BackupRunnerPart final : public IBackupRunner {
public:
    // The services are moved into the runner at construction; the part adds no state of its own.
    explicit BackupRunnerPart(BackupRunnerServices services) : m_runner(std::move(services)) {}
    void FindAppleBackupTool() override { m_runner.FindAppleBackupTool(); }
    std::wstring GetToolPath() const override { return m_runner.GetToolPath(); }
    std::wstring GetBackupFolder() const override { return m_runner.GetBackupFolder(); }
    void SetProgressSink(IBackupProgress* sink) override { m_runner.SetProgressSink(sink); }
    bool StartEngineBackup(HWND window) override { return m_runner.StartEngineBackup(window); }
    bool StartAppleToolBackup(HWND window) override { return m_runner.StartAppleToolBackup(window); }
    bool StopAppleBackup() override { return m_runner.StopAppleBackup(); }
    bool RestoreEncryption(HWND window, const std::wstring& uniqueDeviceId) override
    {
        return m_runner.RestoreEncryption(window, uniqueDeviceId);
    }
    EncryptionOutlook EncryptionOutlookOf(const std::wstring& uniqueDeviceId) const override
    {
        return m_runner.EncryptionOutlookOf(uniqueDeviceId);
    }
    std::map<std::wstring, EncryptionOffDevice> EncryptionMayBeOff() const override
    {
        return m_runner.EncryptionMayBeOff();
    }
    std::map<std::wstring, EncryptionOffDevice> EncryptionOffWithoutPassword() const override
    {
        return m_runner.EncryptionOffWithoutPassword();
    }
    std::wstring UnreadableEncryptionRecord() const override { return m_runner.UnreadableEncryptionRecord(); }
    RunWait WaitOf(const std::wstring& uniqueDeviceId) const override { return m_runner.WaitOf(uniqueDeviceId); }
    bool SwitchesOn(const std::wstring& uniqueDeviceId) const override { return m_runner.SwitchesOn(uniqueDeviceId); }
    void DeviceRemoved(const std::wstring& uniqueDeviceId) override { m_runner.DeviceRemoved(uniqueDeviceId); }

private:
    // Created and destroyed with the part; any rules about threads or call order belong to
    // CBackupRunner.
    CBackupRunner m_runner;
};

}  // namespace

std::unique_ptr<IBackupRunner> MakeBackupRunnerPart(BackupRunnerServices services)
{
    return std::make_unique<BackupRunnerPart>(std::move(services));
}
