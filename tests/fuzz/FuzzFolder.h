#pragma once

#include <cstddef>
#include <cstdint>

// The files of a fuzz target: a folder of its own under TMPDIR (or /tmp), the file layer's
// root while the process runs, removed at exit.
namespace fuzz {

// Writes the input as the file of that name under the root (its folder made on the way);
// false when it cannot be written.
bool WriteInput(const char* name, const uint8_t* data, size_t size);

} // namespace fuzz
