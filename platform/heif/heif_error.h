// Outcome of every HEIF reader call.
#pragma once

enum class HeifError {
  kOk = 0,
  kCannotOpen,     // the file cannot be read
  kNotHeif,        // no "ftyp" box first, or not a picture file
  kDamaged,        // a size, offset or count does not fit the file
  kLimitExceeded,  // a declared count or size is above the reader's limits
  kNoSuchItem,     // no item, property or reference answers the question
  kUnsupported,    // a valid construct the reader does not handle
};
