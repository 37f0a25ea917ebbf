/*
 * Plays the device's side of a DeviceLink conversation over a FakeStream. Messages are
 * property-list arrays named by their first string, framed by the stream with a 16 MiB read limit.
 * Handshake has to come first, because the computer expects the version exchange and the protocol
 * reply before any service message.
 */
#include "device/tests/fakedevice/fake_device_link.h"

namespace {

constexpr uint32_t kMaxMessageBytes = 16 << 20;

std::string NameOf(plist_t message)
{
    // Returns an empty name for a null message, a non-array, an empty array or a non-string first
    // item, so a comparison with a literal treats all of these as a mismatch.
    if (!message || plist_get_node_type(message) != PLIST_ARRAY || plist_array_get_size(message) == 0) return {};
    plist_t name = plist_array_get_item(message, 0);
    if (plist_get_node_type(name) != PLIST_STRING) return {};
    char* text = nullptr;
    plist_get_string_val(name, &text);
    std::string result(text ? text : "");
    std::free(text);
    return result;
}

}  // namespace

PlistPtr DeviceLinkMessage(const char* name)
{
    PlistPtr message(plist_new_array());
    plist_array_append_item(message.get(), plist_new_string(name));
    return message;
}

bool FakeDeviceLink::Handshake()
{
    PlistPtr exchange = DeviceLinkMessage("DLMessageVersionExchange");
    plist_array_append_item(exchange.get(), plist_new_uint(300));
    plist_array_append_item(exchange.get(), plist_new_uint(0));
    // Each step stops at the first failed send or unexpected reply. The computer's answers are
    // checked only by name.
    if (!Send(exchange.get())) return false;
    PlistPtr answer = Receive();
    if (NameOf(answer.get()) != "DLMessageVersionExchange") return false;
    if (!Send(DeviceLinkMessage("DLMessageDeviceReady").get())) return false;

    PlistPtr hello = Receive();
    if (NameOf(hello.get()) != "DLMessageProcessMessage") return false;
    PlistPtr reply = DeviceLinkMessage("DLMessageProcessMessage");
    plist_t response = plist_new_dict();
    plist_dict_set_item(response, "MessageName", plist_new_string("Response"));
    plist_dict_set_item(response, "ErrorCode", plist_new_uint(0));
    plist_dict_set_item(response, "ProtocolVersion", plist_new_real(2.1));
    // The array takes ownership of response.
    plist_array_append_item(reply.get(), response);
    return Send(reply.get());
}

bool FakeDeviceLink::Send(plist_t message)
{
    return m_stream.WritePlistFrame(message);
}

PlistPtr FakeDeviceLink::Receive()
{
    return m_stream.ReadPlistFrame(kMaxMessageBytes);
}

bool FakeDeviceLink::ReceiveStatus(int64_t& code, std::string& text, PlistPtr& payload)
{
    PlistPtr status = Receive();
    // Needs the name plus three items: the code at 1, the text at 2 and the payload at 3. The
    // payload is copied because status is freed on return.
    if (NameOf(status.get()) != "DLMessageStatusResponse" || plist_array_get_size(status.get()) < 4) return false;
    uint64_t number = 0;
    plist_get_uint_val(plist_array_get_item(status.get(), 1), &number);
    code = static_cast<int64_t>(number);
    char* message = nullptr;
    plist_get_string_val(plist_array_get_item(status.get(), 2), &message);
    text = message ? message : "";
    std::free(message);
    payload.reset(plist_copy(plist_array_get_item(status.get(), 3)));
    return true;
}
