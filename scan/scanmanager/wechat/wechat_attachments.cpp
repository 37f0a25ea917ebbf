/*
 * Collects one WeChat account's chat attachments from the backup's WeChat file list and passes
 * them on as media grouped by chat. Each path below the account folder is split into folder, chat
 * hash and file name. Describe then decides whether that folder keeps the file and fills in its
 * id, rank and media fields. A map keyed by hash, folder and id keeps one entry per message, and
 * the lowest picture rank wins. The survivors are sorted by hash, folder and id, titleOf is called
 * once per hash, and DeliverMedia gets the list with getters for title and media.
 */
#include "scan/scanmanager/wechat/wechat_attachments.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "scan/data_type.h"
#include "scan/scanmanager/core/backup_categories.h"
#include "scan/scanmanager/media/media_delivery.h"

namespace {

struct Folder {
    std::string_view name;
    MediaKind kind;
};
// A folder's index in this table is stored in Found::folder and is the second part of the sort
// order, so pictures come before videos, audio and OpenData files within a chat.
constexpr std::array<Folder, 4> kFolders{{
    {"Img", MediaKindPicture}, {"Video", MediaKindVideo}, {"Audio", MediaKindVoice}, {"OpenData", MediaKindOther}}};

// Picture files of one message, best first.
constexpr std::array<std::string_view, 3> kPictureEndings{".pic_hd", ".pic", ".pic_thum"};
// In OpenData a file with this ending is skipped as a preview rather than delivered as a file.
constexpr std::string_view kPreviewEnding = ".pic_thum";

struct Found {
    std::string hash;
    std::size_t folder = 0;
    std::string id;   // the message's local id (or, for a file, its name)
    // The index into kPictureEndings: 0 for ".pic_hd", 1 for ".pic" and 2 for ".pic_thum". Only
    // pictures set it, and other folders leave it at 0.
    int rank = 0;     // lower is better among one message's pictures
    MediaItem media;
};

// Splits "<folder>/<hash>/<file>"; false for any other shape.
bool Split(std::string_view rest, std::string_view& folder, std::string_view& hash, std::string_view& file)
{
    const std::size_t first = rest.find('/');
    if (first == std::string_view::npos) return false;
    const std::size_t second = rest.find('/', first + 1);
    // Rejects an empty hash ("Img//x") and an empty file name ("Img/h/"). "Img/ab/5.pic" gives
    // folder "Img", hash "ab" and file "5.pic", while a deeper path such as "Img/ab/c/5.pic" fails
    // on the next check.
    if (second == std::string_view::npos || second == first + 1 || second + 1 == rest.size()) return false;
    if (rest.find('/', second + 1) != std::string_view::npos) return false;
    folder = rest.substr(0, first);
    hash = rest.substr(first + 1, second - first - 1);
    file = rest.substr(second + 1);
    return true;
}

// Fills a found file of a folder; false when the file is none the folder keeps.
bool Describe(std::size_t folder, std::string_view file, const ExtensionLists& extensions, Found& found)
{
    const auto endsWith = [&](std::string_view ending) {
        // The size test is strict, so a file named exactly ".pic" or ".mp4" has an empty id and is
        // refused.
        return file.size() > ending.size() && file.ends_with(ending);
    };
    switch (kFolders[folder].kind) {
    case MediaKindPicture:
        // Endings are tried best first, and none is a suffix of another: "5.pic_hd" matches only
        // ".pic_hd" and gets rank 0, id "5" and the name "5.jpg".
        for (std::size_t rank = 0; rank < kPictureEndings.size(); ++rank) {
            if (!endsWith(kPictureEndings[rank])) continue;
            found.id = std::string(file.substr(0, file.size() - kPictureEndings[rank].size()));
            found.rank = static_cast<int>(rank);
            found.media.name = found.id + ".jpg";
            found.media.kind = MediaKindPicture;
            return true;
        }
        return false;
    case MediaKindVideo:
    case MediaKindVoice: {
        const std::string_view ending = kFolders[folder].kind == MediaKindVideo ? ".mp4" : ".aud";
        if (!endsWith(ending)) return false;
        found.id = std::string(file.substr(0, file.size() - ending.size()));
        found.media.name = std::string(file);
        found.media.kind = kFolders[folder].kind;
        return true;
    }
    default: {
        // Any other OpenData file is kept under its full name. The extension lists choose its
        // kind, and MediaKindOther is used when they know nothing of it.
        if (endsWith(kPreviewEnding)) return false;
        found.id = std::string(file);
        found.media.name = std::string(file);
        const auto kind = extensions.KindOf(file);
        found.media.kind = kind ? *kind : MediaKindOther;
        return true;
    }
    }
}

// Numeric ids in number order, then anything else by text.
bool IdLess(const std::string& a, const std::string& b)
{
    // Length decides first, so "9" sorts before "10". Among equal lengths the text order applies,
    // which for digit strings is number order.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

ScanStatus ScanWxAttachments(const WxAccountRecord& account, MediaScan& scan,
                             const std::function<std::string(const std::string&)>& titleOf)
{
    const FileList* files = scan.backup.Files().GetFileList(backup_category::kWeChat);
    if (!files) return ScanStatus::Failure(ScanStatus::NotInBackup, "no WeChat files");
    // The trailing slash stops an account folder whose name merely begins with this one from
    // matching.
    const std::string prefix = std::string(account.accountFolder.View()) + "/";

    // the best picture of each message wins: key hash, folder, id
    std::map<std::tuple<std::string, std::size_t, std::string>, Found> best;
    for (const BackupFileRecord* record : *files) {
        // The stop request is checked once per file record, so a long file list can be abandoned
        // part-way.
        if (scan.context.sink.StopRequested()) return ScanStatus::Failure(ScanStatus::Stopped, "stopped");
        const std::string_view path = record->devicePath.View();
        if (!path.starts_with(prefix)) continue;
        std::string_view folderName, hash, file;
        if (!Split(path.substr(prefix.size()), folderName, hash, file)) continue;
        const auto folder = std::find_if(kFolders.begin(), kFolders.end(),
                                         [&](const Folder& f) { return f.name == folderName; });
        if (folder == kFolders.end()) continue;
        Found found;
        found.hash = std::string(hash);
        found.folder = static_cast<std::size_t>(folder - kFolders.begin());
        if (!Describe(found.folder, file, scan.extensions, found)) continue;
        found.media.sourcePath = scan.backup.FileNameOf(*record);
        // A record the backup cannot name a file for is dropped before it can compete for its
        // message's slot.
        if (found.media.sourcePath.empty()) continue;
        // try_emplace stores a copy, which leaves found free to be moved in when it has a better
        // rank. On equal ranks the first file met is kept.
        auto [entry, added] = best.try_emplace({found.hash, found.folder, found.id}, found);
        if (!added && found.rank < entry->second.rank) entry->second = std::move(found);
    }

    std::vector<Found> attachments;
    attachments.reserve(best.size());
    for (auto& [key, found] : best) attachments.push_back(std::move(found));
    // The map orders ids as plain text ("10" before "9"), so this sort reorders them with IdLess.
    std::stable_sort(attachments.begin(), attachments.end(), [](const Found& a, const Found& b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        if (a.folder != b.folder) return a.folder < b.folder;
        return IdLess(a.id, b.id);
    });
    std::map<std::string, std::string> titles;
    for (const Found& found : attachments) {
        // titleOf runs at most once per chat hash. Every hash is in titles before delivery, so
        // titles[f.hash] inside the lambda never adds an entry.
        if (!titles.count(found.hash)) titles.emplace(found.hash, titleOf(found.hash));
    }
    return DeliverMedia(
        scan.context, scan.backup, DataTypeWxAttach, scan.filterRepeat, attachments,
        [&](const Found& f) { return titles[f.hash]; }, [](const Found& f) { return f.media; });
}
