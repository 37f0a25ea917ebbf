// What every request of the process shares: its time limits and the certificates it trusts.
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
};

void SetHttpTimeouts(const HttpTimeouts& timeouts);
HttpTimeouts GetHttpTimeouts();

// Certificates (PEM text) that replace the system's store as the trusted roots of TLS
// peers: the seam through which tests trust their own authority. Empty: the system store.
void SetTrustedCertificates(std::string pem);
std::string GetTrustedCertificates();
