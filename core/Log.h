#pragma once

// Writes one line to standard error: "voidrunners: " and the formatted text. Line breaks in
// the text become spaces, so a report is always one line; a text too long is cut. No lock is
// taken, so the crash filter may call it.
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
