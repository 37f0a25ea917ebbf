// The usage-report client: start, install, uninstall and update reports, the install
// guide's events, the user's feedback and the crash-file upload, sent to the usage-report
// service (ReportServiceHost) over https. Every report but the crash file is a JSON object,
// enciphered with AES-128-ECB under the configured report key and posted as base64 text.
// Reports are fire-and-forget: nothing is retried.
//
// The bodies hold exactly the members below: the identity of the installation and the
// report's own values, never a password, a device's identifier or name, or a path.
#pragma once

#include "foundation/startup/report_identity.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CReportClient {
public:
    // Request kinds of the worker; any other kind posts an action report of that TypeId.
    static constexpr int kRequestEvents = 5;
    static constexpr int kRequestCrashFile = 7;

    CReportClient();
    // Stops and joins the worker (Shutdown): it never outlives the members it reads.
    ~CReportClient();
    CReportClient(const CReportClient&) = delete;
    CReportClient& operator=(const CReportClient&) = delete;

    // Queues an event: Mode 2 when flag is non-zero, else 1; Value empty without a value.
    void AddEvent(const std::wstring& code, int times, int flag, const wchar_t* value);
    // Posts the queued events to "event.ashx" and empties the queue (also when the post
    // fails). False for an empty queue.
    bool SendEvents(int async);
    // Posts an action report to "action.ashx"; TypeIds in use are 1 to 4.
    bool SendAction(int typeId, int async);
    // Posts the user's feedback to "suggest.ashx", always synchronously.
    bool SendSuggestion(const std::wstring& content, const std::wstring& contact);
    // Uploads a crash file (the worker's PostErrorFile when async).
    bool UploadErrorFile(const std::wstring& path, int async);
    // The multipart upload of the file as field "file" to "errorfile.ashx"; true when the
    // reply has status 200, a "text/" content type and the body "1".
    bool PostErrorFile(const std::wstring& path);
    // AES-128-ECB (PKCS#7) under the report key, then base64; empty when enciphering fails.
    std::string EncryptBody(const std::string& text) const;
    // The worker's body: the prepared request of the last asynchronous call.
    void WorkerMain();
    void ClearEvents();
    // Ends the worker's request and waits for the worker; later sends still work.
    void Shutdown();

    // The JSON texts of the three report kinds, as posted before enciphering.
    std::string EventsJson() const;
    std::string ActionJson(int typeId) const;
    std::string SuggestionJson(const std::wstring& content, const std::wstring& contact) const;

    // Filled once at start-up (InitReportIdentity) before any report is sent.
    ReportIdentity identity;

private:
    struct EventRecord {
        std::string code;
        std::string value;
        int times = 0;
        int mode = 1;
    };

    // Result of a synchronous send: delivered and the reply, read as a decimal integer, is
    // greater than 0.
    bool PostBody(const char* page, const std::string& encodedBody);
    // False while a worker runs; otherwise joins a finished one.
    bool WorkerIdle();
    void StartWorker(int kind);

    std::string m_preparedBody;
    std::wstring m_crashFilePath;
    int m_requestKind = 0;
    std::thread m_worker;
    std::atomic<bool> m_workerRunning{false};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_eventsLock;
    std::vector<EventRecord> m_events;
};

// The process-wide client. Built before the update manager and any other user at static
// initialisation, so that it is destroyed after them.
CReportClient& ReportClient();
extern CReportClient& theReportClient;
