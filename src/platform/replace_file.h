// A file's contents replaced whole, as network-check --fix --in-place does:
// the new bytes go to a temporary file in the same directory, which takes
// the old file's mode and owner, is flushed to the disk and then renamed
// over the old one, so the file is at every moment either all old or all
// new.  A symbolic link is followed: its target is rewritten and the link
// stays as it is.
#pragma once

#include <string>
#include <string_view>

#include "base/replace_calls.h"

namespace net {

struct Replaced {
    bool done = false;
    std::string error;  // when not done: what failed, in the system's words
};

// The system's own calls.
const ReplaceCalls& system_replace_calls();

// `bytes` as the new contents of the regular file `path` (or of the file a
// symbolic link `path` leads to).  With a non-empty `backup`, `old_bytes`
// are first written the same way to `backup`, with the same mode and owner.
Replaced replace_file(const std::string& path, std::string_view bytes, const std::string& backup,
                      std::string_view old_bytes,
                      const ReplaceCalls& calls = system_replace_calls());

}  // namespace net
