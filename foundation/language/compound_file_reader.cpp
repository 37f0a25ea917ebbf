/*
 * Opens a file with libgsf, reads it as a compound file, finds one stream of its root storage and
 * returns that stream's whole content. It gives nothing at the first step that fails.
 */
#include "foundation/language/compound_file_reader.h"

#include "foundation/language/gobject_ref.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>

std::optional<std::vector<std::uint8_t>> ReadCompoundStream(const std::string& pathUtf8,
                                                            const std::string& streamName,
                                                            std::size_t maxBytes)
{
    GError* error = nullptr;
    GObjectRef<GsfInput> file(gsf_input_stdio_new(pathUtf8.c_str(), &error));
    // Any error detail is discarded; a null result alone marks the failure.
    g_clear_error(&error);
    if (!file) return std::nullopt;

    GObjectRef<GsfInfile> storage(gsf_infile_msole_new(file.get(), &error));
    g_clear_error(&error);
    if (!storage) return std::nullopt;

    GObjectRef<GsfInput> stream(gsf_infile_child_by_name(storage.get(), streamName.c_str()));
    if (!stream) return std::nullopt;

    const gsf_off_t size = gsf_input_size(stream.get());
    // The size is checked before the vector is allocated, so an oversized or negative-sized stream
    // is rejected without reading it.
    if (size < 0 || static_cast<std::uint64_t>(size) > maxBytes) return std::nullopt;

    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty stream returns an empty vector without calling the read.
    if (!bytes.empty() && gsf_input_read(stream.get(), bytes.size(), bytes.data()) == nullptr)
        return std::nullopt;
    return bytes;
}
