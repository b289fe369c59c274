#pragma once
// Numbers read as the C library reads them in the "C" locale, whatever locale the process runs
// in (a comma-decimal locale would otherwise stop strtod at the point of "1.5").
namespace drovik {

// strtod in the "C" locale: leading white space, a sign, decimal and "0x" hexadecimal forms,
// "inf", "infinity" and "nan"; `end` (when given) receives one past the last byte used, or `text`
// when nothing was. errno is set as strtod sets it.
double strtodC(const char* text, char** end);
// atof in the "C" locale: the longest numeric prefix, 0 when there is none.
inline double atofC(const char* text) { return strtodC(text, nullptr); }

}  // namespace drovik
