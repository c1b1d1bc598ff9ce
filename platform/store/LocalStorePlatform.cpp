#include "platform/store/LocalStorePlatform.h"

#include "platform/os/Files.h"
#include "platform/os/UserFolders.h"

#include <unistd.h>

#include <cstring>
#include <ctime>

namespace platform {

namespace {

// Reads the decimal id of the file; 0 when it is absent, malformed or out of range.
uint64_t ReadUserId(const std::string& path)
{
    FileSystem& files = Files::GetFileSystem();
    const int fd = files.Open(path.c_str(), FileSystem::Access::Read);
    if (fd < 0)
        return 0;
    char text[32];
    const int64_t got = files.Read(fd, text, sizeof(text));
    files.Close(fd);
    if (got <= 0 || static_cast<size_t>(got) >= sizeof(text))
        return 0;
    uint64_t id = 0;
    int64_t at = 0;
    for (; at < got && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        if (id > (UINT64_MAX - digit) / 10)
            return 0;
        id = id * 10 + digit;
    }
    if (at == 0)
        return 0;
    for (; at < got; ++at) {
        if (text[at] != '\n' && text[at] != '\r' && text[at] != ' ' && text[at] != '\t')
            return 0;
    }
    return id;
}

// Appends text to a bounded buffer; false when it does not fit. Signal-safe.
bool Append(char* buffer, size_t capacity, size_t& length, const char* text)
{
    const size_t add = std::strlen(text);
    if (length + add >= capacity)
        return false;
    std::memcpy(buffer + length, text, add);
    length += add;
    buffer[length] = '\0';
    return true;
}

bool AppendNumber(char* buffer, size_t capacity, size_t& length, uint64_t value)
{
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[24];
    for (size_t i = 0; i < count; ++i)
        text[i] = digits[count - 1 - i];
    text[count] = '\0';
    return Append(buffer, capacity, length, text);
}

} // namespace

LocalStorePlatform::LocalStorePlatform(std::string rootFolder) : m_root(std::move(rootFolder))
{
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
}

bool LocalStorePlatform::Init()
{
    if (m_failNextInit) {
        m_failNextInit = false;
        return false;
    }
    if (m_running)
        return true;
    if (m_root.empty() || !CreateFolderPath(m_root))
        return false;
    uint64_t id = ReadUserId(m_root + "/user-id");
    if (id == 0)
        id = kDefaultUserId;
    const std::string folder = m_root + "/users/" + std::to_string(id);
    if (!CreateFolderPath(folder))
        return false;
    m_userId = id;
    m_userFolder = folder + "/";
    m_dumpFolder[0] = '\0';
    if (m_userFolder.size() < sizeof(m_dumpFolder))
        std::memcpy(m_dumpFolder, m_userFolder.c_str(), m_userFolder.size() + 1);
    m_running = true;
    return true;
}

void LocalStorePlatform::RunCallbacks()
{
    if (!m_running)
        return;
    // Results queued by a callback wait for the next pump.
    std::vector<std::function<void()>> ready;
    ready.swap(m_pending);
    for (auto& result : ready)
        result();
}

void LocalStorePlatform::Shutdown()
{
    m_running = false;
    m_pending.clear();
}

void LocalStorePlatform::SetWarningMessageHook(WarningMessageHook hook)
{
    m_warningHook = hook;
}

void LocalStorePlatform::SetOverlayNotificationPosition(int position)
{
    if (position >= 0 && position <= 3)
        m_overlayPosition = position;
}

std::string LocalStorePlatform::GetUserDataFolder() const
{
    return m_userFolder;
}

bool LocalStorePlatform::IsLoggedOn() const
{
    return m_running;
}

uint64_t LocalStorePlatform::GetUserId() const
{
    return m_userId;
}

void LocalStorePlatform::QueueCallResult(std::function<void()> result)
{
    if (m_running && result)
        m_pending.push_back(std::move(result));
}

void LocalStorePlatform::SetMiniDumpComment(const char* comment)
{
    if (comment == nullptr) {
        m_comment[0] = '\0';
        return;
    }
    size_t length = 0;
    while (length < sizeof(m_comment) - 1 && comment[length] != '\0')
        ++length;
    std::memcpy(m_comment, comment, length);
    m_comment[length] = '\0';
}

bool LocalStorePlatform::WriteMiniDump(uint32_t exceptionCode, void*, uint32_t buildId)
{
    if (m_dumpFolder[0] == '\0')
        return false;
    // Written beside its final name, flushed, then renamed, so no half file is left.
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    char path[sizeof(m_lastDumpPath)];
    size_t length = 0;
    const bool named = Append(path, sizeof(path), length, m_dumpFolder) &&
        Append(path, sizeof(path), length, "crash-") &&
        AppendNumber(path, sizeof(path), length, static_cast<uint64_t>(now.tv_sec)) &&
        Append(path, sizeof(path), length, "-") &&
        AppendNumber(path, sizeof(path), length, static_cast<uint64_t>(getpid()));
    char temporary[sizeof(path) + 8];
    size_t temporaryLength = 0;
    if (!named || !Append(path, sizeof(path), length, ".txt") ||
        !Append(temporary, sizeof(temporary), temporaryLength, path) ||
        !Append(temporary, sizeof(temporary), temporaryLength, ".tmp"))
        return false;

    char header[96];
    size_t headerLength = 0;
    Append(header, sizeof(header), headerLength, "Exception code: ");
    AppendNumber(header, sizeof(header), headerLength, exceptionCode);
    Append(header, sizeof(header), headerLength, "\nBuild id: ");
    AppendNumber(header, sizeof(header), headerLength, buildId);
    Append(header, sizeof(header), headerLength, "\n\n");

    const Files::Bytes pieces[] = {{header, headerLength}, {m_comment, std::strlen(m_comment)}};
    if (!Files::ReplaceFile(path, temporary, pieces, 2))
        return false;
    std::memcpy(m_lastDumpPath, path, length + 1);
    return true;
}

} // namespace platform
