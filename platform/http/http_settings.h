// What every request of the process shares: its time limits, the certificates it trusts and
// the loopback port of the tests.
//
// Set at start-up or by a test before requests run; each request takes a copy when it
// starts.
#pragma once

#include <chrono>
#include <string>

struct HttpTimeouts {
    // Longest wait for a connection, TLS and proxy hand-shakes included.
    std::chrono::milliseconds connect{5000};
    // A transfer that receives and sends nothing for this long ends as failed.
    std::chrono::milliseconds idle{20000};
    // A text fetch (a page, a small reply, a signature; never a file download) that is not
    // done after this long in all ends as failed, however steadily its reply trickles in.
    std::chrono::milliseconds text{60000};
};

void SetHttpTimeouts(const HttpTimeouts& timeouts);
HttpTimeouts GetHttpTimeouts();

// Certificates (PEM text) that replace the system's store as the trusted roots of TLS
// peers: the seam through which tests trust their own authority. Empty: the system store.
void SetTrustedCertificates(std::string pem);
std::string GetTrustedCertificates();

// A port on which a server of the loopback interface counts as a public host for requests
// limited to public hosts (curl_handle.h): the seam through which tests reach their own
// server with such requests. 0, the default: no loopback address is public.
void SetPublicLoopbackPort(int port);
int GetPublicLoopbackPort();
