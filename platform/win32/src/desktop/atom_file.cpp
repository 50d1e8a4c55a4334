#include "desktop/atom_file.h"

#include "desktop/handle.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32::desktop {
namespace {

// The file: this magic, then records of { kind, length, length bytes }. A name record ('N')
// holds a name of 1-255 bytes, numbered in the order of the records; a process record ('P')
// has no bytes and claims the next process number.
constexpr char kMagic[8] = {'Q', 'V', 'A', 'T', 'O', 'M', 'S', '1'};
constexpr char kName = 'N';
constexpr char kProcess = 'P';

std::string folded(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

bool write_all_at(int fd, const char* data, size_t size, off_t at)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

}  // namespace

SharedAtomTable::SharedAtomTable(const Directory& directory, bool report)
    : directory_fd_(directory.fd()), path_(directory.entry_path(kFileName)), report_(report)
{
    fd_ = ::openat(directory.fd(), kFileName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        fail(std::string("cannot open it: ") + std::strerror(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        fail("it is not a file of this user");
        return;
    }
}

SharedAtomTable::~SharedAtomTable()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string SharedAtomTable::error() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return error_;
}

void SharedAtomTable::fail(const std::string& reason)
{
    if (!error_.empty())
        return;
    error_ = "quorvel: atom table " + path_ + " cannot be used: " + reason;
    if (report_)
        std::fprintf(stderr, "%s\n", error_.c_str());
}

bool SharedAtomTable::lock()
{
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            fail(std::string("cannot lock it: ") + std::strerror(errno));
            return false;
        }
    }
    return true;
}

void SharedAtomTable::unlock()
{
    ::flock(fd_, LOCK_UN);
}

bool SharedAtomTable::catch_up()
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        fail(std::string("cannot read its status: ") + std::strerror(errno));
        return false;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size == 0 && parsed_ == 0) {
        if (!write_all_at(fd_, kMagic, sizeof kMagic, 0)) {
            fail(std::string("cannot write it: ") + std::strerror(errno));
            ::ftruncate(fd_, 0);
            return false;
        }
        parsed_ = sizeof kMagic;
        return true;
    }
    if (size < parsed_) {
        fail("it became shorter than what was read before");
        return false;
    }
    if (size == parsed_)
        return true;
    // The largest table that can be whole: every number named with the longest name, and every
    // process number claimed. Anything larger is damaged, and is not read.
    constexpr std::uint64_t kLargest = sizeof kMagic + kCapacity * (2 + kMaxName) + 2ull * kLastProcess;
    if (size > kLargest) {
        fail("it is larger than any atom table can be (" + std::to_string(size) + " bytes)");
        return false;
    }
    // The tail is read a piece at a time into a buffer on the stack, whatever its length: a table
    // that has seen many starts is mostly process records, and reading it whole would take as
    // much fresh memory at every start. A record cut by the end of a piece is moved to the front
    // and completed by the next one.
    char buffer[kReadPiece];
    std::uint64_t read_to = parsed_;  // the file's bytes up to here are in memory or parsed
    size_t held = 0;                  // bytes at the front of the buffer not parsed yet
    std::uint64_t held_at = parsed_;  // their offset in the file
    while (read_to < size) {
        const size_t want = static_cast<size_t>(std::min<std::uint64_t>(sizeof buffer - held, size - read_to));
        ssize_t n = ::pread(fd_, buffer + held, want, static_cast<off_t>(read_to));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? std::string("cannot read it: ") + std::strerror(errno) : "it ends early");
            return false;
        }
        read_to += static_cast<std::uint64_t>(n);
        held += static_cast<size_t>(n);
        size_t used = 0;
        if (held_at == 0) {
            if (held < sizeof kMagic && read_to < size)
                continue;
            if (held < sizeof kMagic || std::memcmp(buffer, kMagic, sizeof kMagic) != 0) {
                fail("it does not start as an atom table does");
                return false;
            }
            used = sizeof kMagic;
        }
        if (!parse(std::string_view(buffer, held), held_at, read_to == size, used))
            return false;
        std::memmove(buffer, buffer + used, held - used);
        held -= used;
        held_at += used;
    }
    parsed_ = size;
    return true;
}

