/*
 * Plays the part of a game store's client on top of plain text files under one root folder: a user
 * id, achievements, leaderboards, friends and display names. Init settles the user and the
 * folders, after which the requests do their file work at once but hand their outcome to
 * StoreCallbacks, and RunCallbacks delivers it. Files are rewritten whole under the StoreLock,
 * after being read again, so that several processes can share a root. Achievement state is guarded
 * by m_statsLock, while boards, downloads and names have no lock here. WriteMiniDump stands apart:
 * it works from fixed buffers filled beforehand and does not need the client to be running.
 */
#include "platform/store/LocalStorePlatform.h"

#include "platform/os/Files.h"
#include "platform/os/UserFolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace platform {

namespace {

// Kept apart because Init treats them differently: Missing falls back to the default user, while
// Damaged and Unreadable stop the start.
enum class UserIdFile { Read, Missing, Damaged, Unreadable };

// Reads the decimal id of the file (digits, then only white space). A missing file is Missing;
// one that cannot be opened or read is Unreadable, with the file layer's error kept; anything
// else that is not an id from 1 is Damaged.
UserIdFile ReadUserId(const std::string& path, uint64_t& id)
{
    id = 0;
    FileSystem& files = Files::GetFileSystem();
    const int fd = files.Open(path.c_str(), FileSystem::Access::Read);
    if (fd < 0)
        return Files::GetLastError() == kFileErrorFileNotFound ? UserIdFile::Missing : UserIdFile::Unreadable;
    char text[32];
    const int64_t got = files.Read(fd, text, sizeof(text));
    // Taken before Close, which may set an error of its own; the read's error is put back below
    // for Failure to describe.
    const uint32_t error = Files::GetLastError();
    files.Close(fd);
    if (got < 0) {
        Files::SetLastError(error);
        return UserIdFile::Unreadable;
    }
    // A full buffer may mean that more text follows, so it is refused rather than cut to a wrong
    // id.
    if (got == 0 || static_cast<size_t>(got) >= sizeof(text))
        return UserIdFile::Damaged;
    int64_t at = 0;
    for (; at < got && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        // Tests before multiplying, so id * 10 + digit cannot wrap round to another user's id.
        if (id > (UINT64_MAX - digit) / 10)
            return UserIdFile::Damaged;
        id = id * 10 + digit;
    }
    // No leading digit, or the id 0. "42" and a line end give 42, and "42x" is refused by the loop
    // below.
    if (at == 0 || id == 0)
        return UserIdFile::Damaged;
    for (; at < got; ++at) {
        if (text[at] != '\n' && text[at] != '\r' && text[at] != ' ' && text[at] != '\t')
            return UserIdFile::Damaged;
    }
    return UserIdFile::Read;
}

// Describes the file layer's last error, so it must be called before any other file operation
// replaces that error.
std::string Failure(const std::string& path, const char* what)
{
    const uint32_t error = Files::GetLastError();
    return path + " " + what + " (" + Files::DescribeError(error) + ", error " + std::to_string(error) + ")";
}

// Appends text to a bounded buffer; false when it does not fit. Signal-safe.
bool Append(char* buffer, size_t capacity, size_t& length, const char* text)
{
    // The >= keeps a byte for the terminator: with capacity 8 and length 5, adding 3 characters
    // fails. On failure the buffer and length stay as they were.
    const size_t add = std::strlen(text);
    if (length + add >= capacity)
        return false;
    std::memcpy(buffer + length, text, add);
    length += add;
    buffer[length] = '\0';
    return true;
}

// Digits come out lowest first and are then turned round: 305 yields 5, 0, 3. The do loop makes 0
// print as "0", and 24 bytes hold the 20 digits of the largest value and the terminator.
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

// At most this many lines of a file are read.
constexpr size_t kMaxLines = 1 << 17;

// The lines of a file that are at most kMaxLineLength bytes and hold no control byte but tabs
// (a trailing '\r' is dropped). An absent file has none; one that cannot be read has none and
// is named on standard error.
bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    lines.clear();
    FileSystem& files = Files::GetFileSystem();
    const int fd = files.Open(path.c_str(), FileSystem::Access::Read);
    if (fd < 0) {
        const uint32_t error = Files::GetLastError();
        // Absence counts as success, because StoreStats and UploadLeaderboardScore take false to
        // mean that there may be contents which must not be written over.
        if (error == kFileErrorFileNotFound || error == kFileErrorPathNotFound)
            return true;
        std::fprintf(stderr, "voidrunners: the store file %s cannot be read (error %u); it counts as empty\n",
                     path.c_str(), error);
        return false;
    }
    std::string line;
    bool skip = false;
    char chunk[4096];
    for (;;) {
        const int64_t got = files.Read(fd, chunk, sizeof(chunk));
        if (got < 0) {
            const uint32_t error = Files::GetLastError();
            files.Close(fd);
            // Lines gathered before the failure are dropped too, so a caller does not take part of
            // a file for the whole.
            lines.clear();
            std::fprintf(stderr, "voidrunners: the store file %s cannot be read (error %u); it counts as empty\n",
                         path.c_str(), error);
            return false;
        }
        // The end of the file ends its last line.
        const int64_t count = got == 0 ? 1 : got;
        for (int64_t i = 0; i < count; ++i) {
            // At the end of the file one made-up '\n' goes through the loop, which stores a last
            // line that has no line end of its own.
            const char c = got == 0 ? '\n' : chunk[i];
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                // Empty lines and those past kMaxLines are dropped without a word, and the result
                // is still true.
                if (!skip && !line.empty() && lines.size() < kMaxLines)
                    lines.push_back(line);
                line.clear();
                skip = false;
                continue;
            }
            if (skip)
                continue;
            const auto byte = static_cast<unsigned char>(c);
            // One bad byte or one byte too many discards the whole line, not just its tail, since
            // a cut line could pass for a valid shorter name or number. A '\r' counts towards the
            // limit until the line end removes it.
            if ((byte < 0x20 && c != '\t' && c != '\r') || byte == 0x7F ||
                line.size() >= LocalStorePlatform::kMaxLineLength) {
                skip = true;
                line.clear();
                continue;
            }
            line.push_back(c);
        }
        if (got == 0)
            break;
    }
    files.Close(fd);
    return true;
}

