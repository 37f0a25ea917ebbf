#include "device/apple_library.h"

#include <dlfcn.h>

#include <string>

#include "foundation/process_values.h"
#include "foundation/utf.h"

AppleEntryPoints theAppleEntryPoints{};

namespace {

// One library loaded with dlopen, unloaded when replaced or at process end.
class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() { Unload(); }

  bool Load(const std::string& path) {
    Unload();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return handle_ != nullptr;
  }

  void Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }

  // Looks the entry up by name into its slot; false when the library lacks it.
  template <class Function>
  bool Resolve(const char* name, Function& slot) const {
    slot = reinterpret_cast<Function>(dlsym(handle_, name));
    return slot != nullptr;
  }

 private:
  void* handle_ = nullptr;
};

LoadedLibrary theMobileDeviceLibrary;
LoadedLibrary theCoreFoundationLibrary;

std::string ProgramFilePath(const char* name) {
  return WideToUtf8(ProgramFolder) + "/" + name;
}

bool ResolveMobileDeviceEntries(const LoadedLibrary& lib, AppleEntryPoints& t) {
  return lib.Resolve("AMRestoreRegisterForDeviceNotifications",
                     t.AMRestoreRegisterForDeviceNotifications) &&
         lib.Resolve("AMDServiceConnectionSend", t.AMDServiceConnectionSend) &&
         lib.Resolve("AMDServiceConnectionReceive", t.AMDServiceConnectionReceive) &&
         lib.Resolve("AMDeviceGetInterfaceType", t.AMDeviceGetInterfaceType) &&
         lib.Resolve("AMDServiceConnectionInvalidate", t.AMDServiceConnectionInvalidate) &&
         lib.Resolve("AMDeviceNotificationSubscribe", t.AMDeviceNotificationSubscribe) &&
         lib.Resolve("AMDeviceConnect", t.AMDeviceConnect) &&
         lib.Resolve("AMDeviceCopyDeviceIdentifier", t.AMDeviceCopyDeviceIdentifier) &&
         lib.Resolve("AMDeviceDisconnect", t.AMDeviceDisconnect) &&
         lib.Resolve("AMDeviceIsPaired", t.AMDeviceIsPaired) &&
         lib.Resolve("AMDeviceValidatePairing", t.AMDeviceValidatePairing) &&
         lib.Resolve("AMDeviceStartSession", t.AMDeviceStartSession) &&
         lib.Resolve("AMDeviceStopSession", t.AMDeviceStopSession) &&
         lib.Resolve("AMDeviceSetValue", t.AMDeviceSetValue) &&
         lib.Resolve("AMDeviceCopyValue", t.AMDeviceCopyValue) &&
         // Looked up a second time, as the table of the original session does.
         lib.Resolve("AMDeviceGetInterfaceType", t.AMDeviceGetInterfaceType) &&
         lib.Resolve("AMDeviceSecureStartService", t.AMDeviceSecureStartService) &&
         lib.Resolve("AMDServiceConnectionGetSocket", t.AMDServiceConnectionGetSocket) &&
         lib.Resolve("AMDServiceConnectionGetSecureIOContext",
                     t.AMDServiceConnectionGetSecureIOContext) &&
         lib.Resolve("AFCFileInfoOpen", t.AFCFileInfoOpen) &&
         lib.Resolve("AFCKeyValueRead", t.AFCKeyValueRead) &&
         lib.Resolve("AFCConnectionOpen", t.AFCConnectionOpen) &&
         lib.Resolve("AFCConnectionClose", t.AFCConnectionClose) &&
         lib.Resolve("AFCFileRefOpen", t.AFCFileRefOpen) &&
         lib.Resolve("AFCFileRefWrite", t.AFCFileRefWrite) &&
         lib.Resolve("AFCFileRefClose", t.AFCFileRefClose) &&
         lib.Resolve("AFCDirectoryOpen", t.AFCDirectoryOpen) &&
         lib.Resolve("AFCFileRefRead", t.AFCFileRefRead);
}

