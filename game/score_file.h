// The player's scores file: where it is, reading it for a table and adding a
// finished game to it. A damaged file costs the game nothing: it is read
// with a bound, and a record that cannot be written is only told about.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/scores.h"
#include "game/settings.h"

// More than every record there can be, several times over.
constexpr size_t kScoresFileLimit = 64 * 1024;

// $XDG_STATE_HOME/velmor/scores, by default ~/.local/state/velmor/scores;
// "" when the user has no home.
std::string ScoresFileName();

// Reads the scores into list (empty for a missing file): "" when read, else
// why not. A file over the bound gives the records of its start, the rest
// counted as one unreadable line, and "" as well.
std::string LoadScores(const std::string& fileName, TScoreList& list);

// Adds a finished game to the file, making its directory where needed. The
// file is read again and written whole under a lock on its directory, so two
// games ending at once both count. "" when recorded, else why not; the file
// is then as it was. A file over the bound is never written.
std::string RecordScore(const std::string& fileName, const TGameSettings& s, int32_t score,
                        std::string_view date);

// The game's call at game over: records with today's date and keeps a
// failure, "cannot record the score in NAME: REASON", for the end.
void RecordGameScore(const TGameSettings& s, int32_t score);
// The last failure of RecordGameScore; empty when none failed.
const std::string& LastScoreFailure();
