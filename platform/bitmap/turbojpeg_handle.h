// An owned TurboJPEG compressor or decompressor.
#pragma once

#include <turbojpeg.h>

#include <memory>

struct TurboJpegDestroy {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpegHandle = std::unique_ptr<void, TurboJpegDestroy>;
