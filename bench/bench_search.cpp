// bench_search [N]: one content search of the record store over N SMS messages (default
// 1,000,000) of about 80 characters, non-ASCII included, 1% of them holding the searched word
// in some letter case, in conversations of 100 messages. Then the same texts go to a file,
// one per line, and `LC_ALL=C.UTF-8 grep -c -i` counts the lines holding the word.
// Prints messages, ms (from StartSearch to WM_SEARCH_DONE), matches, grep_ms, grep_matches
// and ratio (ms / grep_ms). Exit 0, or 2 when grep could not be run or the counts differ.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "foundation/settings/window_messages.h"
#include "platform/testing/scoped_temp_folder.h"
#include "platform/winmsg_fake/fake_message_dispatcher.h"
#include "scan/data_type.h"
#include "scan/stores/result_store.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kDefaultMessages = 1000000;
constexpr std::size_t kMessagesPerConversation = 100;
constexpr std::size_t kMessageChars = 80;
constexpr const char* kWord = "termin";
constexpr const char* kWordForms[] = {"Termin", "TERMIN", "termin", "TerMin"};
// Everyday words of several scripts; none holds the searched word.
constexpr const char* kWords[] = {
    "hallo", "bis", "morgen", "am", "Bahnhof", "ruf", "mich", "später", "an", "danke", "ok", "Abendessen",
    "heute", "Büro", "Wochenende", "Foto", "Grüße", "schön", "Straße", "café", "très", "bientôt", "ça", "va",
    "привет", "спасибо", "завтра", "встреча", "😀", "👍", "naïve", "über", "Müller", "Ζωή", "καλημέρα",
    "see", "you", "at", "the", "station", "call", "me", "later", "thanks", "dinner", "tonight", "office",
};

class BenchOwner final : public IResultOwner {
public:
    explicit BenchOwner(HWND window) : window_(window) {}
    HWND GetMainWindow() override { return window_; }
    std::uint32_t GetSelectedTypes() override { return AllDataTypes; }
    bool IsDeletedOnly() override { return false; }
    int GetPageAccount(int) override { return 0; }
    void ShowSearchLayout(int) override {}
    IFileParser* GetFileParser() override { return nullptr; }

private:
    HWND window_;
};

// The texts, one after the other with their terminators; one message in a hundred, chosen at
// random, holds the word once (holding counts them).
std::string MakeTexts(std::size_t count, std::vector<std::size_t>& offsets, std::size_t& holding)
{
    std::mt19937 random(1);
    std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<std::size_t> form(0, std::size(kWordForms) - 1);
    std::string texts;
    texts.reserve(count * (kMessageChars + 8));
    holding = 0;
    for (std::size_t i = 0; i < count; ++i) {
        offsets.push_back(texts.size());
        const std::size_t start = texts.size();
        const bool holds = random() % 100 == 0;
        const std::size_t at = holds ? random() % 8 : SIZE_MAX;
        for (std::size_t w = 0; texts.size() - start < kMessageChars; ++w) {
            if (w > 0) texts += ' ';
            texts += w == at ? kWordForms[form(random)] : kWords[word(random)];
        }
        if (holds) ++holding;
        texts += '\0';
    }
    return texts;
}

// Runs `grep -c -i word file` with LC_ALL=C.UTF-8 and returns its count, or -1.
long Grep(const std::string& file, double& ms)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> environment = {"LC_ALL=C.UTF-8"};
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::string(*entry).rfind("LC_ALL=", 0) != 0) environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string argv0 = "grep", count = "-c", ignoreCase = "-i", word = kWord, path = file;
    char* argv[] = {argv0.data(), count.data(), ignoreCase.data(), word.data(), path.data(), nullptr};

    const auto start = Clock::now();
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "grep", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string output;
    char buffer[64];
    for (ssize_t got; spawned == 0 && (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
    ::close(pipeFds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        return -1;
    }
    ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return std::strtol(output.c_str(), nullptr, 10);
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultMessages;
    std::vector<std::size_t> offsets;
    std::size_t holding = 0;
    const std::string texts = MakeTexts(count, offsets, holding);

    std::deque<SmsConversationRecord> conversations((count + kMessagesPerConversation - 1) / kMessagesPerConversation);
    std::vector<SmsMessageRecord> messages(count);
    for (std::size_t i = 0; i < count; ++i) {
        messages[i].body = texts.data() + offsets[i];
        SmsConversationRecord& conversation = conversations[i / kMessagesPerConversation];
        if (i % kMessagesPerConversation == 0) {
            conversation.firstMessage = &messages[i];
            conversation.contactName = "Kontakt";
            conversation.address = "+4930123456";
        } else {
            messages[i - 1].next = &messages[i];
        }
        ++conversation.messageCount;
    }

    FakeMessageDispatcher dispatcher;
    ScopedMessageDispatcher installed(dispatcher);
    BenchOwner owner(dispatcher.CreateWindow());
    CResultStore store(&owner);
    for (std::size_t i = 0; i < conversations.size(); ++i) store.AddRecord(DataTypeSms, static_cast<int>(i), &conversations[i]);

    const auto start = Clock::now();
    store.StartSearch(DataTypeSms, L"Termin");
    if (!dispatcher.WaitForPosts(1, std::chrono::minutes(10))) return 2;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::size_t matches = 0;
    for (const SmsMessageRecord& message : messages) matches += message.hidden == 0 ? 1 : 0;

    const ScopedTempFolder folder;
    std::string lines = texts;
    for (char& c : lines) {
        if (c == '\0') c = '\n';
    }
    const std::string file = folder.Write("messages.txt", lines);
    double grepMs = 0;
    const long grepMatches = Grep(file, grepMs);

    std::printf("messages: %zu\nms: %.1f\nmatches: %zu\n", count, ms, matches);
    std::printf("grep_ms: %.1f\ngrep_matches: %ld\nratio: %.2f\n", grepMs, grepMatches, grepMs > 0 ? ms / grepMs : 0.0);
    return grepMatches >= 0 && static_cast<std::size_t>(grepMatches) == matches && matches == holding ? 0 : 2;
}
