/*
 * Opens the two device libraries from the program folder and fills the process-wide entry-point
 * table by looking each entry up by name. LoadAppleMobileDeviceLibrary clears the table, opens the
 * mobile-device library and then CoreFoundation, and resolves the mobile-device entries before the
 * CoreFoundation ones, stopping at the first miss. Callers reach the libraries through
 * theAppleEntryPoints, so the table has to be filled before their calls.
 * FreeAppleMobileDeviceLibrary empties it again before the libraries close.
 */
#include "device/apple_library.h"

#include <string>

#include "foundation/settings/process_values.h"
#include "platform/text/utf.h"
#include "platform/dynlib/dynamic_library.h"

// Value-initialised, so every slot is null until the loader resolves it, and it stays null for any
// entry the load never reached.
AppleEntryPoints theAppleEntryPoints{};

namespace {

// Looks the entry up by name into its slot; false when the library lacks it.
template <class Function>
bool Resolve(DynamicLibrary& library, const char* name, Function& slot)
{
    // The slot is written even when the lookup fails, so a missing entry leaves null there rather
    // than an older pointer. The cast assumes the export has the signature of the slot's type, and
    // nothing checks it.
    slot = reinterpret_cast<Function>(library.Symbol(name));
    return slot != nullptr;
}

// The two library handles: loaded at start-up, closed at process end.
DynamicLibrary theMobileDeviceLibrary;
DynamicLibrary theCoreFoundationLibrary;

// Joins the UTF-8 form of ProgramFolder and the file name with a slash: a folder of L"/opt/app"
// and "CoreFoundation.so" give "/opt/app/CoreFoundation.so". No separator is trimmed, so a folder
// ending in a slash gives a doubled one.
std::string ProgramFilePath(const char* name)
{
    return WideToUtf8(ProgramFolder) + "/" + name;
}

bool ResolveMobileDeviceEntries(DynamicLibrary& lib, AppleEntryPoints& t)
{
    // The && chain stops at the first entry the library lacks, so that entry and every one after
    // it keep the null the loader cleared them to.
    return Resolve(lib, "AMRestoreRegisterForDeviceNotifications",
                   t.AMRestoreRegisterForDeviceNotifications) &&
           Resolve(lib, "AMDServiceConnectionSend", t.AMDServiceConnectionSend) &&
           Resolve(lib, "AMDServiceConnectionReceive", t.AMDServiceConnectionReceive) &&
           Resolve(lib, "AMDeviceGetInterfaceType", t.AMDeviceGetInterfaceType) &&
           Resolve(lib, "AMDServiceConnectionInvalidate", t.AMDServiceConnectionInvalidate) &&
           Resolve(lib, "AMDeviceNotificationSubscribe", t.AMDeviceNotificationSubscribe) &&
           Resolve(lib, "AMDeviceConnect", t.AMDeviceConnect) &&
           Resolve(lib, "AMDeviceCopyDeviceIdentifier", t.AMDeviceCopyDeviceIdentifier) &&
           Resolve(lib, "AMDeviceDisconnect", t.AMDeviceDisconnect) &&
           Resolve(lib, "AMDeviceIsPaired", t.AMDeviceIsPaired) &&
           Resolve(lib, "AMDeviceValidatePairing", t.AMDeviceValidatePairing) &&
           Resolve(lib, "AMDeviceStartSession", t.AMDeviceStartSession) &&
           Resolve(lib, "AMDeviceStopSession", t.AMDeviceStopSession) &&
           Resolve(lib, "AMDeviceSetValue", t.AMDeviceSetValue) &&
           Resolve(lib, "AMDeviceCopyValue", t.AMDeviceCopyValue) &&
           // Listed twice in the table: looked up a second time.
           Resolve(lib, "AMDeviceGetInterfaceType", t.AMDeviceGetInterfaceType) &&
           Resolve(lib, "AMDeviceSecureStartService", t.AMDeviceSecureStartService) &&
           Resolve(lib, "AMDServiceConnectionGetSocket", t.AMDServiceConnectionGetSocket) &&
           Resolve(lib, "AMDServiceConnectionGetSecureIOContext",
                   t.AMDServiceConnectionGetSecureIOContext) &&
           Resolve(lib, "AFCFileInfoOpen", t.AFCFileInfoOpen) &&
           Resolve(lib, "AFCKeyValueRead", t.AFCKeyValueRead) &&
           Resolve(lib, "AFCConnectionOpen", t.AFCConnectionOpen) &&
           Resolve(lib, "AFCConnectionClose", t.AFCConnectionClose) &&
           Resolve(lib, "AFCFileRefOpen", t.AFCFileRefOpen) &&
           Resolve(lib, "AFCFileRefWrite", t.AFCFileRefWrite) &&
           Resolve(lib, "AFCFileRefClose", t.AFCFileRefClose) &&
           Resolve(lib, "AFCDirectoryOpen", t.AFCDirectoryOpen) &&
           Resolve(lib, "AFCFileRefRead", t.AFCFileRefRead);
}

bool ResolveCoreFoundationEntries(DynamicLibrary& lib, AppleEntryPoints& t)
{
    // Runs only when every mobile-device entry resolved, because the loader's || stops at the
    // first false. After a miss here the remaining CoreFoundation slots stay null in the same way.
    return Resolve(lib, "__CFStringMakeConstantString", t.__CFStringMakeConstantString) &&
           Resolve(lib, "CFStringGetCString", t.CFStringGetCString) &&
           Resolve(lib, "CFGetTypeID", t.CFGetTypeID) &&
           Resolve(lib, "CFStringGetTypeID", t.CFStringGetTypeID) &&
           Resolve(lib, "CFDictionaryGetTypeID", t.CFDictionaryGetTypeID) &&
           Resolve(lib, "CFArrayGetTypeID", t.CFArrayGetTypeID) &&
           Resolve(lib, "CFBooleanGetTypeID", t.CFBooleanGetTypeID) &&
           Resolve(lib, "CFNumberGetTypeID", t.CFNumberGetTypeID) &&
           Resolve(lib, "CFDataGetTypeID", t.CFDataGetTypeID) &&
           Resolve(lib, "CFStringGetLength", t.CFStringGetLength) &&
           Resolve(lib, "CFShow", t.CFShow) &&
           Resolve(lib, "CFStringGetIntValue", t.CFStringGetIntValue) &&
           Resolve(lib, "CFNumberGetValue", t.CFNumberGetValue) &&
           Resolve(lib, "CFArrayGetCount", t.CFArrayGetCount) &&
           Resolve(lib, "CFArrayGetValueAtIndex", t.CFArrayGetValueAtIndex) &&
           Resolve(lib, "CFDateFormatterCreate", t.CFDateFormatterCreate) &&
           Resolve(lib, "CFLocaleCopyCurrent", t.CFLocaleCopyCurrent) &&
           Resolve(lib, "CFDateFormatterSetFormat", t.CFDateFormatterSetFormat) &&
           Resolve(lib, "CFDateFormatterCreateStringWithDate",
                   t.CFDateFormatterCreateStringWithDate) &&
           Resolve(lib, "CFAbsoluteTimeGetCurrent", t.CFAbsoluteTimeGetCurrent) &&
           Resolve(lib, "CFStringCreateWithCString", t.CFStringCreateWithCString) &&
           Resolve(lib, "CFDataCreateMutable", t.CFDataCreateMutable) &&
           Resolve(lib, "CFDataAppendBytes", t.CFDataAppendBytes) &&
           Resolve(lib, "CFDataGetLength", t.CFDataGetLength) &&
           Resolve(lib, "CFDataGetMutableBytePtr", t.CFDataGetMutableBytePtr) &&
           Resolve(lib, "CFDictionaryGetValue", t.CFDictionaryGetValue) &&
           Resolve(lib, "CFRelease", t.CFRelease) &&
           Resolve(lib, "CFPropertyListCreateFromXMLData", t.CFPropertyListCreateFromXMLData);
}

}  // namespace

