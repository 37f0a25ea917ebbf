/*
 * Tests DynamicLibrary against a sample module that exports SampleModuleAnswer, which returns 42.
 * The tests cover looking a symbol up and the error text when it is missing, failure to open a
 * missing library, and moving ownership until the module is unmapped when its last owner is
 * destroyed.
 */
#include "platform/dynlib/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <utility>

namespace {

using AnswerFunction = int (*)();

// True while the process still has the module mapped.
bool ModuleIsMapped()
{
    // RTLD_NOLOAD returns a handle only if the module is already mapped, without loading it. It
    // still counts as a reference, which the dlclose below drops again.
    void* handle = dlopen(SAMPLE_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
}

TEST(DynamicLibraryTest, FindsAPresentSymbolAndReportsAMissingOne)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.Open(SAMPLE_MODULE_PATH)) << library.Error();
    EXPECT_TRUE(library.Error().empty());

    auto answer = reinterpret_cast<AnswerFunction>(library.Symbol("SampleModuleAnswer"));
    ASSERT_NE(answer, nullptr) << library.Error();
    EXPECT_EQ(answer(), 42);

    EXPECT_EQ(library.Symbol("NoSuchFunction"), nullptr);
    EXPECT_NE(library.Error().find("NoSuchFunction"), std::string::npos) << library.Error();

    EXPECT_NE(library.Symbol("SampleModuleAnswer"), nullptr);
    // A successful lookup clears the error that the NoSuchFunction lookup left.
    EXPECT_TRUE(library.Error().empty()) << "a success keeps the earlier failure";
}

TEST(DynamicLibraryTest, MissingLibraryFailsWithTheReason)
{
    for (const char* name : {"libno-such-library-here.so", "/nonexistent/folder/module.so"}) {
        DynamicLibrary library;
        EXPECT_FALSE(library.Open(name)) << name;
        EXPECT_FALSE(library.IsLoaded()) << name;
        EXPECT_FALSE(library.Error().empty()) << name;
        // On an object that holds nothing, Symbol returns null without calling dlsym.
        EXPECT_EQ(library.Symbol("SampleModuleAnswer"), nullptr) << name;
    }
}

TEST(DynamicLibraryTest, OwnershipMovesAndTheLastOwnerCloses)
{
    {
        DynamicLibrary first;
        ASSERT_TRUE(first.Open(SAMPLE_MODULE_PATH)) << first.Error();
        DynamicLibrary second(std::move(first));
        EXPECT_FALSE(first.IsLoaded());  // the moved-from object holds nothing
        EXPECT_NE(second.Symbol("SampleModuleAnswer"), nullptr);

        DynamicLibrary third;
        third = std::move(second);
        EXPECT_TRUE(third.IsLoaded());
        EXPECT_TRUE(ModuleIsMapped());
    }
    // Only third still held the handle, and its destructor closed it, so the module is unmapped
    // unless something else in the process loaded it.
    EXPECT_FALSE(ModuleIsMapped());
}

}  // namespace