// Accepts digits only: no sign, no spaces, not empty. On failure value may hold a partial number,
// so callers must look at the result first.
bool ParseUnsigned(std::string_view text, uint64_t& value)
{
    if (text.empty() || text.size() > 20)
        return false;
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // The largest value, 18446744073709551615, passes; with a last digit of 6 the limit
        // becomes 1844674407370955160, one below the digits read so far, and the text is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// Reads an optional '-' and digits into 32 bits; value is left alone on failure.
bool ParseScore(std::string_view text, int32_t& value)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    uint64_t magnitude = 0;
    // Ten digits are enough for the magnitude of any 32-bit score. A second '-' is refused by
    // ParseUnsigned.
    if (text.size() > 10 || !ParseUnsigned(text, magnitude))
        return false;
    // Worked out in 64 bits because the range is lopsided: "-2147483648" fits, "2147483648" does
    // not.
    const int64_t signedValue = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

// Names that become file names or lines: letters, digits, '_' and '-', at most 64.
bool IsPlainName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    size_t length = 0;
    for (; name[length] != '\0'; ++length) {
        const char c = name[length];
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        // Index 64 is the 65th character. With '/' and '.' excluded as well, a name cannot point
        // outside the folder it is appended to.
        if (!plain || length >= 64)
            return false;
    }
    return true;
}

// Replaces the file whole, then flushes its folder so that the rename itself survives a crash.
bool WriteText(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    const Files::Bytes bytes = {text.data(), text.size()};
    if (!Files::ReplaceFile(path.c_str(), temporary.c_str(), &bytes, 1))
        return false;
    const size_t slash = path.rfind('/');
    // The new text is already in place here, so a false from the folder flush does not mean that
    // the old file is still there.
    return slash == std::string::npos || Files::GetFileSystem().SyncFolder(path.substr(0, slash).c_str());
}

