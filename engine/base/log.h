#pragma once
// Levelled logger. Every line goes to every registered sink; the default sink
// prints to standard error. Lines carry their source in brackets at the start
// of the text ("[SceneLoader] ..."). Safe to call from any thread.

#include <cstdarg>
#include <cstdint>
#include <string_view>

enum class LogLevel : uint8_t { Debug, Info, Warning, Error, Fatal };

// Name of a level as printed: "Debug", "Info", "Warning", "Error", "Fatal".
const char* LogLevel_Name(LogLevel level);

void Log_Write(LogLevel level, std::string_view text);
void Log_Printf(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log_VPrintf(LogLevel level, const char* format, va_list args);

#define Log_Debug(...) Log_Printf(LogLevel::Debug, __VA_ARGS__)
#define Log_Info(...) Log_Printf(LogLevel::Info, __VA_ARGS__)
#define Log_Warning(...) Log_Printf(LogLevel::Warning, __VA_ARGS__)
#define Log_Error(...) Log_Printf(LogLevel::Error, __VA_ARGS__)
#define Log_Fatal(...) Log_Printf(LogLevel::Fatal, __VA_ARGS__)

// A sink receives every line at or above the logger's minimum level. Sinks are
// called under the logger's lock, one line at a time; a sink that logs itself
// is not re-entered (the nested line goes to the other sinks only).
using LogSinkProc = void (*)(LogLevel level, std::string_view text, void* userData);

using LogSinkId = uint32_t;
LogSinkId Log_AddSink(LogSinkProc proc, void* userData, LogLevel minLevel = LogLevel::Debug);
void Log_RemoveSink(LogSinkId id);

// The standard-error sink: its threshold (default Info) and whether it prints.
void Log_SetStderrLevel(LogLevel level);
void Log_SetStderrEnabled(bool enabled);

// Whether a line of this level reaches anyone; lets callers skip building
// expensive text for lines nobody reads.
bool Log_Enabled(LogLevel level);
