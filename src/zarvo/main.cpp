// Program entry (filled in by the frame-loop work).
int main() { return 0; }
