// The system calls that replace a file's contents through a temporary file
// and a rename (platform/replace_file.h), as a table: the POSIX platform
// fills it with the system's own, and a test with calls that fail where it
// says, to see that the old file is left whole whatever fails.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace net {

struct ReplaceCalls {
    int (*make_temporary)(char* name_template);  // as mkstemp
    ssize_t (*write)(int file, const void* bytes, size_t size);
    int (*set_mode)(int file, mode_t mode);
    int (*set_owner)(int file, uid_t owner, gid_t group);
    int (*sync)(int file);
    int (*close)(int file);
    int (*rename)(const char* from, const char* onto);
    int (*remove)(const char* path);
    int (*open_directory)(const char* path);  // read-only, for the sync of its entries
};

}  // namespace net
