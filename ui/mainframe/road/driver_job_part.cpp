/*
 * Wraps a CDeviceManager, held by value, behind IDriverJob; each override forwards to the
 * manager's same-named method, and MakeDriverJobPart moves the setup into a new part returned as a
 * unique_ptr.
 */
#include "ui/mainframe/road/driver_job_part.h"

namespace {

class DriverJobPart final : public IDriverJob {
public:
    explicit DriverJobPart(DriverInstallSetup setup) : m_job(std::move(setup)) {}
    bool StartDriverInstall(HWND owner) override { return m_job.StartDriverInstall(owner); }
    bool StartSupportInstall(HWND owner) override { return m_job.StartSupportInstall(owner); }
    bool IsSupportInstalled() const override { return m_job.IsSupportInstalled(); }

private:
    CDeviceManager m_job;
};

}  // namespace

std::unique_ptr<IDriverJob> MakeDriverJobPart(DriverInstallSetup setup)
{
    return std::make_unique<DriverJobPart>(std::move(setup));
}
