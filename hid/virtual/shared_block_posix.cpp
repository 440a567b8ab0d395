/*
 * Creates or opens a POSIX shared-memory object and maps it read-write, so processes using the
 * same name see the same bytes. The exclusive create settles which opener is the creator; it sizes
 * the object, and the others wait for that size before mapping. Closing only unmaps; the name
 * lasts until it is unlinked.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "shared_block.h"

namespace tolvane::vhid {

namespace {
std::string objectName(const std::string& name) {
    // A shared-memory name is one path component after the leading slash.
    std::string n = "/" + name;
    // Starts past the leading slash, so "a/b" becomes "/a_b".
    for (std::size_t i = 1; i < n.size(); ++i)
        if (n[i] == '/') n[i] = '_';
    return n;
}

// Reads errno, so call it before close or shm_unlink can change it.
std::string failure(const char* operation) { return std::string(operation) + ": " + std::strerror(errno); }
}  // namespace

bool openSharedBlock(const std::string& name, std::size_t size, SharedBlock& block, std::string& error,
                     bool existingOnly) {
    const std::string path = objectName(name);
    bool created = !existingOnly;
    int fd = existingOnly ? -1 : shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (existingOnly || (fd < 0 && errno == EEXIST)) {
        created = false;
        fd = shm_open(path.c_str(), O_RDWR, 0600);
    }
    if (fd < 0 && existingOnly && errno == ENOENT) {
        error.clear();
        return false;
    }
    if (fd < 0) {
        error = failure("shm_open");
        return false;
    }
    if (created) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            error = failure("ftruncate");
            close(fd);
            // An unsized object left under this name would make later openers wait and then fail.
            shm_unlink(path.c_str());
            return false;
        }
    } else {
        // The creator sizes the object right after making it; give a racing creator a moment.
        struct stat st {};
        // Up to 200 sleeps of 5 ms, about a second; touching a mapping of a still empty object
        // would raise SIGBUS.
        for (int tries = 0;; ++tries) {
            if (fstat(fd, &st) != 0) {
                error = failure("fstat");
                close(fd);
                return false;
            }
            if (static_cast<std::size_t>(st.st_size) == size) break;
            if (tries >= 200) {
                error = "shared block " + path + ": size " + std::to_string(st.st_size) + ", want " +
                        std::to_string(size) + " (left by another version? remove /dev/shm" + path + ")";
                close(fd);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    void* address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);  // the mapping keeps the object alive
    if (address == MAP_FAILED) {
        error = failure("mmap");
        return false;
    }
    // Filled in only on success; a failed open leaves block untouched.
    block.address = address;
    block.size = size;
    block.created = created;
    block.handle = nullptr;
    return true;
}

void closeSharedBlock(SharedBlock& block) {
    if (block.address) munmap(block.address, block.size);
    // The cleared address makes a second close do nothing.
    block = SharedBlock{};
}

void removeSharedBlock(const std::string& name) { shm_unlink(objectName(name).c_str()); }

}  // namespace tolvane::vhid
