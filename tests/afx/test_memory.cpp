// Allocation failure in framework programs raises CMemoryException.
#include <gtest/gtest.h>

#include <afx/afxtesting.h>
#include <afxwin.h>

#include <cstdint>
#include <memory>
#include <new>

namespace {

// Keeps an allocation observable, so that the compiler cannot drop a new/delete pair.
void* volatile g_sink;

// Makes chosen allocations fail through the afx::testing hooks and checks what the forms of
// operator new do then: the throwing ones raise a CException pointer, the nothrow ones return
// null. A failure that is armed but not used up would strike some later, unrelated allocation, so
// the hooks are switched off before results are checked wherever one could be left over.
// Exceptions caught here belong to the test, which calls Delete on them.
template <class T>
void use(T* p)
{
    g_sink = p;
}

// Runs allocate() with the next allocation failing; returns what was caught.
template <class F>
CException* failure_of(F allocate)
{
    afx::testing::fail_next_allocations(1);
    try {
        allocate();
    } catch (CException* e) {
        afx::testing::fail_next_allocations(0);
        return e;
    }
    // Reached when allocate() threw nothing; the unused failure is cancelled and null tells the
    // caller so.
    afx::testing::fail_next_allocations(0);
    return nullptr;
}

}  // namespace

TEST(Memory, EveryThrowingFormRaisesCMemoryException)
{
    // An alignment of 64 is above what plain operator new promises, so this type goes through the
    // align_val_t overload.
    struct alignas(64) Aligned {
        char bytes[64];
    };
    // clang-format off
    CException* caught[] = {
        failure_of([] { int* p = new int(1); use(p); delete p; }),
        failure_of([] { char* p = new char[16]; use(p); delete[] p; }),
        failure_of([] { Aligned* p = new Aligned; use(p); delete p; }),
        failure_of([] { CString* p = new CString("x"); use(p); delete p; }),
        failure_of([] { auto p = std::make_unique<long[]>(8); use(p.get()); }),
    };
    // clang-format on
    for (CException* e : caught) {
        ASSERT_NE(e, nullptr);
        EXPECT_NE(dynamic_cast<CMemoryException*>(e), nullptr);
        e->Delete();  // the static instance survives Delete
    }
    EXPECT_EQ(caught[0], caught[1]) << "one preallocated exception object";
}

TEST(Memory, AlignedRequestTooLargeToRoundUpRaisesCMemoryException)
{
    // Rounding up to a multiple of 64 by adding 63 would wrap the first two sizes to 62 and 54,
    // and so to a request for 0 bytes. SIZE_MAX - 63 is already a multiple and must fail for its
    // sheer size.
    for (std::size_t size : {SIZE_MAX, SIZE_MAX - 8, SIZE_MAX - 63}) {
        CException* caught = nullptr;
        void* p = nullptr;
        try {
            p = ::operator new (size, std::align_val_t{64});
        } catch (CException* e) {
            caught = e;
        }
        ::operator delete (p, std::align_val_t{64});
        ASSERT_NE(caught, nullptr) << size;
        EXPECT_NE(dynamic_cast<CMemoryException*>(caught), nullptr);
        caught->Delete();
    }
}

TEST(Memory, NothrowFormsReturnNull)
{
    // One failure for each of the two requests below; neither initializes anything, since a
    // nothrow new that gets null skips the initializer.
    afx::testing::fail_next_allocations(2);
    int* one = new (std::nothrow) int(3);
    use(one);
    char* many = new (std::nothrow) char[8];
    use(many);
    afx::testing::fail_next_allocations(0);
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(many, nullptr);
}

TEST(Memory, AllocationWorksAgainAfterTheInjectedFailures)
{
    CException* e = failure_of([] {
        int* p = new int;
        use(p);
        delete p;
    });
    ASSERT_NE(e, nullptr);
    e->Delete();
    auto p = std::make_unique<int>(7);
    use(p.get());
    EXPECT_EQ(*p, 7);
}

TEST(Memory, AFailureAfterSparedAllocationsHitsOnlyTheOneAfterThem)
{
    // Two requests are spared, the third fails and the fourth succeeds. The results are gathered
    // first and checked later, so that no other allocation shifts the count.
    afx::testing::fail_allocation_after(2);
    void* got[4] = {};
    for (void*& p : got)
        p = ::operator new(8, std::nothrow);
    for (void* p : got)
        ::operator delete(p);
    EXPECT_NE(got[0], nullptr);
    EXPECT_NE(got[1], nullptr);
    EXPECT_EQ(got[2], nullptr);
    EXPECT_NE(got[3], nullptr) << "one failure, then allocation works again";

    // Zero spared allocations arms the very next one, which the following call must cancel.
    afx::testing::fail_allocation_after(0);
    afx::testing::fail_next_allocations(0);
    void* after_off = ::operator new(8, std::nothrow);
    EXPECT_NE(after_off, nullptr) << "fail_next_allocations(0) disarms it too";
    ::operator delete(after_off);
}
