// Whole-file reads and writes shared by every library that keeps files.
//
// A read takes regular files only and checks the size before it reads, so a
// folder, a device such as /dev/zero or a FIFO is refused at once instead of
// filling memory or waiting for a writer. A write goes to a new file beside
// the target, is flushed to disk and only then renamed over the target, so a
// full disk or a file-size limit never leaves a cut-off file in place of a
// good one.
#pragma once

#include <cstddef>
#include <string>

namespace velotra {

// Reads the whole file at path into *out. Refused, with the reason in *error
// (which names the file): a path that cannot be opened, anything but a
// regular file, a file larger than maxBytes (also one that grows past it
// while it is read) and a failed read. *out is left empty on failure.
bool readRegularFile(const std::string& path, std::size_t maxBytes, std::string* out, std::string* error);

// Replaces the file at path with the given bytes. A symbolic link is
// followed and the file it names replaced; an existing file keeps its
// permissions. An existing path that is not a regular file is refused. On
// failure the old file is unchanged, no temporary file is left and *error
// tells why.
bool replaceFile(const std::string& path, const char* data, std::size_t size, std::string* error);

}  // namespace velotra
