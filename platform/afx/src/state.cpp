#include "state.h"

namespace afx_detail {

State& state()
{
    static State* s = new State;  // never destroyed: the application object outlives statics
    return *s;
}

}  // namespace afx_detail
