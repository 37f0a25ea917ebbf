/*
 * Posts a form body by one of two routes and reports with 1 or 0 whether it was delivered.
 * CCurlClient is tried first when useCurl asks for it. Failing that, an HttpRequest goes to
 * FetchHttpText, which is capped at kMaxReplyBytes and logs its own failures.
 */
#include "foundation/net/http_post.h"

#include "foundation/net/curl_client.h"
#include "foundation/net/reply_text.h"
#include "platform/http/http_transfer.h"
#include "platform/text/utf.h"

#include <string_view>

int HttpPostForm(const std::wstring& url, const char* body, int length, std::wstring* reply, int utf8, int useCurl,
                 const std::atomic<bool>* stop)
{
    // A null body or a length of zero or less sends an empty body; length is otherwise trusted as
    // the size of body.
    const std::string_view bytes(body != nullptr ? body : "", body != nullptr && length > 0 ? length : 0);
    if (useCurl != 0) {
        CCurlClient client(utf8);
        client.SetStopFlag(stop);
        // Here the body is handed over as wide text converted from UTF-8, while the fallback below
        // sends the bytes as they are.
        if (client.Post(url, L"", L"", Utf8ToWide(bytes), reply)) return 1;
    }
    // A set stop flag ends the call with 0 without trying the fallback.
    if (stop != nullptr && stop->load()) return 0;
    HttpRequest request;
    request.url = WideToUtf8(url);
    request.method = "POST";
    request.headers = {"Content-Type: application/x-www-form-urlencoded"};
    request.body = bytes;
    request.stop = stop;
    std::string error;
    const auto text = FetchHttpText(request, kMaxReplyBytes, &error);
    if (!text) {
        LogRequestFailure("POST through the proxy", request.url, error);
        return 0;
    }
    // The reply is written only on this success path; a failed fallback leaves *reply as it was.
    if (reply != nullptr) *reply = DecodeReply(*text, utf8);
    return 1;
}
