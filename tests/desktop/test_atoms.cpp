#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "desktop/atom_file.h"
#include "desktop_fixture.h"

using win32::desktop::SharedAtomTable;

namespace {

// Runs `work` in a child process, which writes its numbers into a pipe; returns them.
template <class Work>
pid_t spawn(int* read_end, Work work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::vector<UINT> numbers = work();
        const char* data = reinterpret_cast<const char*>(numbers.data());
        size_t left = numbers.size() * sizeof(UINT);
        while (left > 0) {
            ssize_t n = ::write(fds[1], data, left);
            if (n <= 0)
                ::_exit(1);
            data += n, left -= static_cast<size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    *read_end = fds[0];
    return pid;
}

std::vector<UINT> collect(pid_t pid, int fd)
{
    std::vector<UINT> numbers;
    UINT chunk[256];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        numbers.insert(numbers.end(), chunk, chunk + n / sizeof(UINT));
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return numbers;
}

void write_file(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string record(char kind, const std::string& body)
{
    return std::string(1, kind) + static_cast<char>(body.size()) + body;
}

const std::string kMagic = "QVATOMS1";

std::string processes(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += record('P', "");
    return bytes;
}

// A name of `length` bytes that no other of these names equals.
std::string long_name(int index, size_t length)
{
    std::string name = "n" + std::to_string(index) + "-";
    name.resize(std::max(length, name.size()), 'x');
    return name;
}

}  // namespace

TEST(SharedAtoms, NumbersStartAtC000InOrderOfFirstRegistration)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    SharedAtomTable table(*dir);
    EXPECT_EQ(table.find_or_add("UWM_ON_CLICK_SHOW_BUTTON"), 0xC000u);
    EXPECT_EQ(table.find_or_add("UWM_CALL_MSG_WITH_PARAMETERS"), 0xC001u);
    EXPECT_EQ(table.find_or_add("uwm_on_click_show_button"), 0xC000u);
    EXPECT_EQ(table.find_or_add(std::string(255, 'x')), 0xC002u);
    EXPECT_EQ(table.find_or_add(""), 0u);
    EXPECT_EQ(table.find_or_add(std::string(256, 'x')), 0u);
    EXPECT_EQ(table.find_or_add(std::string("a\0b", 3)), 0u);
    EXPECT_EQ(table.find_or_add("\xc3\x89t\xc3\xa9"), 0xC003u) << "bytes beyond ASCII are kept as they are";
    EXPECT_EQ(table.find_or_add("\xc3\xa9t\xc3\xa9"), 0xC004u) << "only ASCII letters fold";
    EXPECT_TRUE(table.error().empty());
}

TEST(SharedAtoms, TwoProcessesInAnyCaseGetTheSameNumbers)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    int fd = -1;
    pid_t child = spawn(&fd, [&] {
        SharedAtomTable table(*dir);
        return std::vector<UINT>{table.find_or_add("Uwm_Call_Msg_With_Parameters"),
                                 table.find_or_add("UWM_ON_CLICK_SHOW_BUTTON")};
    });
    std::vector<UINT> theirs = collect(child, fd);
    SharedAtomTable mine(*dir);
    std::vector<UINT> ours{mine.find_or_add("UWM_CALL_MSG_WITH_PARAMETERS"), mine.find_or_add("uwm_on_click_show_button")};
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours, (std::vector<UINT>{0xC000, 0xC001}));
}

TEST(SharedAtoms, ThirtyTwoProcessesRacingAgreeOnEveryNumber)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    constexpr int kProcesses = 32, kNames = 500;
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back("RACE_NAME_" + std::to_string(i));
    std::vector<std::pair<pid_t, int>> children;
    for (int p = 0; p < kProcesses; ++p) {
        int fd = -1;
        pid_t pid = spawn(&fd, [&, p] {
            // Each process goes through the names in its own order and case, and reports
            // them in the common order.
            std::vector<int> order(kNames);
            for (int i = 0; i < kNames; ++i)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(p));
            SharedAtomTable table(*dir);
            std::vector<UINT> numbers(kNames);
            for (int i : order) {
                std::string name = names[i];
                if (p % 2)
                    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
                numbers[i] = table.find_or_add(name);
            }
            return numbers;
        });
        ASSERT_GT(pid, 0);
        children.emplace_back(pid, fd);
    }
    std::vector<std::vector<UINT>> results;
    for (auto [pid, fd] : children)
        results.push_back(collect(pid, fd));
    for (int p = 0; p < kProcesses; ++p)
        ASSERT_EQ(results[p], results[0]) << "process " << p;
    std::set<UINT> distinct(results[0].begin(), results[0].end());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kNames));
    EXPECT_EQ(*distinct.begin(), 0xC000u);
    EXPECT_EQ(*distinct.rbegin(), 0xC000u + kNames - 1);
    SharedAtomTable late(*dir);
    for (int i = 0; i < kNames; ++i)
        EXPECT_EQ(late.find_or_add(names[i]), results[0][i]);
}

