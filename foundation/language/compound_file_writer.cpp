/*
 * Creates a file with libgsf, opens a compound-file storage on it and writes each given stream as
 * a child of the root. Every child is closed, and then the storage.
 */
#include "foundation/language/compound_file_writer.h"

#include "foundation/language/gobject_ref.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>

namespace {

bool WriteStream(GsfOutfile* storage, const CompoundStream& stream)
{
    // FALSE asks for a stream, not a sub-storage.
    GObjectRef<GsfOutput> child(gsf_outfile_new_child(storage, stream.name.c_str(), FALSE));
    if (!child) return false;
    const bool written =
        stream.bytes.empty() ||
        gsf_output_write(child.get(), stream.bytes.size(), stream.bytes.data()) != FALSE;
    const bool closed = gsf_output_close(child.get()) != FALSE;
    return written && closed;
}

}  // namespace

bool WriteCompoundFile(const std::string& pathUtf8, const std::vector<CompoundStream>& streams)
{
    GError* error = nullptr;
    GObjectRef<GsfOutput> file(gsf_output_stdio_new(pathUtf8.c_str(), &error));
    g_clear_error(&error);
    if (!file) return false;

    GObjectRef<GsfOutfile> storage(gsf_outfile_msole_new(file.get()));
    if (!storage) return false;

    bool ok = true;
    // Once a stream fails, && skips writing the rest, but the storage is still closed below.
    for (const CompoundStream& stream : streams) ok = ok && WriteStream(storage.get(), stream);
    // Closing the storage writes its directory and closes the file under it.
    return gsf_output_close(GSF_OUTPUT(storage.get())) != FALSE && ok;
}
