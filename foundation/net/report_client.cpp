/*
 * Builds the usage-report JSON bodies from the installation identity, enciphers them with AES-128
 * under the configured key, base64-encodes them and posts them over https to pages on
 * identity.host. A send runs either on the caller's thread or on a single worker thread. An
 * asynchronous send is refused while a worker runs; otherwise it hands its prepared body,
 * crash-file path and request kind to the worker through members. Events queue under m_eventsLock
 * until SendEvents turns them into one body. PostBody passes m_stop so that Shutdown can end a
 * waiting request.
 */
#include "foundation/net/report_client.h"

#include "foundation/hashes/aes128.h"
#include "foundation/net/http_post.h"
#include "foundation/net/net_config.h"
#include "foundation/text/base64.h"
#include "platform/http/curl_handle.h"
#include "platform/text/utf.h"

#include <json/json.h>

#include <cstdlib>
#include <cwchar>
#include <memory>

namespace {

// Frees the buffer that Aes128EcbEncrypt hands back, which this file releases with std::free.
struct FreeDeleter {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// The AdId text read as a decimal integer: its leading digits; 0 when it is no number.
int AdIdNumber(const std::string& adId) { return static_cast<int>(std::strtol(adId.c_str(), nullptr, 10)); }

// StyledWriter writes members sorted by name with a three-space indent, as the tests' expected
// bodies show.
std::string Styled(const Json::Value& value) { return Json::StyledWriter().write(value); }

} // namespace

CReportClient& ReportClient()
{
    static CReportClient client;
    return client;
}

// Binding the reference builds the client during static initialisation, through ReportClient's
// function-local static.
CReportClient& theReportClient = ReportClient();

CReportClient::CReportClient()
{
    // libcurl, and the TLS library under it, register their exit handlers when they are set
    // up; doing that before this object is complete makes them run after its destructor,
    // which stops the worker that uses them.
    EnsureCurlGlobalInit();
}

CReportClient::~CReportClient() { Shutdown(); }

void CReportClient::Shutdown()
{
    // m_stop is raised before the join so that a waiting request can end, and lowered afterwards
    // so that later sends are not cancelled at once.
    m_stop = true;
    if (m_worker.joinable()) m_worker.join();
    m_stop = false;
}

void CReportClient::AddEvent(const std::wstring& code, int times, int flag, const wchar_t* value)
{
    std::lock_guard guard(m_eventsLock);
    // Wide texts are converted to UTF-8 when queued and under the lock, so EventsJson only copies
    // strings.
    m_events.push_back({WideToUtf8(code), value != nullptr ? WideToUtf8(value) : std::string(), times, flag != 0 ? 2 : 1});
}

void CReportClient::ClearEvents()
{
    std::lock_guard guard(m_eventsLock);
    m_events.clear();
}

std::string CReportClient::EventsJson() const
{
    Json::Value body(Json::objectValue);
    body["AppId"] = identity.appId;
    body["OsBit"] = identity.osBit;
    body["Version"] = identity.version;
    body["Username"] = identity.username;
    body["MachineCode"] = identity.machineCode;
    body["ChannelCode"] = identity.channelCode;
    Json::Value logs(Json::arrayValue);
    {
        // The lock is held only while the queue is copied into the Logs array.
        std::lock_guard guard(m_eventsLock);
        for (const EventRecord& event : m_events) {
            Json::Value entry(Json::objectValue);
            entry["Code"] = event.code;
            entry["Value"] = event.value;
            entry["Times"] = event.times;
            entry["Mode"] = event.mode;
            logs.append(entry);
        }
    }
    body["Logs"] = logs;
    return Styled(body);
}

std::string CReportClient::ActionJson(int typeId) const
{
    Json::Value body(Json::objectValue);
    body["AppId"] = identity.appId;
    body["TypeId"] = typeId;
    body["OsBit"] = identity.osBit;
    body["ChannelCode"] = identity.channelCode;
    body["Version"] = identity.version;
    body["MachineCode"] = identity.machineCode;
    body["Os"] = identity.os;
    // AdId is sent as a number: "12ab" gives 12, and "x9" gives 0.
    body["AdId"] = AdIdNumber(identity.adId);
    body["AppApiId"] = identity.appApiId;
    return Styled(body);
}

std::string CReportClient::SuggestionJson(const std::wstring& content, const std::wstring& contact) const
{
    Json::Value body(Json::objectValue);
    body["AppId"] = identity.appId;
    body["OsBit"] = identity.osBit;
    body["Version"] = identity.version;
    body["ChannelCode"] = identity.channelCode;
    body["Content"] = WideToUtf8(content);
    body["Contact"] = WideToUtf8(contact);
    return Styled(body);
}

std::string CReportClient::EncryptBody(const std::string& text) const
{
    const std::string key = GetNetConfig().reportKey;
    // Any key length other than 16 gives an empty body.
    if (key.size() != 16) return {};
    std::uint8_t* cipher = nullptr;
    std::int32_t cipherSize = 0;
    if (Aes128EcbEncrypt(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()),
                         &cipher, &cipherSize, reinterpret_cast<const std::uint8_t*>(key.data())) != 0) {
        return {};
    }
    // The buffer is owned from here, so it is freed after base64 encoding too.
    std::unique_ptr<std::uint8_t, FreeDeleter> owned(cipher);
    return Base64Encode(owned.get(), static_cast<std::size_t>(cipherSize));
}

