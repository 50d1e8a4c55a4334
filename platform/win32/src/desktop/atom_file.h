// The desktop's atom table: registered message numbers shared by every process of the desktop,
// and the desktop-wide process numbers that make window handles unique.
//
// One file in the desktop directory, only ever appended to, each change made under an
// exclusive advisory lock (flock). A process keeps what it has read and reads only what others
// appended since, so a name it knows costs no system call. A file that does not parse is
// reported once on stderr and every registration then fails with 0; nothing in it is trusted.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "desktop/directory.h"
#include "message/atoms.h"

namespace win32::desktop {

class SharedAtomTable final : public AtomTable {
public:
    static constexpr const char* kFileName = "atoms";
    static constexpr size_t kCapacity = kLast - kFirst + 1;
    static constexpr std::uint32_t kLastProcess = 0xFFFFFF;
    // How much of the file is read at a time.
    static constexpr size_t kReadPiece = 8192;

    // `report`: write the reason on stderr the first time the table turns out unusable.
    explicit SharedAtomTable(const Directory& directory, bool report = true);
    ~SharedAtomTable() override;
    SharedAtomTable(const SharedAtomTable&) = delete;
    SharedAtomTable& operator=(const SharedAtomTable&) = delete;

    UINT find_or_add(std::string_view name) override;
    // A number for a new process of the desktop, never handed out before in this table's life,
    // and never one whose socket is in the directory. 0 when the table cannot be used.
    std::uint32_t claim_process_number();

    // Why the table cannot be used; empty while it can.
    std::string error() const;

private:
    bool lock();
    void unlock();
    // Reads what was appended since the last call; false (with error_ set) when it does not parse.
    bool catch_up();
    // Takes in the whole records of `bytes` (which start at byte `offset` of the file) from `at`
    // on, leaving `at` after the last one. A record cut off at the end is left for the next
    // piece, or is damage when `last`.
    bool parse(std::string_view bytes, std::uint64_t offset, bool last, size_t& at);
    bool append(char kind, std::string_view name);
    void fail(const std::string& reason);

    mutable std::mutex mutex_;
    int directory_fd_;  // the directory's own, which outlives the table
    int fd_ = -1;
    std::string path_;
    std::string error_;
    bool report_;
    std::unordered_map<std::string, UINT> numbers_;  // by lower-case name
    std::uint32_t processes_ = 0;
    std::uint64_t parsed_ = 0;  // bytes of the file read so far
};

}  // namespace win32::desktop
