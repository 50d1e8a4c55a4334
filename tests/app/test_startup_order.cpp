// The two names are registered while the globals are initialised and before the application
// object exists, whatever order the linker gives the units: this executable links the
// application's unit first and the messages' own unit last.
#include "dialog_harness.h"
#include "QuorvelMessages.h"
#include "message/atoms.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct Registration {
    std::string name;
    UINT number;
    bool app_existed;
};

std::vector<Registration>& registrations()
{
    static std::vector<Registration> seen;
    return seen;
}

class RecordingTable final : public win32::AtomTable {
public:
    UINT find_or_add(std::string_view name) override
    {
        UINT number = real_->find_or_add(name);
        registrations().push_back({std::string(name), number, AfxGetApp() != nullptr});
        return number;
    }

private:
    std::unique_ptr<win32::AtomTable> real_ = win32::make_process_atom_table();
};

struct InstallRecordingTable {
    InstallRecordingTable() { win32::set_message_atoms(std::make_unique<RecordingTable>()); }
};
__attribute__((init_priority(101))) InstallRecordingTable install_first;

// Taken while this unit's globals are initialised, ahead of the messages' own unit.
const UINT seen_by_an_earlier_unit[] = {UWM_ON_CLICK_SHOW_BUTTON, UWM_CALL_MSG_WITH_PARAMETERS};

TEST(Registration, BothNamesAreRegisteredOnceBeforeTheApplicationObjectExists)
{
    const auto& r = registrations();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "UWM_ON_CLICK_SHOW_BUTTON");
    EXPECT_EQ(r[1].name, "UWM_CALL_MSG_WITH_PARAMETERS");
    EXPECT_FALSE(r[0].app_existed);
    EXPECT_FALSE(r[1].app_existed);
    EXPECT_EQ(AfxGetApp(), &theApp);

    EXPECT_EQ(UWM_ON_CLICK_SHOW_BUTTON, r[0].number);
    EXPECT_EQ(UWM_CALL_MSG_WITH_PARAMETERS, r[1].number);
    for (UINT n : {UWM_ON_CLICK_SHOW_BUTTON, UWM_CALL_MSG_WITH_PARAMETERS}) {
        EXPECT_GE(n, 0xC000u);
        EXPECT_LE(n, 0xFFFFu);
    }
    EXPECT_NE(UWM_ON_CLICK_SHOW_BUTTON, UWM_CALL_MSG_WITH_PARAMETERS);
    EXPECT_EQ(seen_by_an_earlier_unit[0], UWM_ON_CLICK_SHOW_BUTTON) << "known to every unit that includes the header";
    EXPECT_EQ(seen_by_an_earlier_unit[1], UWM_CALL_MSG_WITH_PARAMETERS);
}

}  // namespace
