#pragma once
// Loading a buffer from a file and saving it back.

#include <cstddef>
#include <string>
#include <string_view>

#include "text_editor/buffer/buffer.h"

// The largest file the editor opens as text.
inline constexpr size_t TEXT_FILE_MAX_BYTES = size_t(64) << 20;

// Reads the whole of a regular file of at most TEXT_FILE_MAX_BYTES into
// `out`; false, with errno set, when it cannot be read, is not a regular
// file (EISDIR for a folder, EINVAL for a device or pipe) or is larger
// (EFBIG).
bool read_whole_file(const std::string& path, std::string* out);

// Writes `data` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`, so that the old file stays whole when anything
// fails. When `path` is a symbolic link, the file it points to is replaced
// (the temporary file goes beside that file) and the link stays as it is.
// False (with the old file untouched) on any failure.
bool atomic_write_file(const std::string& path, std::string_view data);

bool buffer_load_file(Buffer* b, const std::string& path);
bool buffer_save_file(Buffer* b, const std::string& path);
