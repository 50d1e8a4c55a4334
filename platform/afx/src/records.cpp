// The recorder that tests read through afx::testing::message_boxes() and help_requests(). This
// file is linked only into programs that call them; there it installs itself before main().
#include "afx/afxtesting.h"

namespace {

class Recorder final : public afx::testing::Observer {
public:
    void on_message_box(const afx::testing::MessageBoxRecord& box) override { boxes.push_back(box); }
    void on_help_request(const afx::testing::HelpRequest& request) override { requests.push_back(request); }

    std::vector<afx::testing::MessageBoxRecord> boxes;
    std::vector<afx::testing::HelpRequest> requests;
};

Recorder& recorder()
{
    static Recorder* r = [] {
        auto* made = new Recorder;  // never destroyed, like the state that points at it
        afx::testing::set_observer(made);
        return made;
    }();
    return *r;
}

[[maybe_unused]] Recorder& installed_at_start = recorder();

}  // namespace

const std::vector<afx::testing::HelpRequest>& afx::testing::help_requests()
{
    return recorder().requests;
}

const std::vector<afx::testing::MessageBoxRecord>& afx::testing::message_boxes()
{
    return recorder().boxes;
}

void afx::testing::clear_records()
{
    recorder().boxes.clear();
    recorder().requests.clear();
}
