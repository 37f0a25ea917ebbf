// The decoder pack of the media player: the GStreamer plug-ins that a file missed,
// installed from the distribution's packages through the desktop's installer helper
// (gstreamer1.0-packagekit; GST_INSTALL_PLUGINS_HELPER names another). Nothing is
// downloaded or run by the program itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Installs the plug-ins of the installer details and waits for the helper; true when all
// or some of them were installed (the plug-in registry is then read again). Blocks: call
// it on a worker.
bool InstallMissingPlugins(const std::vector<std::string>& details);

using DecoderPackHelper = std::function<bool(const std::vector<std::string>& details)>;
