/*
 * Turns a stored WeChat message type and its UTF-8 content into the two cells of a chat table row:
 * the localized type word and the body. WxChatTexts::Load reads every word and format from the
 * "UI" language section, and WxTypeWord and WxContentBody then use those texts; WxContentBody
 * hands calls on to WxCallText. Content made of several fields is split at "^" and used only when
 * the field count is exact. Otherwise every field is empty, and the formats still run with empty
 * arguments.
 */
#include "export/chats/wx_message_text.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/language/language_text.h"
#include "foundation/text/encoding.h"
#include "foundation/text/text_search.h"
#include "foundation/text/format_arguments.h"

namespace {

// Longest call the hours of the duration text show; longer ones (and negative ones) show 99.
constexpr int kMaxShownCallSeconds = 356399;

std::wstring Utf8Text(const std::string& bytes) {
  return Utf8ToCString(bytes.data(), static_cast<std::ptrdiff_t>(bytes.size()));
}

// A null content gives an empty text instead of reaching strlen.
std::wstring Utf8Text(const char* content) {
  return content == nullptr ? std::wstring() : Utf8ToCString(content, static_cast<std::ptrdiff_t>(std::strlen(content)));
}

// The content's pieces between "^", when there are exactly `count` of them; else `count`
// empty pieces.
std::vector<std::string> Pieces(const char* content, std::size_t count) {
  // For example, "Anna^wxid_anna" asked for 3 pieces splits into only 2, so it becomes 3 empty
  // pieces and the card body is just "\ncard of ".
  std::vector<std::string> pieces;
  SplitString(content == nullptr ? std::string() : std::string(content), "^", pieces);
  if (pieces.size() != count) pieces.assign(count, std::string());
  return pieces;
}

// A decimal integer as C reads one: leading white space, a sign, digits; 0 without digits.
// Held to the range of an int.
int ReadInteger(const std::string& text) {
  // Examples: " 3725" gives 3725, "abc" and "" give 0, and "-5" gives -5.
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  long long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + (text[at] - '0');
    // Once the value passes INT_MAX the digits stop and it is held at INT_MAX + 1. Negated, that
    // is INT_MIN, which fits an int; a positive value is cut to INT_MAX below.
    if (value > INT_MAX) {
      value = static_cast<long long>(INT_MAX) + 1;
      break;
    }
  }
  value = negative ? -value : value;
  return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

std::wstring Bracketed(const std::wstring& word) { return L"[ " + word + L" ]"; }

}  // namespace

// Each field is looked up by its key in the "UI" section. The call formats are the ones keyed
// CallFormat1 (no answer) and CallFormat3 (duration).
WxChatTexts WxChatTexts::Load() {
  auto ui = [](const wchar_t* key) { return LoadLangString(key, L"UI"); };
  WxChatTexts texts;
  texts.yes = ui(L"Yes");
  texts.no = ui(L"No");
  texts.picture = ui(L"Picture");
  texts.media = ui(L"Media");
  texts.text = ui(L"WxText");
  texts.pictureWord = ui(L"WxTypePic");
  texts.voice = ui(L"WxTypeAudio");
  texts.card = ui(L"WxTypeBcard");
  texts.video = ui(L"WxTypeVideo");
  texts.sticker = ui(L"WxTypeExp");
  texts.location = ui(L"WxTypePos");
  texts.link = ui(L"WxTypeUrl");
  texts.call = ui(L"WxTypeCall");
  texts.system = ui(L"WxTypeSystem");
  texts.redPacket = ui(L"WxTypeRedPack");
  texts.file = ui(L"WxTypeFile");
  texts.cardFormat = ui(L"BcardFormat");
  texts.locationFormat = ui(L"PosFormat");
  texts.linkFormat = ui(L"UrlFormat");
  texts.callNone = ui(L"CallFormat1");
  texts.callDuration = ui(L"CallFormat3");
  return texts;
}

// A false result means the type gets no row, as for type 62 or an unknown type. Notices and both
// system types share one word.
bool WxTypeWord(std::int32_t type, const WxChatTexts& texts, std::wstring& word) {
  switch (type) {
    case WxMessageText: word = texts.text; return true;
    case WxMessagePicture: word = texts.pictureWord; return true;
    case WxMessageVoice: word = texts.voice; return true;
    case WxMessageCard: word = texts.card; return true;
    case WxMessageVideo: word = texts.video; return true;
    case WxMessageSticker: word = texts.sticker; return true;
    case WxMessageLocation: word = texts.location; return true;
    case WxMessageLink: word = texts.link; return true;
    case WxMessageCall: word = texts.call; return true;
    case WxMessageNotice:
    case WxMessageSystem:
    case WxMessageSystemOther: word = texts.system; return true;
    case WxMessageRedPacket: word = texts.redPacket; return true;
    case WxMessageFile: word = texts.file; return true;
    default: return false;
  }
}

std::wstring WxContentBody(std::int32_t type, const char* content, const WxChatTexts& texts) {
  switch (type) {
    case WxMessageText: return Utf8Text(content);
    case WxMessageCard: {
      const auto pieces = Pieces(content, 3);
      return Utf8Text(pieces[1]) + L"\n" + FormatWithArguments(texts.cardFormat, {Utf8Text(pieces[0])});
    }
    case WxMessageSticker: return Bracketed(texts.sticker);
    case WxMessageLocation: return FormatWithArguments(texts.locationFormat, {Utf8Text(content)});
    case WxMessageLink: {
      const auto pieces = Pieces(content, 4);
      return FormatWithArguments(texts.linkFormat, {Utf8Text(pieces[2]), Utf8Text(pieces[0])});
    }
    case WxMessageCall: return WxCallText(content, texts);
    case WxMessageNotice:
    case WxMessageSystem:
    case WxMessageSystemOther: return Bracketed(texts.system);
    case WxMessageRedPacket: return texts.redPacket;
    default: return {};
  }
}

std::wstring WxCallText(const char* content, const WxChatTexts& texts) {
  // The seconds come from the second of exactly two pieces. "75" alone is one piece, which makes
  // it 0 and gives the no-answer text.
  const int seconds = ReadInteger(Pieces(content, 2)[1]);
  if (seconds == 0) return texts.callNone;
  // 400000 seconds is over the limit, so hours show 99. Minutes are 400000 / 60 = 6666.67, mod 60
  // = 6, and seconds are 400000 mod 60 = 40, giving 99:06:40.
  const int hours = seconds >= 0 && seconds <= kMaxShownCallSeconds ? seconds / 3600 : 99;
  const auto minutes = static_cast<int>(std::fmod(static_cast<float>(seconds) / 60.0f, 60.0f));
  const auto rest = static_cast<int>(std::fmod(static_cast<float>(seconds), 60.0f));
  return FormatWithArguments(texts.callDuration, {hours, minutes, rest});
}
