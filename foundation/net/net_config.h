// The secrets and service origins of the network client, from "server.ini" [Server] (read
// with the rest of the server configuration, which publishes them here at start-up). Until
// then the defaults below hold. None of these values is ever logged.
#pragma once

#include <string>
#include <vector>

struct NetConfig {
    // User and password of the maker's service accounts, sent by CCurlClient::Get only over
    // https and only to serviceOrigins ("ServiceUser", "ServicePassword").
    std::string serviceUser = "ulmo";
    std::string servicePassword = "kiwi";
    // "host:port" (lower case) of every configured service address.
    std::vector<std::string> serviceOrigins;
    // The 16-byte AES-128 key of the usage-report bodies ("ReportKey"); the report service
    // expects exactly this key.
    std::string reportKey = "Lpw&Tz#413#VOLGA";
    // Base64 of the 32-byte Ed25519 public key that signs downloaded programs and libraries
    // ("DownloadSigningKey"). The default is a placeholder whose private half nobody holds:
    // an installation without the real key loads and runs nothing it downloads.
    std::string downloadSigningKey = "L6COXssMaba28kBghFHU8ReADL/HNQ7nTsqO0cBi+Xc=";
};

void SetNetConfig(NetConfig config);
NetConfig GetNetConfig();
