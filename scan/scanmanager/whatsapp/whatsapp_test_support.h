// Test support for WhatsApp: the real ChatStorage.sqlite of an iOS 15 phone (the
// repository's fixture) in a fake backup's WhatsApp container, with the files of its two
// pictures, and a CallHistory.sqlite built the way WhatsApp lays it out.
#pragma once

#include <string>

#include "scan/scanmanager/core/fake_backup_test_support.h"
#include "scan/scanmanager/core/fixture_unzip.h"

inline const std::string kWhatsAppFolder = "/var/mobile/Applications/group.net.whatsapp.WhatsApp.shared/";
inline const std::string kWhatsAppPartner = "19198887386@s.whatsapp.net";
inline const std::string kWhatsAppPicture1 = "Media/19198887386@s.whatsapp.net/d/0/d041d159-fd7d-4abb-9192-0e97c10ddb00.jpg";
inline const std::string kWhatsAppPicture2 = "Media/19198887386@s.whatsapp.net/0/7/074dc9c5-d1e2-418b-8bcc-8c4ed1f67f7e.jpg";
// Apple times of the two calls: one between messages 24 and 25 of the one-to-one chat, one
// after message 26.
inline constexpr double kVoiceCallTime = 704736700;
inline constexpr double kVideoCallTime = 704737200;

// A voice call the owner made and a video call the partner made, on the layout WhatsApp
// uses: events, their aggregate (direction, video) and participants.
inline void BuildWhatsAppCallHistory(const std::string& path)
{
    ExecuteSql(path,
               "CREATE TABLE ZWAAGGREGATECALLEVENT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
               " ZINCOMING INTEGER, ZMISSED INTEGER, ZVIDEO INTEGER, ZFIRSTDATE TIMESTAMP);"
               "CREATE TABLE ZWACDCALLEVENT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
               " ZDURATION FLOAT, ZOUTCOME INTEGER, Z1CALLEVENTS INTEGER, ZDATE TIMESTAMP, ZCALLIDSTRING VARCHAR,"
               " ZGROUPJIDSTRING VARCHAR);"
               "CREATE TABLE ZWACDCALLEVENTPARTICIPANT (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER,"
               " Z1PARTICIPANTS INTEGER, ZOUTCOME INTEGER, ZJIDSTRING VARCHAR);"
               "INSERT INTO ZWAAGGREGATECALLEVENT VALUES (1, 1, 1, 0, 0, 0, " + std::to_string(kVoiceCallTime) + "),"
               " (2, 1, 1, 1, 0, 1, " + std::to_string(kVideoCallTime) + ");"
               "INSERT INTO ZWACDCALLEVENT VALUES (1, 2, 1, 42.5, 1, 1, " + std::to_string(kVoiceCallTime) +
                   ", 'CALL1', NULL), (2, 2, 1, 61, 1, 2, " + std::to_string(kVideoCallTime) + ", 'CALL2', NULL);"
               "INSERT INTO ZWACDCALLEVENTPARTICIPANT VALUES (1, 3, 1, 1, 1, '" + kWhatsAppPartner + "'),"
               " (2, 3, 1, 2, 1, '" + kWhatsAppPartner + "');");
}

// Unzips the fixture into sources, applies the changes (SQL, may be empty), and puts the
// database, its companions, the call history and the two pictures into the backup.
inline void AddWhatsAppFixture(FakeBackup& backup, const ScanTestFolder& sources, const std::string& changes = {})
{
    ASSERT_TRUE(UnzipFlat(FixtureZip("testdata.whatsApp.whatsAppMessages.josh_ios15_ffs.zip"), sources.Path()));
    if (!changes.empty()) ExecuteSql(sources.File("ChatStorage.sqlite"), changes);
    backup.AddDatabase(10, kWhatsAppFolder + "ChatStorage.sqlite", sources.File("ChatStorage.sqlite"));
    BuildWhatsAppCallHistory(sources.File("CallHistory.sqlite"));
    backup.AddDatabase(10, kWhatsAppFolder + "CallHistory.sqlite", sources.File("CallHistory.sqlite"));
    // the smallest JPEG files: start and end of image
    const std::string jpeg("\xFF\xD8\xFF\xD9", 4);
    backup.AddBytes(10, kWhatsAppFolder + "Message/" + kWhatsAppPicture1, jpeg + "one");
    backup.AddBytes(10, kWhatsAppFolder + "Message/" + kWhatsAppPicture2, jpeg + "two");
    backup.AddWhatsAppDb(kWhatsAppFolder);
}
