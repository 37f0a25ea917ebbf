// The type words and bodies of WeChat messages in an export table, and the texts they are
// made of, loaded once per export.
#pragma once

#include <cstdint>
#include <string>

// WeChat message types the export tells apart.
enum WxMessageType : std::int32_t {
  WxMessageText = 1,
  WxMessagePicture = 3,
  WxMessageVoice = 34,
  WxMessageCard = 42,
  WxMessageVideo = 43,
  WxMessageSticker = 47,
  WxMessageLocation = 48,
  WxMessageLink = 49,
  WxMessageCall = 50,
  WxMessageNotice = 64,
  WxMessageSystem = 10000,
  WxMessageSystemOther = 10002,
  WxMessageRedPacket = 100001,
  WxMessageFile = 100002,
};

// The texts of section "UI" a WeChat export writes.
struct WxChatTexts {
  std::wstring yes, no, picture, media;
  // Type words.
  std::wstring text, pictureWord, voice, card, video, sticker, location, link, call, system, redPacket, file;
  // Formats: one text, one text, two texts, none, three integers.
  std::wstring cardFormat, locationFormat, linkFormat, callNone, callDuration;

  static WxChatTexts Load();
};

// The type word of a message type; false for a type that gives no row (62 among them).
bool WxTypeWord(std::int32_t type, const WxChatTexts& texts, std::wstring& word);

// The body of a message whose body comes from its content alone: every type of the table
// but pictures, voice notes, videos and files, whose bodies name the copied attachment.
std::wstring WxContentBody(std::int32_t type, const char* content, const WxChatTexts& texts);

// The body of a call: "<caller>^<seconds>" gives the duration text, anything else (or 0
// seconds) the text for a call without one.
std::wstring WxCallText(const char* content, const WxChatTexts& texts);
