// The Apple-library session's loader: the two stand-in libraries of the program folder,
// loaded once at start-up, and the process-wide table of their entry points.
#pragma once

#include "platform/corefoundation/cf_types.h"
#include "platform/mobiledevice/am_types.h"

// Results of LoadAppleMobileDeviceLibrary.
enum : int {
    kAppleLibraryLoaded = 1,      // both libraries loaded, every entry resolved
    kAppleLibraryMissing = 2,     // a library failed to load
    kAppleEntryPointMissing = 3,  // an entry is missing; it and every later one stay null
};

// One function pointer per entry point, null until resolved. Written by the loader at
// start-up, before any other thread exists, and only read afterwards.
struct AppleEntryPoints {
    // "iTunesMobileDevice.so"
    decltype(&::AMRestoreRegisterForDeviceNotifications) AMRestoreRegisterForDeviceNotifications;
    decltype(&::AMDServiceConnectionSend) AMDServiceConnectionSend;
    decltype(&::AMDServiceConnectionReceive) AMDServiceConnectionReceive;
    decltype(&::AMDeviceGetInterfaceType) AMDeviceGetInterfaceType;
    decltype(&::AMDServiceConnectionInvalidate) AMDServiceConnectionInvalidate;
    decltype(&::AMDeviceNotificationSubscribe) AMDeviceNotificationSubscribe;
    decltype(&::AMDeviceConnect) AMDeviceConnect;
    decltype(&::AMDeviceCopyDeviceIdentifier) AMDeviceCopyDeviceIdentifier;
    decltype(&::AMDeviceDisconnect) AMDeviceDisconnect;
    decltype(&::AMDeviceIsPaired) AMDeviceIsPaired;
    decltype(&::AMDeviceValidatePairing) AMDeviceValidatePairing;
    decltype(&::AMDeviceStartSession) AMDeviceStartSession;
    decltype(&::AMDeviceStopSession) AMDeviceStopSession;
    decltype(&::AMDeviceSetValue) AMDeviceSetValue;
    decltype(&::AMDeviceCopyValue) AMDeviceCopyValue;
    decltype(&::AMDeviceSecureStartService) AMDeviceSecureStartService;
    decltype(&::AMDServiceConnectionGetSocket) AMDServiceConnectionGetSocket;
    decltype(&::AMDServiceConnectionGetSecureIOContext) AMDServiceConnectionGetSecureIOContext;
    decltype(&::AFCFileInfoOpen) AFCFileInfoOpen;
    decltype(&::AFCKeyValueRead) AFCKeyValueRead;
    decltype(&::AFCConnectionOpen) AFCConnectionOpen;
    decltype(&::AFCConnectionClose) AFCConnectionClose;
    decltype(&::AFCFileRefOpen) AFCFileRefOpen;
    decltype(&::AFCFileRefWrite) AFCFileRefWrite;
    decltype(&::AFCFileRefClose) AFCFileRefClose;
    decltype(&::AFCDirectoryOpen) AFCDirectoryOpen;
    decltype(&::AFCFileRefRead) AFCFileRefRead;
    // "CoreFoundation.so"
    decltype(&::__CFStringMakeConstantString) __CFStringMakeConstantString;
    decltype(&::CFStringGetCString) CFStringGetCString;
    decltype(&::CFGetTypeID) CFGetTypeID;
    decltype(&::CFStringGetTypeID) CFStringGetTypeID;
    decltype(&::CFDictionaryGetTypeID) CFDictionaryGetTypeID;
    decltype(&::CFArrayGetTypeID) CFArrayGetTypeID;
    decltype(&::CFBooleanGetTypeID) CFBooleanGetTypeID;
    decltype(&::CFNumberGetTypeID) CFNumberGetTypeID;
    decltype(&::CFDataGetTypeID) CFDataGetTypeID;
    decltype(&::CFStringGetLength) CFStringGetLength;
    decltype(&::CFShow) CFShow;
    decltype(&::CFStringGetIntValue) CFStringGetIntValue;
    decltype(&::CFNumberGetValue) CFNumberGetValue;
    decltype(&::CFArrayGetCount) CFArrayGetCount;
    decltype(&::CFArrayGetValueAtIndex) CFArrayGetValueAtIndex;
    decltype(&::CFDateFormatterCreate) CFDateFormatterCreate;
    decltype(&::CFLocaleCopyCurrent) CFLocaleCopyCurrent;
    decltype(&::CFDateFormatterSetFormat) CFDateFormatterSetFormat;
    decltype(&::CFDateFormatterCreateStringWithDate) CFDateFormatterCreateStringWithDate;
    decltype(&::CFAbsoluteTimeGetCurrent) CFAbsoluteTimeGetCurrent;
    decltype(&::CFStringCreateWithCString) CFStringCreateWithCString;
    decltype(&::CFDataCreateMutable) CFDataCreateMutable;
    decltype(&::CFDataAppendBytes) CFDataAppendBytes;
    decltype(&::CFDataGetLength) CFDataGetLength;
    decltype(&::CFDataGetMutableBytePtr) CFDataGetMutableBytePtr;
    decltype(&::CFDictionaryGetValue) CFDictionaryGetValue;
    decltype(&::CFRelease) CFRelease;
    decltype(&::CFPropertyListCreateFromXMLData) CFPropertyListCreateFromXMLData;
};

extern AppleEntryPoints theAppleEntryPoints;

// Loads "iTunesMobileDevice.so" and "CoreFoundation.so" from ProgramFolder and resolves
// every entry point in table order; a library that loaded stays loaded.
int LoadAppleMobileDeviceLibrary();

// Unloads both libraries and clears the table.
void FreeAppleMobileDeviceLibrary();
