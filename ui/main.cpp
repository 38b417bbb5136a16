// Entry point (filled in by the application shell).
int main() { return 0; }
