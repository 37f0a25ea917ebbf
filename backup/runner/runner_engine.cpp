/*
 * Adapts the program's own backup engine to the runner's engine interface. Each override forwards
 * to one CBackupEngine, built with kNoAnswerBound, the clock, the progress sink and the removal
 * hook given to the constructor. The two makers differ only in that the plain one hands in neither
 * a clock nor a removal hook.
 */
#include "backup/runner/runner_engine.h"

#include "backup/engine/backup_engine.h"

namespace {

class DeviceBackupEngine final : public IRunnerEngine {
public:
    // The sink is passed on and not owned. The hook is set before any call can run, so every item
    // the engine removes goes through it.
    DeviceBackupEngine(IBackupProgress* sink, std::shared_ptr<const CSilenceClock> clock,
                       std::function<void(const std::string& path)> removing)
        : m_engine(kNoAnswerBound, std::move(clock))
    {
        m_engine.SetProgressSink(sink);
        m_engine.SetRemovalHook(std::move(removing));
    }
    void Cancel() override { m_engine.Cancel(); }
    void DeviceRemoved() override { m_engine.DeviceRemoved(); }
    int Backup(HWND window, const std::string& root, const std::string& udid, bool& willEncrypt) override
    {
        // The root and the passwords reach the engine as C strings borrowed from the arguments,
        // which outlive the call; the udid is passed as it is.
        return m_engine.Backup(window, root.c_str(), udid, willEncrypt);
    }
    int DisableEncryption(const std::wstring& password, const std::string& udid) override
    {
        return m_engine.DisableEncryption(password.c_str(), udid);
    }
    int EnableEncryption(const std::wstring& password, const std::string& udid) override
    {
        return m_engine.EnableEncryption(password.c_str(), udid);
    }
    int ReadEncryption(const std::string& udid, bool& encrypting) override
    {
        return m_engine.ReadEncryption(udid, encrypting);
    }
    uint64_t RequiredSizeMb() const override { return m_engine.RequiredSizeMb(); }
    WPARAM LastFailure() const override { return m_engine.LastFailure(); }
    void SetOwnerWaitListener(std::function<void(bool waiting)> listener) override
    {
        m_engine.SetOwnerWaitListener(std::move(listener));
    }

private:
    CBackupEngine m_engine;
};

}  // namespace

std::shared_ptr<IRunnerEngine> MakeDeviceBackupEngine(IBackupProgress* sink)
{
    // A null clock and an empty hook are passed on unchanged; what the engine does with them is
    // its own matter.
    return std::make_shared<DeviceBackupEngine>(sink, nullptr, nullptr);
}

std::shared_ptr<IRunnerEngine> MakeDeviceBackupEngineOnClock(IBackupProgress* sink,
                                                             std::shared_ptr<const CSilenceClock> clock,
                                                             std::function<void(const std::string& path)> removing)
{
    return std::make_shared<DeviceBackupEngine>(sink, std::move(clock), std::move(removing));
}
