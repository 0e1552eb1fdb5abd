// The program of a library's link check: it links the library whole and
// runs nothing.
int main() { return 0; }
