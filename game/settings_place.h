// Where the game keeps its settings file: beside the executable while the
// player may write there, else in the player's own configuration directory
// (an installed game's directory is not the player's to write).
#pragma once

#include <memory>
#include <string>

#include "game/settings.h"

// $XDG_CONFIG_HOME/velmor/VELMOR.SET (by default ~/.config/velmor/); "" for
// a player without a home.
std::string UserSettingsFileName();

// The file the game loads: the one beside the executable while the player may
// write there (the directory, or the file itself); else the player's own, or,
// while that does not exist yet, the one beside the executable (where a
// packager may put defaults).
std::string SettingsFileToLoad();

// LoadSettings from SettingsFileToLoad().
void LoadSettings(std::unique_ptr<TGameSettings>& P);

// SaveSettings to the file beside the executable while the player may write
// there, else to the player's own file, whose directory is made (mode 0700)
// when it is missing. The error box, when neither can be written, names the
// file tried last.
bool SaveSettings(const TGameSettings* S);
