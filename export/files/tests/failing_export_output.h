// A disk that fills up, for tests: after `capacity` bytes in all every write fails with the
// error (ENOSPC unless told otherwise), the bytes that still fit written first, the way a
// real file system fills.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "export/files/export_output.h"

class FailingExportOutput final : public ExportOutput {
 public:
  explicit FailingExportOutput(std::size_t capacity, int error = ENOSPC) : capacity_(capacity), error_(error) {}

  int Write(int fd, const void* bytes, std::size_t count) override {
    const std::size_t fits = std::min(count, capacity_ - std::min(capacity_, written_));
    if (fits > 0) {
      if (const int error = ExportOutput::Write(fd, bytes, fits); error != 0) return error;
      written_ += fits;
    }
    return fits < count ? error_ : 0;
  }

  std::size_t Written() const { return written_; }

 private:
  std::size_t capacity_;
  int error_;
  std::size_t written_ = 0;
};
