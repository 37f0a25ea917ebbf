/*
 * Tests the Apple-library loader through the process-wide ProgramFolder and the resolved table
 * theAppleEntryPoints, which is read slot by slot as raw function pointers. The tests cover three
 * load outcomes: a full load from the program folder, a missing library, and a missing entry
 * point. They also check that freeing nulls the table while entries taken earlier still work, and
 * what the loaded entries answer for a null device or connection. Each test loads anew, so no test
 * relies on another's state.
 */
#include "device/apple_library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/settings/process_values.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

namespace {

namespace fs = std::filesystem;

// The loader finds its libraries through the global ProgramFolder, so the folder must be set
// before each load; it stays set for later tests.
int LoadFrom(const fs::path& folder)
{
    ProgramFolder = Utf8ToWide(folder.string());
    return LoadAppleMobileDeviceLibrary();
}

// Every slot of the table, in declaration order.
std::vector<bool> ResolvedSlots()
{
    // This count holds only while the table consists solely of function pointers of one size. The
    // static_assert stops the build when an entry is added or removed without this test being
    // updated.
    constexpr std::size_t kSlots = sizeof(AppleEntryPoints) / sizeof(void (*)());
    static_assert(kSlots == 55, "27 mobile-device and 28 CoreFoundation entries");
    std::vector<bool> resolved;
    for (std::size_t i = 0; i < kSlots; ++i) {
        void (*slot)() = nullptr;
        // Each slot is copied out by byte offset instead of cast, so no pointer of another type
        // aliases the table. For example, slot 3 sits at byte 24 with 8-byte pointers.
        std::memcpy(&slot, reinterpret_cast<const char*>(&theAppleEntryPoints) + i * sizeof slot,
                    sizeof slot);
        resolved.push_back(slot != nullptr);
    }
    return resolved;
}

TEST(AppleLibraryLoader, ProgramFolderPairLoadsAndResolvesEveryEntry)
{
    EXPECT_EQ(LoadFrom(TESSALY_PROGRAM_DIR), kAppleLibraryLoaded);
    for (const bool resolved : ResolvedSlots()) EXPECT_TRUE(resolved);
    // The table is copied before freeing because freeing nulls every slot, as the next loop
    // checks.
    const AppleEntryPoints taken = theAppleEntryPoints;

    FreeAppleMobileDeviceLibrary();
    for (const bool resolved : ResolvedSlots()) EXPECT_FALSE(resolved);
    // The libraries stay mapped once loaded: the device watch's threads keep running in them
    // and calling entries they took before, up to the process's end (when the loader's
    // handles are closed under them).
    const CFStringRef text = taken.CFStringCreateWithCString(nullptr, "still here", kCFStringEncodingUTF8);
    ASSERT_NE(text, nullptr);
    // "still here" is 10 characters, so a length of 10 shows the string was built by the library
    // still mapped.
    EXPECT_EQ(taken.CFStringGetLength(text), 10);
    taken.CFRelease(text);
}

TEST(AppleLibraryLoader, MissingLibraryGivesTwo)
{
    ScopedTempFolder empty;
    EXPECT_EQ(LoadFrom(empty.Path()), kAppleLibraryMissing);

    // With only the mobile-device library of the pair present, the load still counts as missing.
    ScopedTempFolder onlyMobileDevice;
    fs::create_symlink(fs::path(TESSALY_PROGRAM_DIR) / "iTunesMobileDevice.so",
                       onlyMobileDevice.File("iTunesMobileDevice.so"));
    EXPECT_EQ(LoadFrom(onlyMobileDevice.Path()), kAppleLibraryMissing);
    // Nothing from the library that was present is left resolved in the table.
    EXPECT_EQ(theAppleEntryPoints.AMDeviceConnect, nullptr);
}

TEST(AppleLibraryLoader, MissingEntryGivesThreeAndStopsThere)
{
    struct Case {
        const char* variant;
        std::size_t firstMissingSlot;   // index in the table; everything from it on stays null
        std::size_t laterResolvedSlot;  // a slot resolved before (duplicate lookup), or kNone
    };
    // This is the largest size_t, which no slot index reaches, so only the slots before the gap
    // are expected to resolve.
    constexpr std::size_t kNone = ~std::size_t{0};
    // CFShow is entry 11 of CoreFoundation (slot 27 + 10). AMDeviceCopyValue is slot 14; the
    // interface type (slot 3) was resolved by its first lookup, before the gap.
    const Case cases[] = {
        {"no-cfshow", 37, kNone},
        {"no-copyvalue", 14, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        EXPECT_EQ(LoadFrom(fs::path(TESSALY_APPLE_VARIANTS_DIR) / c.variant),
                  kAppleEntryPointMissing);
        const std::vector<bool> resolved = ResolvedSlots();
        for (std::size_t i = 0; i < resolved.size(); ++i) {
            // For "no-cfshow", slots 0 to 36 must be resolved and slots 37 to 54 null; loading
            // stops at the first entry it cannot find.
            EXPECT_EQ(resolved[i], i < c.firstMissingSlot || i == c.laterResolvedSlot)
                << "slot " << i;
        }
    }
}

// Notifications and sessions of real devices are tested against the fake device.
TEST(AppleLibraryLoader, DeviceEntriesRefuseNoDeviceAndServiceEntriesFail)
{
    ASSERT_EQ(LoadFrom(TESSALY_PROGRAM_DIR), kAppleLibraryLoaded);
    const AppleEntryPoints& am = theAppleEntryPoints;
    // Its address serves only as a non-null sentinel for the connection at the call to
    // AFCConnectionOpen.
    static int callbacks = 0;

    const AMDeviceRef device = nullptr;
    // Each call runs as the array is initialised, in order, and the table records its name for the
    // failure message.
    const struct {
        const char* name;
        int result;
        int expected;
    } calls[] = {
        {"AMDeviceConnect", am.AMDeviceConnect(device), kAMDNoDevice},
        {"AMDeviceIsPaired", am.AMDeviceIsPaired(device), 0},
        {"AMDeviceValidatePairing", am.AMDeviceValidatePairing(device), kAMDNoDevice},
        {"AMDeviceStartSession", am.AMDeviceStartSession(device), kAMDNoDevice},
        {"AMDeviceStopSession", am.AMDeviceStopSession(device), kAMDNoDevice},
        {"AMDeviceDisconnect", am.AMDeviceDisconnect(device), kAMDNoDevice},
        {"AMDeviceGetInterfaceType", am.AMDeviceGetInterfaceType(device), kAMDInterfaceUnknown},
        {"AMRestoreRegisterForDeviceNotifications",
         am.AMRestoreRegisterForDeviceNotifications(nullptr, nullptr, nullptr, nullptr, 0, nullptr),
         kAMDUnsupported},
        {"AMDeviceSetValue", am.AMDeviceSetValue(device, nullptr, nullptr, nullptr),
         kAMDUnsupported},
        {"AMDServiceConnectionSend", static_cast<int>(am.AMDServiceConnectionSend(nullptr, "x", 1)),
         -1},
        {"AMDServiceConnectionGetSocket", am.AMDServiceConnectionGetSocket(nullptr), -1},
        {"AFCConnectionClose", am.AFCConnectionClose(nullptr), kAMDUnsupported},
    };
    for (const auto& call : calls) EXPECT_EQ(call.result, call.expected) << call.name;

    EXPECT_EQ(am.AMDeviceCopyValue(device, nullptr, nullptr), nullptr);
    EXPECT_EQ(am.AMDeviceCopyDeviceIdentifier(device), nullptr);

    // The connection starts non-null so that the null check after AFCConnectionOpen proves the
    // call cleared it.
    AFCConnectionRef connection = reinterpret_cast<AFCConnectionRef>(&callbacks);
    EXPECT_EQ(am.AFCConnectionOpen(3, 0, &connection), kAMDUnsupported);
    EXPECT_EQ(connection, nullptr);
    // The length starts at 99 so that reading 0 afterwards proves the failed read reset it.
    std::size_t length = 99;
    char bytes[4];
    EXPECT_EQ(am.AFCFileRefRead(nullptr, 1, bytes, &length), kAMDUnsupported);
    EXPECT_EQ(length, 0u);
}

}  // namespace
