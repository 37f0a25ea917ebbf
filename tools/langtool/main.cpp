// langtool: builds one language file from its text source.
//
//   langtool <source.txt> <output.dat>
//
// Each section of the source becomes one scrambled stream of a compound file.

#include "foundation/language/compound_file_writer.h"
#include "foundation/language/language_section.h"
#include "tools/langtool/language_source.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Binary mode hands carriage returns and a byte order mark to the parser unchanged. A stream that
// failed to open or went bad counts as a read failure.
bool ReadWholeFile(const char* path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: langtool <source.txt> <output.dat>\n");
        // Exit code 2 marks wrong usage, and 1 marks any read, parse, size or write failure.
        return 2;
    }
    const char* sourcePath = argv[1];
    const char* outputPath = argv[2];

    std::string text;
    if (!ReadWholeFile(sourcePath, text)) {
        std::fprintf(stderr, "%s: cannot read\n", sourcePath);
        return 1;
    }
    const ParsedLanguageSource source = ParseLanguageSource(text);
    if (!source.ok()) {
        std::fprintf(stderr, "%s: %s\n", sourcePath, source.error.c_str());
        return 1;
    }

    std::vector<CompoundStream> streams;
    for (const LanguageSourceSection& section : source.sections) {
        CompoundStream stream{section.name, EncodeLanguageSection(section.entries)};
        // The encoded size must stay below kLanguageSectionMaxBytes, so the message names
        // kLanguageSectionMaxBytes - 1 as the largest size allowed.
        if (stream.bytes.size() >= kLanguageSectionMaxBytes) {
            std::fprintf(stderr, "%s: section [%s] takes %zu bytes, the limit is %zu\n",
                         sourcePath, section.name.c_str(), stream.bytes.size(),
                         kLanguageSectionMaxBytes - 1);
            return 1;
        }
        streams.push_back(std::move(stream));
    }
    // Nothing is written unless every section parsed and stayed within its limit.
    if (!WriteCompoundFile(outputPath, streams)) {
        std::fprintf(stderr, "%s: cannot write\n", outputPath);
        return 1;
    }
    return 0;
}
