// The command line: the game runs with no arguments; -h, --help, --version
// and --scores print and end; anything else is a usage error.
#pragma once

#include <cstdio>

// ParseArguments' answer when the game should start.
constexpr int kRunGame = -1;
// Its answer for --sound-test.
constexpr int kSoundTest = -2;

// Returns kRunGame, or the exit status after printing: 0 for -h or --help
// (usage on out), --version (VELMOR_VERSION_TEXT on out) and --scores (the best
// scores on out), 1 when that text could not be written or the scores file
// could not be read (with a message on err), 2 for anything else (the argument
// named, then a one-line usage, on err).
int ParseArguments(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);