bool SharedAtomTable::parse(std::string_view bytes, std::uint64_t offset, bool last, size_t& at)
{
    // A table that has seen many starts is mostly process records, two bytes each, one per
    // start: a run of them is counted without the checks that a name needs, a block at a time.
    static constexpr auto kProcesses = [] {
        std::array<char, 256> block{};
        for (size_t i = 0; i < block.size(); i += 2)
            block[i] = kProcess;
        return block;
    }();
    const char* const data = bytes.data();
    while (at < bytes.size()) {
        size_t run = at;
        while (bytes.size() - run >= kProcesses.size() &&
               std::memcmp(data + run, kProcesses.data(), kProcesses.size()) == 0)
            run += kProcesses.size();
        while (bytes.size() - run >= 8 && std::memcmp(data + run, kProcesses.data(), 8) == 0)
            run += 8;
        while (bytes.size() - run >= 2 && data[run] == kProcess && data[run + 1] == 0)
            run += 2;
        if (run != at) {
            const std::uint64_t count = (run - at) / 2;
            if (count > kLastProcess - processes_) {
                fail("it holds more processes than there are numbers");
                return false;
            }
            processes_ += static_cast<std::uint32_t>(count);
            at = run;
            continue;
        }
        const std::uint64_t where = offset + at;
        if (bytes.size() - at < 2 || bytes.size() - at - 2 < static_cast<unsigned char>(data[at + 1])) {
            if (!last)
                return true;  // the rest of the record is in the next piece
            fail("the record at byte " + std::to_string(where) + " is cut off");
            return false;
        }
        const char kind = data[at];
        const size_t length = static_cast<unsigned char>(data[at + 1]);
        std::string_view body(data + at + 2, length);
        if (kind == kName) {
            if (length == 0 || body.find('\0') != std::string_view::npos) {
                fail("the name at byte " + std::to_string(where) + " is malformed");
                return false;
            }
            if (numbers_.size() >= kCapacity) {
                fail("it holds more names than there are numbers");
                return false;
            }
            const UINT number = static_cast<UINT>(kFirst + numbers_.size());
            if (!numbers_.emplace(folded(body), number).second) {
                fail("the name at byte " + std::to_string(where) + " is there twice");
                return false;
            }
        } else if (kind == kProcess && length == 0) {
            if (processes_ >= kLastProcess) {
                fail("it holds more processes than there are numbers");
                return false;
            }
            ++processes_;
        } else {
            fail("the record at byte " + std::to_string(where) + " is of no known kind");
            return false;
        }
        at += 2 + length;
    }
    return true;
}

bool SharedAtomTable::append(char kind, std::string_view name)
{
    std::string record;
    record += kind;
    record += static_cast<char>(name.size());
    record.append(name);
    if (!write_all_at(fd_, record.data(), record.size(), static_cast<off_t>(parsed_))) {
        // A record written in part would damage the table for everyone; take it back.
        const int error = errno;
        ::ftruncate(fd_, static_cast<off_t>(parsed_));
        fail(std::string("cannot write it: ") + std::strerror(error));
        return false;
    }
    return true;
}

UINT SharedAtomTable::find_or_add(std::string_view name)
{
    if (name.empty() || name.size() > kMaxName || name.find('\0') != std::string_view::npos)
        return 0;
    std::string key = folded(name);
    std::lock_guard<std::mutex> guard(mutex_);
    if (!error_.empty())
        return 0;
    // Numbers never change, so a name already read needs no lock.
    if (auto it = numbers_.find(key); it != numbers_.end())
        return it->second;
    if (!lock())
        return 0;
    UINT number = 0;
    if (catch_up()) {
        if (auto it = numbers_.find(key); it != numbers_.end()) {
            number = it->second;
        } else if (numbers_.size() < kCapacity && append(kName, name)) {
            number = static_cast<UINT>(kFirst + numbers_.size());
            numbers_.emplace(std::move(key), number);
            parsed_ += 2 + name.size();
        }
    }
    unlock();
    return number;
}

std::uint32_t SharedAtomTable::claim_process_number()
{
    std::lock_guard<std::mutex> guard(mutex_);
    if (!error_.empty() || !lock())
        return 0;
    std::uint32_t number = 0;
    // A table made anew beside sockets of an earlier one (its file was removed) must not hand
    // out a number whose socket is still there: that process's handles would reach this one.
    for (int tries = 0; tries < 4096 && number == 0; ++tries) {
        if (!catch_up() || processes_ >= kLastProcess || !append(kProcess, {}))
            break;
        ++processes_;
        parsed_ += 2;
        struct stat st {};
        if (::fstatat(directory_fd_, socket_name(processes_).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 &&
            ::fstatat(directory_fd_, (socket_name(processes_) + ".new").c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            number = processes_;
    }
    unlock();
    return number;
}

}  // namespace win32::desktop
