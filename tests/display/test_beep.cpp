// MessageBeep sounds the display's bell, and says when nothing could sound.
#include <gtest/gtest.h>

#include <memory>

#include "display/headless.h"
#include "driver.h"
#include "win32/platform.h"

namespace {

// A display with nothing that can sound, such as a desktop without a bell.
class SilentDisplay : public display::HeadlessBackend {
public:
    bool beep() override { return false; }
};

}  // namespace

TEST(MessageBeep, EveryKindSoundsTheDisplaysBellOnce)
{
    qtest::Driver d;
    const UINT kinds[] = {MB_OK, MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION, MB_ICONASTERISK, 0xFFFFFFFF};
    int expected = 0;
    for (UINT kind : kinds) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(MessageBeep(kind), TRUE);
        EXPECT_EQ(d.display().counters().beeps, ++expected);
    }
}

TEST(MessageBeep, FailsWhereNothingCanSound)
{
    win32::set_backend(std::make_unique<SilentDisplay>());
    EXPECT_EQ(MessageBeep(MB_OK), FALSE);
    win32::set_backend(nullptr);
}
