#include "dialogs/install/decoder_pack.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include "foundation/diagnostics/log.h"

bool InstallMissingPlugins(const std::vector<std::string>& details)
{
    if (details.empty() || !gst_init_check(nullptr, nullptr, nullptr)) return false;
    std::vector<const gchar*> list;
    for (const std::string& detail : details) list.push_back(detail.c_str());
    list.push_back(nullptr);
    // The synchronous form: the asynchronous one reports through GLib's default main
    // context, which the program's window loop does not run; this worker waits instead.
    const GstInstallPluginsReturn result = gst_install_plugins_sync(list.data(), nullptr);
    WriteLogLineA("[decoder] Plug-in installation: %s", gst_install_plugins_return_get_name(result));
    if (result != GST_INSTALL_PLUGINS_SUCCESS && result != GST_INSTALL_PLUGINS_PARTIAL_SUCCESS) return false;
    gst_update_registry();
    return true;
}
