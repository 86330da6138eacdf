// The yardstick of the whole-process benchmark: a C++ program that does nothing.

int main() { return 0; }
