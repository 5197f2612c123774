#include <windows.h>

// A stand-in for the game: a real program that the end-to-end tests pad to the size of the game's
// executable, with the suffix field at its offset, and start as Corvan.exe. It ends at once with
// an exit code of its own; started with any argument it keeps running, as a game does, until it
// is ended from outside.
int main(int argc, char**) {
    while (argc > 1) {
        Sleep(INFINITE);
    }
    return 42;
}