TEST(SharedAtoms, FullTableGivesZeroAndKeepsWhatItHas)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    SharedAtomTable table(*dir);
    for (size_t i = 0; i < SharedAtomTable::kCapacity; ++i)
        ASSERT_EQ(table.find_or_add("n" + std::to_string(i)), 0xC000u + i);
    EXPECT_EQ(table.find_or_add("one too many"), 0u);
    EXPECT_EQ(table.find_or_add("n16383"), 0xFFFFu);
    SharedAtomTable other(*dir);
    EXPECT_EQ(other.find_or_add("another"), 0u);
    EXPECT_EQ(other.find_or_add("N0"), 0xC000u);
    EXPECT_TRUE(other.error().empty()) << "a full table is not a damaged one";
}

TEST(SharedAtoms, ProcessNumbersAreNeverHandedOutTwice)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    SharedAtomTable a(*dir);
    SharedAtomTable b(*dir);
    EXPECT_EQ(a.claim_process_number(), 1u);
    EXPECT_EQ(b.find_or_add("between"), 0xC000u);
    EXPECT_EQ(b.claim_process_number(), 2u);
    EXPECT_EQ(a.claim_process_number(), 3u);
    EXPECT_EQ(a.find_or_add("BETWEEN"), 0xC000u);
}

// A table that has seen many starts: the names among its process records keep their numbers,
// and the next process number follows every one that was claimed.
TEST(SharedAtoms, ManyProcessRecordsAmongNamesAreAllCounted)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    std::string bytes = kMagic;
    for (int i = 0; i < 1000; ++i)
        bytes += record('P', "");
    bytes += record('N', "one");
    for (int i = 0; i < 3; ++i)
        bytes += record('P', "");
    bytes += record('N', "two") + record('P', "");
    write_file(dir->entry_path(SharedAtomTable::kFileName), bytes);
    SharedAtomTable table(*dir);
    EXPECT_EQ(table.find_or_add("TWO"), 0xC001u);
    EXPECT_EQ(table.find_or_add("one"), 0xC000u);
    EXPECT_EQ(table.claim_process_number(), 1005u);
    EXPECT_EQ(table.find_or_add("three"), 0xC002u);
    EXPECT_EQ(table.error(), "");
}

// The file is read a piece at a time: a record is found whole wherever a piece ends in it.
TEST(SharedAtoms, RecordCutByTheEndOfAPieceIsReadWhole)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    const std::string path = dir->entry_path(SharedAtomTable::kFileName);
    const std::string target = long_name(0, 200);
    // The target record starts at every offset from before the end of the first piece to just
    // after it; the name before it sets the parity, process records the rest.
    const size_t piece = SharedAtomTable::kReadPiece;
    for (size_t start = piece - target.size() - 3; start <= piece + 1; ++start) {
        const size_t first = (start - kMagic.size() - 2) % 2 == 1 ? 1 : 2;
        const int count = static_cast<int>((start - kMagic.size() - 2 - first) / 2);
        const std::string bytes = kMagic + record('N', std::string(first, 'a')) + processes(count) +
                                  record('N', target) + processes(3);
        ASSERT_EQ(bytes.find(record('N', target)), start);
        write_file(path, bytes);
        SharedAtomTable table(*dir);
        EXPECT_EQ(table.find_or_add(target), 0xC001u) << "at byte " << start;
        EXPECT_EQ(table.claim_process_number(), static_cast<std::uint32_t>(count + 4)) << "at byte " << start;
        EXPECT_EQ(table.find_or_add("new"), 0xC002u) << "at byte " << start;
        EXPECT_EQ(table.error(), "");
    }
}

// Many pieces: names of every length among runs of process records.
TEST(SharedAtoms, TableOfManyPiecesIsReadWhole)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    std::string bytes = kMagic;
    int count = 0;
    std::vector<std::string> names;
    for (int i = 0; bytes.size() < 10 * SharedAtomTable::kReadPiece; ++i) {
        names.push_back(long_name(i, static_cast<size_t>(i % 255 + 1)));
        bytes += record('N', names.back());
        const int run = (i * 7) % 200;
        bytes += processes(run);
        count += run;
    }
    write_file(dir->entry_path(SharedAtomTable::kFileName), bytes);
    SharedAtomTable table(*dir);
    EXPECT_EQ(table.claim_process_number(), static_cast<std::uint32_t>(count + 1));
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(table.find_or_add(names[i]), 0xC000u + i) << names[i];
    EXPECT_EQ(table.error(), "");
}