int LoadAppleMobileDeviceLibrary()
{
    // Loading needs no check of the system libraries first on this platform.
    theAppleEntryPoints = {};
    // The table was cleared just above, so no slot from an earlier load survives a failed one. If
    // this open fails, CoreFoundation is not tried at all.
    if (!theMobileDeviceLibrary.Open(ProgramFilePath("iTunesMobileDevice.so"))) {
        return kAppleLibraryMissing;
    }
    // Failing here leaves the mobile-device library open with the table still all null, since no
    // entry has been resolved yet.
    if (!theCoreFoundationLibrary.Open(ProgramFilePath("CoreFoundation.so"))) {
        return kAppleLibraryMissing;
    }
    // Mobile-device entries come first: a miss there skips every CoreFoundation lookup, and both
    // libraries stay open with a partly filled table.
    if (!ResolveMobileDeviceEntries(theMobileDeviceLibrary, theAppleEntryPoints) ||
        !ResolveCoreFoundationEntries(theCoreFoundationLibrary, theAppleEntryPoints)) {
        return kAppleEntryPointMissing;
    }
    return kAppleLibraryLoaded;
}

void FreeAppleMobileDeviceLibrary()
{
    // Cleared before the libraries close, so no slot still points into code that is about to be
    // unloaded.
    theAppleEntryPoints = {};
    theMobileDeviceLibrary.Close();
    theCoreFoundationLibrary.Close();
}
