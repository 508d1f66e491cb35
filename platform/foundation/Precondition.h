#pragma once

// ORVO_PRECONDITION(condition, what): a caller's misuse of a public function (a null it may not pass, an index or
// a size out of range, a call on the wrong thread where that is checkable) is reported where it happens instead of
// being clamped or ignored without a word. `what` names the rule the caller broke, as a string literal.
//
// Checked unless NDEBUG is defined: the project's own builds, tests included, keep it on (as they keep assert); a
// build with NDEBUG compiles it out unless ORVO_PRECONDITIONS is defined too. A check that holds costs one branch:
// it allocates, locks, logs and calls nothing, so it may stand in render and capture code. Only a broken check calls
// out, and the default answer to that is to abort.

namespace fnd {

struct PreconditionFailure {
    const char* condition; // as written
    const char* what;      // the rule the caller broke
    const char* file;
    int line;
};

// Called with each broken precondition, on the thread that broke it. A handler that returns lets the function go on
// with its documented fallback (the clamp or refusal it applied before the check existed); it must not throw.
using PreconditionHandler = void (*)(const PreconditionFailure&);

// Installs `handler` (nullptr: the default, which writes one line to standard error and aborts) and returns the one
// it replaces. For tests that show a check fires without ending the program.
PreconditionHandler setPreconditionHandler(PreconditionHandler handler) noexcept;

[[gnu::cold, gnu::noinline]] void preconditionFailed(const char* condition, const char* what, const char* file,
                                                     int line) noexcept;

#if defined(NDEBUG) && !defined(ORVO_PRECONDITIONS)
inline constexpr bool kPreconditionsChecked = false;
#else
inline constexpr bool kPreconditionsChecked = true;
#endif

} // namespace fnd

#if defined(NDEBUG) && !defined(ORVO_PRECONDITIONS)
#define ORVO_PRECONDITION(condition, what) static_cast<void>(sizeof(static_cast<bool>(condition)))
#else
#define ORVO_PRECONDITION(condition, what)                                                                             \
    (static_cast<bool>(condition) ? static_cast<void>(0)                                                             \
                                  : ::fnd::preconditionFailed(#condition, what, __FILE__, __LINE__))
#endif
