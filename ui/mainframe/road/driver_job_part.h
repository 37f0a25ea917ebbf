// The device support install (CDeviceManager) as the window's driver job part.
#pragma once

#include <memory>

#include "device/device_manager.h"
#include "ui/mainframe/road/road_parts.h"

std::unique_ptr<IDriverJob> MakeDriverJobPart(DriverInstallSetup setup = SystemDriverInstallSetup());