// The store's lock file, held (flock) for the scope; every write is made under it.
class StoreLock {
public:
    // Waits until no one else holds the lock. flock belongs to the opened file, not to the
    // process, so a second StoreLock made while the same thread holds one would wait forever. A
    // failure throws nothing; callers must ask IsHeld before writing.
    explicit StoreLock(const std::string& root)
    {
        const std::string path = root + "/store.lock";
        do {
            // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and with
            // it the lock. A signal may interrupt either call, hence the retries.
            m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return;
        int locked;
        do {
            locked = flock(m_fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~StoreLock()
    {
        if (m_fd >= 0) {
            // Unlocking explicitly frees the lock even if a forked child still has a copy of the
            // descriptor.
            flock(m_fd, LOCK_UN);
            close(m_fd);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

// Touches no file; Init does that. Trailing slashes go because paths are built as root + "/...":
// "/data/store//" becomes "/data/store", while "/" alone is kept.
LocalStorePlatform::LocalStorePlatform(std::string rootFolder, uint32_t appId)
    : m_root(std::move(rootFolder)), m_appId(appId)
{
    while (m_root.size() > 1 && m_root.back() == '/')
        m_root.pop_back();
}

LocalStorePlatform::~LocalStorePlatform()
{
    ClearRunningClient(this);
}

// Makes the root, settles the user id, makes the folders and only then marks the client as
// running. On failure it can be called again; GetUserId and the folder then still give what they
// gave before, as they are set last.
bool LocalStorePlatform::Init()
{
    // Comes before the check for a running client, so a requested failure is reported even then,
    // once.
    if (m_failNextInit) {
        m_failNextInit = false;
        m_initFailure = "the store could not start";
        return false;
    }
    if (m_running)
        return true;
    m_initFailure.clear();
    // Without a root, whoever gave none has said why.
    if (m_root.empty())
        return false;
    // Every folder goes through the file layer, so that its faults can be injected.
    const auto make = [this](const std::string& path) {
        if (Files::MakeFolders(path))
            return true;
        m_initFailure = Failure(path, "cannot be made or searched");
        return false;
    };
    if (!make(m_root))
        return false;
    const std::string idPath = m_root + "/user-id";
    uint64_t id = 0;
    switch (ReadUserId(idPath, id)) {
    case UserIdFile::Read:
        break;
    case UserIdFile::Missing:
        // The default id is used without being written, so the file stays missing until someone
        // else creates it.
        id = kDefaultUserId;
        break;
    case UserIdFile::Damaged:
        m_initFailure = idPath + " is damaged (not a user id)";
        return false;
    case UserIdFile::Unreadable:
        m_initFailure = Failure(idPath, "cannot be read");
        return false;
    }
    const std::string folder = m_root + "/users/" + std::to_string(id);
    if (!make(folder) || !make(m_root + "/leaderboards"))
        return false;
    m_userId = id;
    m_userFolder = folder + "/";
    // Copied into a fixed array so that WriteMiniDump needs no std::string. A folder that does not
    // fit leaves it empty, which makes WriteMiniDump refuse.
    m_dumpFolder[0] = '\0';
    if (m_userFolder.size() < sizeof(m_dumpFolder))
        std::memcpy(m_dumpFolder, m_userFolder.c_str(), m_userFolder.size() + 1);
    m_running = true;
    SetRunningClient(this);
    return true;
}

// The pump: runs the queued functions, then lets StoreCallbacks deliver, and last frees the
// downloads that were delivered. Nothing reaches the game's callbacks from here unless this is
// called regularly.
void LocalStorePlatform::RunCallbacks()
{
    if (!m_running)
        return;
    // Rows downloaded before this pass were given to their results during it.
    const LeaderboardEntries delivered = m_nextDownload;
    // Results queued by a callback wait for the next pump.
    std::vector<std::function<void()>> ready;
    // Swapped out first, because a function that queues another one would otherwise change the
    // vector while it is being walked.
    ready.swap(m_pending);
    for (auto& result : ready)
        result();
    StoreCallbacks::Dispatch();
    // If m_nextDownload was 5 at the start, downloads 3 and 4 go now, and a download 5 requested
    // by a callback stays for the next pass. Freeing them before Dispatch would leave the
    // callbacks without their rows.
    std::erase_if(m_downloads, [&](const auto& download) { return download.first < delivered; });
}

// Drops results not yet delivered and everything cached, so leaderboard handles end here and
// numbering starts again at 1. m_nextDownload goes on counting, so an old download number does not
// match new rows. The dump folder is kept, and dumps can still be written.
void LocalStorePlatform::Shutdown()
{
    m_running = false;
    m_pending.clear();
    StoreCallbacks::Clear();
    m_downloads.clear();
    m_boards.clear();
    m_personas.clear();
    {
        std::lock_guard<std::mutex> hold(m_statsLock);
        m_statsLoaded = false;
    }
    ClearRunningClient(this);
}

void LocalStorePlatform::SetWarningMessageHook(WarningMessageHook hook)
{
    m_warningHook = hook;
}

// Positions outside 0 to 3 are ignored and the earlier one stays.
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
    return m_running && m_loggedOn;
}

uint64_t LocalStorePlatform::GetUserId() const
{
    return m_userId;
}

// The function runs in the next RunCallbacks, on the thread that calls it. Empty functions are
// dropped, since calling one would throw.
void LocalStorePlatform::QueueCallResult(std::function<void()> result)
{
    if (m_running && result)
        m_pending.push_back(std::move(result));
}

// Requests add up: two calls make the next two uses of that call fail.
void LocalStorePlatform::FailNext(Call call)
{
    std::lock_guard<std::mutex> hold(m_statsLock);
    ++m_failures[call];
}

// Makes FindLeaderboard answer "not found" for the name. The board's file is untouched, and a
// handle given out earlier keeps working.
void LocalStorePlatform::SetBoardMissing(const std::string& name, bool missing)
{
    if (missing)
        m_missingBoards.insert(name);
    else
        m_missingBoards.erase(name);
}

// Uses up one requested failure, if there is one. It locks m_statsLock, which is not recursive, so
// callers must not hold that lock.
bool LocalStorePlatform::TakeFailure(Call call)
{
    std::lock_guard<std::mutex> hold(m_statsLock);
    auto found = m_failures.find(call);
    if (found == m_failures.end() || found->second == 0)
        return false;
    --found->second;
    return true;
}

// The buffer needs room for the terminator: a folder of 10 characters takes 11 bytes. On failure a
// usable buffer holds an empty string, not a cut path.
bool LocalStorePlatform::GetUserDataFolder(char* buffer, int bufferSize)
{
    if (buffer == nullptr || bufferSize <= 0)
        return false;
    buffer[0] = '\0';
    if (!m_running || m_userFolder.size() >= static_cast<size_t>(bufferSize))
        return false;
    std::memcpy(buffer, m_userFolder.c_str(), m_userFolder.size() + 1);
    return true;
}

bool LocalStorePlatform::BLoggedOn()
{
    return IsLoggedOn();
}

// The folder must end in '/'. An unreadable file gives an empty set just like an absent one, so
// whoever means to write the set back has to check ReadLines first.
std::set<std::string> LocalStorePlatform::ReadAchieved(const std::string& folder) const
{
    std::set<std::string> achieved;
    std::vector<std::string> lines;
    ReadLines(folder + "achievements", lines);
    for (const std::string& line : lines) {
        if (IsPlainName(line.c_str()))
            achieved.insert(line);
    }
    return achieved;
}

// Each line is name, title and description with exactly two tabs between them; other lines are
// skipped, and a repeated name takes its last line. The caller holds m_statsLock.
void LocalStorePlatform::ReadDisplayTable()
{
    m_display.clear();
    std::vector<std::string> lines;
    ReadLines(m_root + "/achievements.txt", lines);
    for (const std::string& line : lines) {
        const size_t first = line.find('\t');
        // A missing first tab is carried over into second, so the one test below covers both.
        const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos || line.find('\t', second + 1) != std::string::npos)
            continue;
        const std::string name = line.substr(0, first);
        if (IsPlainName(name.c_str()))
            m_display[name] = {line.substr(first + 1, second - first - 1), line.substr(second + 1)};
    }
}

// True means that a StatsReceived is on its way, not that it reports success. A successful read
// replaces the state in memory, so achievements set but not stored are forgotten.
bool LocalStorePlatform::RequestCurrentStats()
{
    if (!IsLoggedOn())
        return false;
    StatsReceived received = {m_appId, StoreResultOk, m_userId};
    // Asked before the lock is taken, because TakeFailure takes the same one.
    if (TakeFailure(Call::RequestCurrentStats)) {
        received.m_result = StoreResultFail;
    } else {
        std::lock_guard<std::mutex> hold(m_statsLock);
        ReadDisplayTable();
        m_achieved = ReadAchieved(m_userFolder);
        m_unstored.clear();
        m_statsLoaded = true;
    }
    StoreCallbacks::Post(received);
    return true;
}

// False means that there is no answer (stats not loaded, bad name, null target); whether the
// achievement is held comes through the pointer.
bool LocalStorePlatform::GetAchievement(const char* name, bool* achieved)
{
    std::lock_guard<std::mutex> hold(m_statsLock);
    if (!m_statsLoaded || achieved == nullptr || !IsPlainName(name))
        return false;
    *achieved = m_achieved.count(name) != 0;
    return true;
}

// Changes memory only; StoreStats writes it. Only a name not held before enters m_unstored, so
// setting one again causes no second announcement.
bool LocalStorePlatform::SetAchievement(const char* name)
{
    std::lock_guard<std::mutex> hold(m_statsLock);
    if (!IsLoggedOn() || !m_statsLoaded || !IsPlainName(name))
        return false;
    if (m_achieved.insert(name).second)
        m_unstored.insert(name);
    return true;
}

// Merges the achievements in memory with the file and writes the result. A failed write still
// returns true and is told by the StatsStored result. m_statsLock is held throughout, so other
// stats calls wait, even while this one waits for the store lock.
bool LocalStorePlatform::StoreStats()
{
    if (!IsLoggedOn())
        return false;
    const bool fail = TakeFailure(Call::StoreStats);
    std::lock_guard<std::mutex> hold(m_statsLock);
    if (!m_statsLoaded)
        return false;
    StatsStored stored = {m_appId, StoreResultFail};
    if (!fail) {
        StoreLock lock(m_root);
        // What another process stored for this user meanwhile is kept.
        std::vector<std::string> lines;
        // ReadLines is called for its result alone: ReadAchieved hides a read error, and writing
        // after one would wipe what the file holds.
        if (lock.IsHeld() && ReadLines(m_userFolder + "achievements", lines)) {
            std::set<std::string> all = ReadAchieved(m_userFolder);
            // With A and B in the file and B and C in memory, A, B and C are written and also
            // become the state in memory.
            all.insert(m_achieved.begin(), m_achieved.end());
            std::string text;
            for (const std::string& name : all)
                text += name + "\n";
            if (WriteText(m_userFolder + "achievements", text)) {
                stored.m_result = StoreResultOk;
                m_achieved = std::move(all);
            }
        }
    }
    // After a failure m_unstored is left as it is, so the next successful store announces those
    // names.
    if (stored.m_result == StoreResultOk) {
        for (const std::string& name : m_unstored) {
            AchievementStored achievement = {m_appId, {}};
            std::memcpy(achievement.m_achievementName, name.c_str(), name.size() + 1);
            StoreCallbacks::Post(achievement);
        }
        m_unstored.clear();
    }
    StoreCallbacks::Post(stored);
    return true;
}

// The pointer leads into m_display and ends when RequestCurrentStats rebuilds the table, so
// callers should copy the text. An unknown key gives an empty string.
const char* LocalStorePlatform::GetAchievementDisplayAttribute(const char* name, const char* key)
{
    std::lock_guard<std::mutex> hold(m_statsLock);
    if (!m_statsLoaded || !IsPlainName(name) || key == nullptr)
        return "";
    // An achievement the table does not describe shows its API name.
    const auto entry = m_display.try_emplace(name, Display{name, ""}).first;
    if (std::strcmp(key, "name") == 0)
        return entry->second.m_name.c_str();
    if (std::strcmp(key, "desc") == 0)
        return entry->second.m_description.c_str();
    return "";
}

int LocalStorePlatform::GetAchievementIcon(const char*)
{
    // The local store keeps no images.
    return 0;
}

std::string LocalStorePlatform::BoardPath(const std::string& name) const
{
    return m_root + "/leaderboards/" + name;
}

// Returns the board in rank order, a row's rank being its index plus 1. Lower scores are better,
// and equal scores go by user id so that the order is the same on each read.
std::vector<LocalStorePlatform::Row> LocalStorePlatform::ReadBoard(const std::string& name) const
{
    std::vector<Row> rows;
    std::vector<std::string> lines;
    ReadLines(BoardPath(name), lines);
    std::set<uint64_t> seen;
    for (const std::string& line : lines) {
        const size_t space = line.find(' ');
        Row row = {};
        // The user is marked as seen last, so a malformed row does not block a good one after it.
        // From "7 120", "9 95", "7 80" the third is dropped as a repeat, leaving 9 first and 7
        // second.
        if (space == std::string::npos || !ParseUnsigned(std::string_view(line).substr(0, space), row.m_userId) ||
            row.m_userId == 0 || !ParseScore(std::string_view(line).substr(space + 1), row.m_score) ||
            !seen.insert(row.m_userId).second)
            continue;
        rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return a.m_score != b.m_score ? a.m_score < b.m_score : a.m_userId < b.m_userId;
    });
    return rows;
}

// The caller holds the StoreLock. Lines that ReadBoard skipped are not in rows and so vanish from
// the file.
bool LocalStorePlatform::WriteBoard(const std::string& name, const std::vector<Row>& rows) const
{
    std::string text;
    for (const Row& row : rows)
        text += std::to_string(row.m_userId) + " " + std::to_string(row.m_score) + "\n";
    return WriteText(BoardPath(name), text);
}

std::vector<uint64_t> LocalStorePlatform::ReadFriends() const
{
    std::vector<uint64_t> friends;
    std::vector<std::string> lines;
    ReadLines(m_userFolder + "friends", lines);
    for (const std::string& line : lines) {
        uint64_t id = 0;
        if (ParseUnsigned(line, id) && id != 0)
            friends.push_back(id);
    }
    return friends;
}

// A handle is the index plus 1, which leaves 0 for "no board". Boards are only appended while the
// client runs, so handles hold until Shutdown.
const LocalStorePlatform::Board* LocalStorePlatform::FindBoard(LeaderboardHandle handle) const
{
    if (handle == 0 || handle > m_boards.size())
        return nullptr;
    return &m_boards[handle - 1];
}

// The same name gives the same handle again. A board without a file is found too, with no entries;
// its file appears with the first score.
StoreCall LocalStorePlatform::FindLeaderboard(const char* name)
{
    if (!m_running)
        return kNoStoreCall;
    const StoreCall call = StoreCallbacks::NewCall();
    // While logged off, the requested failure is not used up, because TakeFailure is then not
    // reached.
    const bool failed = !IsLoggedOn() || TakeFailure(Call::FindLeaderboard);
    LeaderboardFound found = {0, 0};
    // IsPlainName has to come first: it also refuses null, which the lookup by name could not
    // take.
    if (!failed && IsPlainName(name) && m_missingBoards.count(name) == 0) {
        auto board = std::find_if(m_boards.begin(), m_boards.end(), [&](const Board& b) { return b.m_name == name; });
        if (board == m_boards.end())
            board = m_boards.insert(m_boards.end(), Board{name, 0});
        board->m_entryCount = static_cast<int>(ReadBoard(name).size());
        found = {static_cast<LeaderboardHandle>(board - m_boards.begin()) + 1, 1};
    }
    StoreCallbacks::PostResult(call, found, failed);
    return call;
}

// Reads the board, changes the user's own row and writes it back, all under one lock so that
// another process's score is not lost. A failed lock, read or write leaves m_success at 0 in the
// posted result.
StoreCall LocalStorePlatform::UploadLeaderboardScore(LeaderboardHandle leaderboard, LeaderboardUploadMethod method,
                                                     int32_t score, const int32_t*, int)
{
    if (!m_running)
        return kNoStoreCall;
    const StoreCall call = StoreCallbacks::NewCall();
    const bool failed = !IsLoggedOn() || TakeFailure(Call::UploadLeaderboardScore);
    LeaderboardUploaded uploaded = {0, leaderboard, score, 0, 0, 0};
    const Board* known = FindBoard(leaderboard);
    if (!failed && known != nullptr) {
        Board& board = m_boards[leaderboard - 1];
        StoreLock lock(m_root);
        std::vector<std::string> lines;
        // A board that cannot be read is not written over.
        if (lock.IsHeld() && ReadLines(BoardPath(board.m_name), lines)) {
            std::vector<Row> rows = ReadBoard(board.m_name);
            auto own = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.m_userId == m_userId; });
            if (own != rows.end())
                uploaded.m_globalRankPrevious = static_cast<int32_t>(own - rows.begin()) + 1;
            // A first score is stored whatever the method. With 120 on the board, KeepBest takes
            // 95 but not 130, while ForceUpdate takes both.
            bool change = own == rows.end() || method == LeaderboardUploadForceUpdate;
            if (own != rows.end() && method == LeaderboardUploadKeepBest)
                change = score < own->m_score;
            if (change) {
                if (own == rows.end())
                    rows.push_back({m_userId, score});
                else
                    own->m_score = score;
                std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                    return a.m_score != b.m_score ? a.m_score < b.m_score : a.m_userId < b.m_userId;
                });
            }
            // Keeping the old score is a success too and writes nothing; the result then carries
            // the old score, not the one offered.
            if (!change || WriteBoard(board.m_name, rows)) {
                uploaded.m_success = 1;
                uploaded.m_scoreChanged = change ? 1 : 0;
                // Looked up again because adding and sorting move the rows. If 9 has 95 and 7 has
                // 120, then 7 uploading 90 goes from rank 2 to rank 1.
                const auto mine =
                    std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.m_userId == m_userId; });
                uploaded.m_score = mine->m_score;
                uploaded.m_globalRankNew = static_cast<int32_t>(mine - rows.begin()) + 1;
                board.m_entryCount = static_cast<int>(rows.size());
            }
        }
    }
    StoreCallbacks::PostResult(call, uploaded, failed);
    return call;
}

