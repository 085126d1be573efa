# Crash reports, pending reports with the Lua Crash table, profiling options.
set(TOVEK_CRASH_SOURCES
  crash.cpp
  crash_pending.cpp
  profiling.cpp
)
