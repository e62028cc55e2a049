// A module that lacks the audio work entry.
int NotTheEntry() { return 0; }
