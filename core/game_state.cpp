// The one instance of the game record; zero before main runs.
#include "core/game_state.h"

GameState game;