bool ResolveCoreFoundationEntries(const LoadedLibrary& lib, AppleEntryPoints& t) {
  return lib.Resolve("__CFStringMakeConstantString", t.__CFStringMakeConstantString) &&
         lib.Resolve("CFStringGetCString", t.CFStringGetCString) &&
         lib.Resolve("CFGetTypeID", t.CFGetTypeID) &&
         lib.Resolve("CFStringGetTypeID", t.CFStringGetTypeID) &&
         lib.Resolve("CFDictionaryGetTypeID", t.CFDictionaryGetTypeID) &&
         lib.Resolve("CFArrayGetTypeID", t.CFArrayGetTypeID) &&
         lib.Resolve("CFBooleanGetTypeID", t.CFBooleanGetTypeID) &&
         lib.Resolve("CFNumberGetTypeID", t.CFNumberGetTypeID) &&
         lib.Resolve("CFDataGetTypeID", t.CFDataGetTypeID) &&
         lib.Resolve("CFStringGetLength", t.CFStringGetLength) &&
         lib.Resolve("CFShow", t.CFShow) &&
         lib.Resolve("CFStringGetIntValue", t.CFStringGetIntValue) &&
         lib.Resolve("CFNumberGetValue", t.CFNumberGetValue) &&
         lib.Resolve("CFArrayGetCount", t.CFArrayGetCount) &&
         lib.Resolve("CFArrayGetValueAtIndex", t.CFArrayGetValueAtIndex) &&
         lib.Resolve("CFDateFormatterCreate", t.CFDateFormatterCreate) &&
         lib.Resolve("CFLocaleCopyCurrent", t.CFLocaleCopyCurrent) &&
         lib.Resolve("CFDateFormatterSetFormat", t.CFDateFormatterSetFormat) &&
         lib.Resolve("CFDateFormatterCreateStringWithDate",
                     t.CFDateFormatterCreateStringWithDate) &&
         lib.Resolve("CFAbsoluteTimeGetCurrent", t.CFAbsoluteTimeGetCurrent) &&
         lib.Resolve("CFStringCreateWithCString", t.CFStringCreateWithCString) &&
         lib.Resolve("CFDataCreateMutable", t.CFDataCreateMutable) &&
         lib.Resolve("CFDataAppendBytes", t.CFDataAppendBytes) &&
         lib.Resolve("CFDataGetLength", t.CFDataGetLength) &&
         lib.Resolve("CFDataGetMutableBytePtr", t.CFDataGetMutableBytePtr) &&
         lib.Resolve("CFDictionaryGetValue", t.CFDictionaryGetValue) &&
         lib.Resolve("CFRelease", t.CFRelease) &&
         lib.Resolve("CFPropertyListCreateFromXMLData", t.CFPropertyListCreateFromXMLData);
}

}  // namespace

int LoadAppleMobileDeviceLibrary() {
  // The Windows-only system check of the original loader has no counterpart here.
  theAppleEntryPoints = {};
  if (!theMobileDeviceLibrary.Load(ProgramFilePath("iTunesMobileDevice.so"))) {
    return kAppleLibraryMissing;
  }
  if (!theCoreFoundationLibrary.Load(ProgramFilePath("CoreFoundation.so"))) {
    return kAppleLibraryMissing;
  }
  if (!ResolveMobileDeviceEntries(theMobileDeviceLibrary, theAppleEntryPoints) ||
      !ResolveCoreFoundationEntries(theCoreFoundationLibrary, theAppleEntryPoints)) {
    return kAppleEntryPointMissing;
  }
  return kAppleLibraryLoaded;
}

void FreeAppleMobileDeviceLibrary() {
  theAppleEntryPoints = {};
  theMobileDeviceLibrary.Unload();
  theCoreFoundationLibrary.Unload();
}