// Copies the chosen rows into m_downloads under a new number, which the result carries. The rows
// keep their rank on the whole board, whichever request picked them.
StoreCall LocalStorePlatform::DownloadLeaderboardEntries(LeaderboardHandle leaderboard, LeaderboardRequest request,
                                                         int rangeStart, int rangeEnd)
{
    if (!m_running)
        return kNoStoreCall;
    const StoreCall call = StoreCallbacks::NewCall();
    const bool failed = !IsLoggedOn() || TakeFailure(Call::DownloadLeaderboardEntries);
    LeaderboardDownloaded downloaded = {leaderboard, 0, 0};
    const Board* known = FindBoard(leaderboard);
    if (!failed && known != nullptr) {
        Board& board = m_boards[leaderboard - 1];
        const std::vector<Row> rows = ReadBoard(board.m_name);
        board.m_entryCount = static_cast<int>(rows.size());
        const int64_t count = static_cast<int64_t>(rows.size());
        std::vector<LeaderboardEntry_t> entries;
        // Caps each kind of request at kMaxDownloadRows; further rows are left out silently.
        auto take = [&](int64_t index) {
            if (entries.size() < static_cast<size_t>(kMaxDownloadRows))
                entries.push_back({rows[index].m_userId, static_cast<int32_t>(index + 1), rows[index].m_score, 0, 0});
        };
        if (request == LeaderboardRequestGlobal) {
            // Ranks rangeStart..rangeEnd, 1-based.
            const int64_t first = std::max<int64_t>(rangeStart, 1) - 1;
            // On a board of 3 rows, ranks 1 to 10 become indexes 0 to 2. An empty or reversed
            // range skips the loop.
            const int64_t last = std::min<int64_t>(rangeEnd, count) - 1;
            for (int64_t i = first; i <= last; ++i)
                take(i);
        } else if (request == LeaderboardRequestGlobalAroundUser) {
            const auto own =
                std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.m_userId == m_userId; });
            if (own != rows.end()) {
                const int64_t at = own - rows.begin();
                // The range is relative to the user's row: at index 4, -2 to 2 gives indexes 2 to
                // 6, cut at the ends of the board. The 64-bit sum cannot overflow.
                const int64_t first = std::max<int64_t>(at + rangeStart, 0);
                const int64_t last = std::min<int64_t>(at + rangeEnd, count - 1);
                for (int64_t i = first; i <= last; ++i)
                    take(i);
            }
        } else if (request == LeaderboardRequestFriends) {
            // The user is added to the friends, and the range arguments play no part here.
            std::vector<uint64_t> people = ReadFriends();
            people.push_back(m_userId);
            for (int64_t i = 0; i < count; ++i) {
                if (std::find(people.begin(), people.end(), rows[i].m_userId) != people.end())
                    take(i);
            }
        }
        downloaded.m_entries = m_nextDownload++;
        downloaded.m_entryCount = static_cast<int32_t>(entries.size());
        m_downloads[downloaded.m_entries] = std::move(entries);
        // The rows' names are read again.
        m_personas.clear();
    }
    StoreCallbacks::PostResult(call, downloaded, failed);
    return call;
}

