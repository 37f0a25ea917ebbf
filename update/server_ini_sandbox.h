// For tests: a private program folder with a "server.ini" of the test's choice, and
// LanguageId, both restored afterwards with the network client's configuration; the
// endpoint table is rebuilt from the folder.
#pragma once

#include "foundation/net/net_config.h"
#include "foundation/settings/process_values.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"
#include "update/server_urls.h"

#include <string>

class ServerIniSandbox {
public:
    explicit ServerIniSandbox(const std::string& serverIni, int languageId = 0)
        : m_savedFolder(ProgramFolder), m_savedLanguage(LanguageId), m_savedNet(GetNetConfig())
    {
        if (!serverIni.empty()) m_dir.Write("server.ini", serverIni);
        ProgramFolder = Utf8ToWide(m_dir.Path());
        LanguageId = languageId;
        InitServerUrls();
    }
    ~ServerIniSandbox()
    {
        ProgramFolder = m_savedFolder;
        LanguageId = m_savedLanguage;
        SetNetConfig(m_savedNet);
    }
    ServerIniSandbox(const ServerIniSandbox&) = delete;
    ServerIniSandbox& operator=(const ServerIniSandbox&) = delete;

private:
    ScopedTempFolder m_dir;
    std::wstring m_savedFolder;
    int m_savedLanguage;
    NetConfig m_savedNet;
};

// Every service on the loopback address, one port each, and a fixed test key.
inline constexpr char kLoopbackServerIni[] =
    "[Server]\n"
    "DownloadService=http://127.0.0.1:8101/\n"
    "ApiService=http://127.0.0.1:8102\n"
    "ApiStandbyService=http://127.0.0.1:8103\n"
    "ReportServiceHost=127.0.0.1:8104\n"
    "TutorialSite=http://127.0.0.1:8105\n"
    "PrivacySite=http://127.0.0.1:8106\n"
    "HelpSite_en=http://127.0.0.1:8110\n"
    "HelpSite_tw=http://127.0.0.1:8111\n"
    "HelpSite_pt=http://127.0.0.1:8112\n"
    "HelpSite_kr=http://127.0.0.1:8113\n"
    "SigningKey=dGVzdC1zaWduaW5nLWtleQ==\n";  // "test-signing-key"
