// A library loaded at run time by name or path (the scan library, the device library
// stand-in, the add-ons): symbols resolve when it loads (a missing dependency fails the
// load, not a later call) and stay private to it. Closed when the object goes.
#pragma once

#include <string>

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();

    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library (a name without "/" is searched the system's way); any library held
    // before is closed first. False on failure, with the reason in Error().
    bool Open(const std::string& nameOrPath);
    void Close();
    bool IsLoaded() const { return handle_ != nullptr; }

    // The address of an exported symbol; null when it is missing (reason in Error()) or no
    // library is loaded.
    void* Symbol(const char* name);

    // Why the last Open or Symbol failed; empty after a success.
    const std::string& Error() const { return error_; }

private:
    void* handle_ = nullptr;
    std::string error_;
};