bool CReportClient::PostBody(const char* page, const std::string& encodedBody)
{
    const std::wstring url = L"https://" + identity.host + L"/" + Utf8ToWide(page);
    std::wstring reply;
    if (!HttpPostForm(url, encodedBody.data(), static_cast<int>(encodedBody.size()), &reply, 1, 1, &m_stop)) {
        return false;
    }
    // Only a reply whose leading decimal digits form a positive number counts: "12abc" passes,
    // while "0", "-3" and "abc" do not.
    return std::wcstol(reply.c_str(), nullptr, 10) > 0;
}

bool CReportClient::WorkerIdle()
{
    // A running worker makes the send refuse rather than wait. A finished one is joined here,
    // since assigning to a joinable std::thread terminates the process.
    if (m_workerRunning) return false;
    if (m_worker.joinable()) m_worker.join();
    return true;
}

void CReportClient::StartWorker(int kind)
{
    // The kind and the running flag are set before the thread starts, so WorkerIdle refuses any
    // other send from the moment this returns.
    m_requestKind = kind;
    m_workerRunning = true;
    m_worker = std::thread([this] {
        WorkerMain();
        // The worker lowers the flag itself when its request ends; the next WorkerIdle joins it.
        m_workerRunning = false;
    });
}

bool CReportClient::SendEvents(int async)
{
    {
        std::lock_guard guard(m_eventsLock);
        // An empty queue fails before any worker check, so no thread is started.
        if (m_events.empty()) return false;
    }
    if (async != 0 && !WorkerIdle()) return false;
    const std::string json = EventsJson();
    // The queue is cleared before the post, so a failed post drops these events.
    ClearEvents();
    if (async != 0) {
        // The body is built and enciphered on the caller's thread; the worker only posts it.
        m_preparedBody = EncryptBody(json);
        StartWorker(kRequestEvents);
        return true;
    }
    return PostBody("event.ashx", EncryptBody(json));
}

bool CReportClient::SendAction(int typeId, int async)
{
    if (async != 0 && !WorkerIdle()) return false;
    const std::string json = ActionJson(typeId);
    if (async != 0) {
        m_preparedBody = EncryptBody(json);
        // The TypeId itself becomes the request kind, so WorkerMain posts it to the action page
        // unless it equals kRequestEvents or kRequestCrashFile.
        StartWorker(typeId);
        return true;
    }
    return PostBody("action.ashx", EncryptBody(json));
}

bool CReportClient::SendSuggestion(const std::wstring& content, const std::wstring& contact)
{
    return PostBody("suggest.ashx", EncryptBody(SuggestionJson(content, contact)));
}

bool CReportClient::UploadErrorFile(const std::wstring& path, int async)
{
    if (async == 0) return PostErrorFile(path);
    if (!WorkerIdle()) return false;
    m_crashFilePath = path;
    StartWorker(kRequestCrashFile);
    return true;
}

void CReportClient::WorkerMain()
{
    if (m_requestKind == kRequestCrashFile) PostErrorFile(m_crashFilePath);
    else PostBody(m_requestKind == kRequestEvents ? "event.ashx" : "action.ashx", m_preparedBody);
}
