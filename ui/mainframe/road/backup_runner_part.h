// The backup runner (CBackupRunner) as the window's backup part.
#pragma once

#include <memory>

#include "backup/runner/backup_runner.h"
#include "ui/mainframe/road/road_parts.h"

std::unique_ptr<IBackupRunner> MakeBackupRunnerPart(BackupRunnerServices services);
