// A stand-in for the game: a real program that the end-to-end tests pad to the size of the game's
// executable, with the suffix field at its offset, and start as Corvan.exe. It ends at once with
// an exit code of its own.
int main() {
    return 42;
}
