// The voice-note player for real: into a PulseAudio daemon of the test's own with a null
// sink whose monitor is recorded, and with no server at all.
#include "dialogs/media/pcm_wave_player.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "platform/testing/scoped_temp_folder.h"
#include "platform/text/utf.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A PulseAudio daemon of the test's own: a private home and runtime folder, one socket and
// a null sink at the voice notes' format, whose monitor parec records.
class PulseDaemon {
public:
    explicit PulseDaemon(const ScopedTempFolder& folder)
        : m_socket(folder.File("native")), m_runtime(folder.File("run"))
    {
        fs::create_directories(m_runtime);
        ::chmod(m_runtime.c_str(), 0700);
        ::setenv("HOME", folder.Path().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
        m_daemon = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                          "--system=no", "-L", "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1",
                          "-L", "module-null-sink sink_name=voice rate=24000 channels=1 format=s16le"},
                         "/dev/null");
        for (int i = 0; i < 500 && !fs::exists(m_socket); ++i) std::this_thread::sleep_for(10ms);
    }
    ~PulseDaemon()
    {
        End(m_daemon);
        ::unsetenv("PULSE_SERVER");
    }
    bool Running() const { return m_daemon > 0 && fs::exists(m_socket); }

    static pid_t Spawn(const std::vector<std::string>& args, const std::string& output)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static void End(pid_t pid)
    {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }

private:
    std::string m_socket;
    std::string m_runtime;
    pid_t m_daemon = -1;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(pcm_player, a_pulseaudio_null_sink_hears_the_samples_in_order)
{
    ScopedTempFolder folder("pcm_player_pulse-");
    PulseDaemon daemon(folder);
    ASSERT_TRUE(daemon.Running()) << "pulseaudio did not start";
    // Two seconds of the SDK's reference output at 24 kHz.
    const std::string reference = ReadFile(TESSALY_TESTDATA_DIR "/silk/testvector_output_24_kHz_40_ms_24_kbps.pcm");
    ASSERT_GE(reference.size(), 96'000u);
    const std::string played = reference.substr(0, 96'000);
    const std::string path = folder.Write("voice.pcm", played);
    const std::string recording = folder.File("monitor.raw");
    const pid_t recorder = PulseDaemon::Spawn(
        {"parec", "--device=voice.monitor", "--format=s16le", "--rate=24000", "--channels=1", "--raw", "--latency-msec=20"},
        recording);
    ASSERT_GT(recorder, 0);
    // The monitor records silence before anything plays: wait for the first of it.
    for (int i = 0; i < 500 && (!fs::exists(recording) || fs::file_size(recording) < 4800); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    CPcmWavePlayer player;
    ASSERT_TRUE(player.Play(Utf8ToWide(path)));
    ASSERT_TRUE(player.WaitDone(20s));
    EXPECT_FALSE(fs::exists(path));
    std::this_thread::sleep_for(300ms);
    PulseDaemon::End(recorder);
    const std::string heard = ReadFile(recording);
    // The played samples come out unchanged and in order among the silence around them (past
    // the first 20 ms, which the server may drop while its sink wakes up).
    const std::size_t start = 960;
    const std::size_t at = heard.find(played.substr(start, 256));
    ASSERT_NE(at, std::string::npos) << "recorded " << heard.size() << " bytes";
    EXPECT_EQ(heard.substr(at, played.size() - start), played.substr(start));
}

TEST(pcm_player, without_a_server_playback_fails_and_the_file_goes)
{
    ScopedTempFolder folder("pcm_player-");
    ::setenv("PULSE_SERVER", ("unix:" + folder.File("dead-socket")).c_str(), 1);
    const std::string path = folder.Write("voice.pcm", std::string(5000, '\x11'));
    CPcmWavePlayer player;
    ASSERT_TRUE(player.Play(Utf8ToWide(path)));
    ASSERT_TRUE(player.WaitDone(10s));
    EXPECT_FALSE(fs::exists(path));
    ::unsetenv("PULSE_SERVER");
}

}  // namespace
