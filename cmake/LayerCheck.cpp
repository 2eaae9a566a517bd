// The entry of the layer checks: they are only linked, never run.
int main() { return 0; }
