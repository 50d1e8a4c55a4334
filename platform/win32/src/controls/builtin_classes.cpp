#include "builtin_classes.h"

namespace win32 {

void register_builtin_classes()
{
}

}  // namespace win32