TEST(SharedAtoms, DamagedFileIsReportedAndGivesZero)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"foreign magic", "NOTATOMS" + record('N', "x"), "does not start as an atom table does"},
        {"short magic", "QVAT", "does not start as an atom table does"},
        {"cut-off record", kMagic + record('N', "abc").substr(0, 3), "record at byte 8 is cut off"},
        {"lone kind byte", kMagic + record('N', "a") + "N", "record at byte 11 is cut off"},
        {"unknown kind", kMagic + record('Z', "abc"), "record at byte 8 is of no known kind"},
        {"process with bytes", kMagic + record('P', "x"), "of no known kind"},
        {"process with bytes after processes", kMagic + record('P', "") + record('P', "") + record('P', "x"),
         "record at byte 12 is of no known kind"},
        {"lone kind byte after processes", kMagic + record('P', "") + "P", "record at byte 10 is cut off"},
        {"empty name", kMagic + record('N', ""), "name at byte 8 is malformed"},
        {"name with NUL", kMagic + record('N', std::string("a\0b", 3)), "name at byte 8 is malformed"},
        {"name twice", kMagic + record('N', "Ab") + record('N', "aB"), "name at byte 12 is there twice"},
        // Past the first piece that is read.
        {"unknown kind far on", kMagic + processes(5000) + record('Z', "abc"), "record at byte 10008 is of no known kind"},
        {"cut off far on", kMagic + processes(5000) + record('N', "abcde").substr(0, 4),
         "record at byte 10008 is cut off"},
        {"name twice far on", kMagic + record('N', "x") + processes(5000) + record('N', "X"),
         "name at byte 10011 is there twice"},
    };
    for (const Case& c : cases) {
        qtest::ScratchDesktop scratch;
        auto dir = scratch.open();
        ASSERT_TRUE(dir);
        write_file(dir->entry_path(SharedAtomTable::kFileName), c.bytes);
        SharedAtomTable table(*dir);
        testing::internal::CaptureStderr();
        EXPECT_EQ(table.find_or_add("x"), 0u) << c.what;
        EXPECT_EQ(table.find_or_add("y"), 0u) << c.what;
        EXPECT_EQ(table.claim_process_number(), 0u) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(table.error().find(c.reason), std::string::npos) << c.what << ": " << table.error();
        EXPECT_NE(table.error().find(dir->entry_path("atoms")), std::string::npos);
        EXPECT_EQ(err, table.error() + "\n") << "reported once, on one line";
    }
}

TEST(SharedAtoms, DamageAppendedByAnotherProcessIsNoticed)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    SharedAtomTable table(*dir);
    EXPECT_EQ(table.find_or_add("first"), 0xC000u);
    int fd = ::open(dir->entry_path("atoms").c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(::write(fd, "\x07", 1), 1);
    ::close(fd);
    testing::internal::CaptureStderr();
    EXPECT_EQ(table.find_or_add("second"), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(table.error().find("is cut off"), std::string::npos) << table.error();
}

TEST(SharedAtoms, TableThatIsNoFileIsRefused)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    ASSERT_EQ(::symlink("/etc/passwd", dir->entry_path("atoms").c_str()), 0);
    testing::internal::CaptureStderr();
    SharedAtomTable table(*dir);
    EXPECT_EQ(table.find_or_add("x"), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(table.error().find("cannot open it"), std::string::npos) << table.error();
}

TEST(SharedAtoms, FileLargerThanAnyTableIsDamagedAndNotRead)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    const std::string path = dir->entry_path(SharedAtomTable::kFileName);
    write_file(path, kMagic);
    ASSERT_EQ(::truncate(path.c_str(), 1ll << 40), 0);  // sparse: a terabyte that takes no room
    SharedAtomTable table(*dir, false);
    EXPECT_EQ(table.find_or_add("x"), 0u);
    EXPECT_NE(table.error().find("larger than any atom table can be"), std::string::npos) << table.error();
}

TEST(SharedAtoms, TableMadeAnewSkipsNumbersWhoseSocketsRemain)
{
    qtest::ScratchDesktop scratch;
    auto dir = scratch.open();
    ASSERT_TRUE(dir);
    // Sockets of processes of a table whose file was removed since.
    for (const char* name : {"peer-1", "peer-2.new", "peer-4"})
        write_file(dir->entry_path(name), "");
    SharedAtomTable table(*dir);
    EXPECT_EQ(table.claim_process_number(), 3u);
    EXPECT_EQ(table.claim_process_number(), 5u);
}
