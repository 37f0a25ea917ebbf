#include "foundation/diagnostics/log.h"

#include "platform/text/utf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <mutex>

namespace {

constexpr std::size_t kMaxMessageUnits = 511;
constexpr std::size_t kMaxPathChars = 259;
constexpr std::size_t kLineBufferBytes = 564;
constexpr std::size_t kTimeStampBytes = 19;
// Time stamp, "-", CR LF and the terminator of the original line buffer.
constexpr std::size_t kMaxMessageBytes = kLineBufferBytes - kTimeStampBytes - 1 - 2 - 1;

std::mutex g_pathLock;
std::string g_logPath;  // UTF-8; empty until start-up sets it

std::string CurrentPath()
{
    std::lock_guard<std::mutex> lock(g_pathLock);
    return g_logPath;
}

void AppendLine(std::string_view message)
{
    const std::string path = CurrentPath();
    if (path.empty()) return;

    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    std::string line(stamp);
    line += '-';
    line += TruncateUtf8(message, kMaxMessageBytes);
    line += "\r\n";

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // One write per line: O_APPEND makes it land whole at the end of the file.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

}  // namespace

void WriteLogLine(const wchar_t* format, ...)
{
    wchar_t buffer[kMaxMessageUnits + 1] = {};
    va_list args;
    va_start(args, format);
    std::vswprintf(buffer, kMaxMessageUnits + 1, format, args);
    va_end(args);
    // vswprintf fails without terminating output when it is cut; the buffer stays
    // zero-terminated at 511 units either way.
    buffer[kMaxMessageUnits] = L'\0';
    AppendLine(WideToUtf8(buffer));
}

void WriteLogLineA(const char* format, ...)
{
    char buffer[kMaxMessageUnits + 1] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    AppendLine(buffer);
}

void DebugTrace(const wchar_t* /*format*/, ...) {}

std::wstring GetLogFilePath() { return Utf8ToWide(CurrentPath()); }

void SetLogFilePath(const std::wstring& path)
{
    const std::string utf8 = WideToUtf8(path.substr(0, kMaxPathChars));
    std::lock_guard<std::mutex> lock(g_pathLock);
    g_logPath = utf8;
}
