#include "foundation/diagnostics/log.h"

#include "foundation/diagnostics/log_unlocked.h"
#include "platform/text/utf.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

std::string g_logPath;  // UTF-8; empty until start-up sets it

// What WriteLogLineUnlocked uses, set with the path. The descriptor keeps its number for the
// whole run (a new path's file takes its place through dup3), so a line written meanwhile never
// reaches a descriptor closed or reused under it.
std::atomic<int> g_unlockedLog{-1};
std::atomic<long> g_utcOffsetSeconds{0};

std::string CurrentPath()
{
    std::lock_guard<std::mutex> lock(LogLock());
    return g_logPath;
}

// Called under the log's lock. O_NONBLOCK: a FIFO in the log's place does not hold the open.
void KeepUnlockedDescriptor(const std::string& path)
{
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) g_utcOffsetSeconds = local.tm_gmtoff;
    const int kept = g_unlockedLog.load();
    if (kept < 0) {
        g_unlockedLog = fd;
        return;
    }
    ::dup3(fd, kept, O_CLOEXEC);
    ::close(fd);
}

void PutDigits(char* out, std::int64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// "YYYY-MM-DD HH:MM:SS" of seconds since 1970 with integers only (days to the civil date as
// in H. Hinnant's "chrono-compatible low-level date algorithms").
void FormatTimeStamp(std::int64_t seconds, char (&out)[kTimeStampBytes])
{
    std::int64_t days = seconds / 86400;
    std::int64_t time = seconds % 86400;
    if (time < 0) {
        time += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const std::int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    std::memcpy(out, "0000-00-00 00:00:00", kTimeStampBytes);
    PutDigits(out, year, 4);
    PutDigits(out + 5, month, 2);
    PutDigits(out + 8, day, 2);
    PutDigits(out + 11, time / 3600, 2);
    PutDigits(out + 14, time / 60 % 60, 2);
    PutDigits(out + 17, time % 60, 2);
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

void WriteLogLineUnlocked(const char* message) noexcept
{
    const int fd = g_unlockedLog.load();
    if (fd < 0) return;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char stamp[kTimeStampBytes];
    FormatTimeStamp(static_cast<std::int64_t>(now.tv_sec) + g_utcOffsetSeconds.load(), stamp);
    char line[kLineBufferBytes];
    std::size_t size = 0;
    std::memcpy(line, stamp, kTimeStampBytes);
    size += kTimeStampBytes;
    line[size++] = '-';
    for (std::size_t i = 0; message[i] != '\0' && i < kMaxMessageBytes; ++i) line[size++] = message[i];
    line[size++] = '\r';
    line[size++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, line, size);
}

void DebugTrace(const wchar_t* /*format*/, ...) {}

std::wstring GetLogFilePath() { return Utf8ToWide(CurrentPath()); }

void SetLogFilePath(const std::wstring& path)
{
    const std::string utf8 = WideToUtf8(path.substr(0, kMaxPathChars));
    std::lock_guard<std::mutex> lock(LogLock());
    g_logPath = utf8;
    KeepUnlockedDescriptor(utf8);
}

std::mutex& LogLock()
{
    static std::mutex lock;
    return lock;
}
