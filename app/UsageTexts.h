#pragma once

namespace tavorin::usage {

// What --help prints for each command, and for the program as a whole.
extern const char* const program;
// What tavorin alone prints: the usage, the names of the commands, and where to read on.
extern const char* const brief;
extern const char* const briefEnd;
extern const char* const registerCommand;
extern const char* const unregisterCommand;
extern const char* const describe;
extern const char* const master;
extern const char* const statement;
extern const char* const consolidated;
extern const char* const initDb;
extern const char* const demo;
extern const char* const admissions;
extern const char* const batch;
extern const char* const history;
extern const char* const reprint;
extern const char* const verify;

} // namespace tavorin::usage
