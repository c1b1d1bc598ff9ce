#include "core/Log.h"

#include "core/StringUtil.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr char Prefix[] = "voidrunners: ";
constexpr size_t LineCapacity = 1024;
} // namespace

void LogError(const char* format, ...)
{
    char line[LineCapacity];
    std::memcpy(line, Prefix, sizeof(Prefix) - 1);
    char* text = line + sizeof(Prefix) - 1;
    // Room for the text and the line break.
    const size_t room = sizeof(line) - (sizeof(Prefix) - 1) - 1;
    va_list args;
    va_start(args, format);
    if (format != nullptr)
        FormatStringV(text, room, format, args);
    else
        text[0] = '\0';
    va_end(args);
    size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r'))
        --length;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\n' || text[i] == '\r')
            text[i] = ' ';
    text[length] = '\n';
    // One write, so lines from several threads do not mix; no stdio lock is taken, as the
    // crash filter reports through here.
    const size_t total = static_cast<size_t>(text + length + 1 - line);
    for (size_t done = 0; done < total;) {
        const ssize_t written = write(STDERR_FILENO, line + done, total - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        done += static_cast<size_t>(written);
    }
}
