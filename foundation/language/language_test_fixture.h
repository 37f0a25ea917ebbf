// Test support: a temporary program folder whose "language" folder holds language files
// built by the test. Sets ProgramFolder for its lifetime and restores it and LanguageId.
#pragma once

#include "foundation/language/compound_file_writer.h"
#include "foundation/language/language_section.h"
#include "foundation/settings/process_values.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct LanguageSectionContent {
    std::string name;
    std::vector<LanguageEntry> entries;
};

class TempLanguageFolder {
public:
    TempLanguageFolder() : savedFolder_(ProgramFolder), savedLanguage_(LanguageId)
    {
        std::filesystem::create_directory(root_ / "language");
        ProgramFolder = Utf8ToWide(root_.string());
    }
    ~TempLanguageFolder()
    {
        ProgramFolder = savedFolder_;
        LanguageId = savedLanguage_;
    }
    TempLanguageFolder(const TempLanguageFolder&) = delete;
    TempLanguageFolder& operator=(const TempLanguageFolder&) = delete;

    // Full path of a file in the language folder.
    std::string Path(const std::string& fileName) const
    {
        return (root_ / "language" / fileName).string();
    }
    std::wstring WidePath(const std::string& fileName) const { return Utf8ToWide(Path(fileName)); }

    // A language file with one encoded stream per section.
    void Write(const std::string& fileName, const std::vector<LanguageSectionContent>& sections) const
    {
        std::vector<CompoundStream> streams;
        for (const auto& section : sections)
            streams.push_back({section.name, EncodeLanguageSection(section.entries)});
        WriteRaw(fileName, streams);
    }
    // A compound file whose streams hold exactly the given bytes.
    void WriteRaw(const std::string& fileName, const std::vector<CompoundStream>& streams) const
    {
        ASSERT_TRUE(WriteCompoundFile(Path(fileName), streams)) << fileName;
    }

private:
    ScopedTempFolder folder_;
    const std::filesystem::path root_ = folder_.Path();
    std::wstring savedFolder_;
    int savedLanguage_;
};
