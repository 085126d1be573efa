#pragma once
// printf-style formatting into a new string, whatever the length.

#include <cstdarg>
#include <string>

std::string Text_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Text_VFormat(const char* format, va_list args);
