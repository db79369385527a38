// Entry point: starts the game and runs the loop until the player quits.
#include "shell/shell.h"

int main(int, char **)
{
    start_game();
    while (run_main_loop_pass()) {
    }
    return 0;
}