// The rows are there until the end of the RunCallbacks pass that delivers their result, so they
// should be copied out inside the callback.
bool LocalStorePlatform::GetDownloadedLeaderboardEntry(LeaderboardEntries entries, int index, LeaderboardEntry_t* entry,
                                                       int32_t*, int)
{
    const auto found = m_downloads.find(entries);
    if (entry == nullptr || found == m_downloads.end() || index < 0 ||
        static_cast<size_t>(index) >= found->second.size())
        return false;
    *entry = found->second[static_cast<size_t>(index)];
    return true;
}

// The count from the last find, upload or download of this board; the file is not read again.
int LocalStorePlatform::GetLeaderboardEntryCount(LeaderboardHandle leaderboard)
{
    const Board* board = FindBoard(leaderboard);
    return board != nullptr ? board->m_entryCount : 0;
}

// Reads the first line of the user's persona file once and caches it, even when empty. The pointer
// ends with the next download, which clears the cache, or with Shutdown.
const char* LocalStorePlatform::GetFriendPersonaName(uint64_t userId)
{
    if (!m_running || userId == 0)
        return "";
    auto cached = m_personas.find(userId);
    if (cached == m_personas.end()) {
        std::vector<std::string> lines;
        ReadLines(m_root + "/users/" + std::to_string(userId) + "/persona", lines);
        // The user is never nameless; another user without a name is unknown.
        std::string name = lines.empty() ? std::string() : lines.front();
        if (name.empty() && userId == m_userId)
            name = kDefaultPersona;
        cached = m_personas.emplace(userId, std::move(name)).first;
    }
    return cached->second.c_str();
}

