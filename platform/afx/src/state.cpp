#include "state.h"

namespace afx_detail {

State* g_state = nullptr;

State& create_state()
{
    g_state = new State;  // never destroyed: the application object outlives statics
    return *g_state;
}

}  // namespace afx_detail
