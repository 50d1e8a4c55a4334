// Habits of framework code that mean nothing special on this platform: diagnostics that compile
// away in release builds, and run-time class declarations (no class information is kept).
#pragma once

#include <cassert>

#ifndef ASSERT
#define ASSERT(f) assert(f)
#endif
#ifndef VERIFY
#define VERIFY(f) ((void)(f))
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(p) ((void)0)
#endif
#ifndef TRACE
#define TRACE(...) ((void)0)
#endif
#ifndef DEBUG_NEW
#define DEBUG_NEW new
#endif

#define DECLARE_DYNAMIC(className)
#define IMPLEMENT_DYNAMIC(className, baseClassName)
#define DECLARE_DYNCREATE(className)
#define IMPLEMENT_DYNCREATE(className, baseClassName)