// Leaves the request as one line, dialog and user id, in the user's overlay file; a later request
// replaces it. Nothing is reported if the lock or the write fails.
void LocalStorePlatform::ActivateGameOverlayToUser(const char* dialog, uint64_t userId)
{
    if (!m_running || !IsPlainName(dialog))
        return;
    StoreLock lock(m_root);
    if (lock.IsHeld())
        WriteText(m_userFolder + "overlay", std::string(dialog) + " " + std::to_string(userId) + "\n");
}

void LocalStorePlatform::ActivateGameOverlay(const char* dialog)
{
    ActivateGameOverlayToUser(dialog, m_userId);
}

// Kept in a fixed array, ready for WriteMiniDump; longer text is cut and null clears it.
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

// Writes the codes and the stored comment to a text file in the user's folder, with no std::string
// or other heap use of its own.
bool LocalStorePlatform::WriteMiniDump(uint32_t exceptionCode, void*, uint32_t buildId)
{
    if (m_dumpFolder[0] == '\0')
        return false;
    // Written beside its final name, flushed, then renamed, so no half file is left.
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    char path[sizeof(m_lastDumpPath)];
    size_t length = 0;
    // Gives a name like crash-1000-321.txt from the seconds and the process id. A second dump by
    // the same process in the same second replaces the first.
    const bool named = Append(path, sizeof(path), length, m_dumpFolder) &&
        Append(path, sizeof(path), length, "crash-") &&
        AppendNumber(path, sizeof(path), length, static_cast<uint64_t>(now.tv_sec)) &&
        Append(path, sizeof(path), length, "-") &&
        AppendNumber(path, sizeof(path), length, static_cast<uint64_t>(getpid()));
    // Eight bytes more than path, which covers the ".tmp" added to a path of full length.
    char temporary[sizeof(path) + 8];
    size_t temporaryLength = 0;
    if (!named || !Append(path, sizeof(path), length, ".txt") ||
        !Append(temporary, sizeof(temporary), temporaryLength, path) ||
        !Append(temporary, sizeof(temporary), temporaryLength, ".tmp"))
        return false;

    // The results below can go unchecked: the fixed text and two numbers of up to 10 digits come
    // to 49 bytes at most.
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
    // Recorded only once the file has its final name; the + 1 takes the terminator along. The
    // flush after it can still make the call return false with the dump in place.
    std::memcpy(m_lastDumpPath, path, length + 1);
    return Files::GetFileSystem().SyncFolder(m_dumpFolder);
}

} // namespace platform
